// Start-up, normal termination and the run-time error report.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arithmetic/run_time_error.hpp"
#include "console/console_error.hpp"
#include "dialogue/dialogue.hpp"

namespace dialogue {

namespace {

constexpr std::string_view line_break = "\r\n";

// A blank and four upper-case hexadecimal digits.
std::string hex_field(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, " %04X", static_cast<unsigned>(value));
  return text;
}

std::string decimal_field(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string error_report(const arithmetic::RunTimeError& error) {
  std::string report;
  report.append(line_break);
  report.append("? Error: ").append(error.message()).append(line_break);
  report.append("  Error Code").append(decimal_field(error.code()));
  if (error.status() != 0) report.append(", Status ").append(hex_field(error.status()));
  report.append(line_break);
  const arithmetic::FaultLocation& at = error.location();
  report.append("PC =").append(hex_field(at.unit)).append(":").append(hex_field(at.step));
  report.append("; SS =").append(hex_field(at.statements));
  report.append(", FP =").append(hex_field(at.records));
  report.append(", SP =").append(hex_field(at.passes));
  report.append(line_break);
  return report;
}

void prepare_process() noexcept {
  std::signal(SIGPIPE, SIG_IGN);
  // Beyond a file-size limit (ulimit -f) the write fails with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
}

int report_out_of_memory() noexcept {
  constexpr std::string_view message = "rfstage: not enough memory to run\n";
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  return 1;
}

int run(console::ByteSource& source, console::ByteSink& sink) {
  arithmetic::current_location() = arithmetic::FaultLocation{};
  console::ConsoleOutput out(sink);
  console::ConsoleInput in(source, out);
  DesignState state;
  try {
    try {
      run_design_dialogue(state, in, out);
    } catch (const arithmetic::RunTimeError& error) {
      // The report goes straight to the stream, around the record model; an
      // owed line break is written after it by the close.
      out.write_raw(error_report(error));
      out.CONSOLE_CLOSE();
      return 1;
    }
    out.settle_owed_break();
    out.write_raw("Stop - Program terminated.");
    out.write_raw(line_break);
    return 0;
  } catch (const console::ConsoleLost&) {
    return 1;
  }
}

}  // namespace dialogue
