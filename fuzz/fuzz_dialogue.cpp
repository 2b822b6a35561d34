// Whole sessions of the dialogue on arbitrary typed bytes, against the
// in-memory console. Every run must end in exactly one of two ways:
//   "Stop - Program terminated." CR LF, exit status 0, straight after the
//   last repeat prompt; or
//   one complete run-time error report, exit status 1, with nothing after it
//   but the line break a still-open record owes.
// Besides the ending, each input is run twice more: cut after a line in its
// middle (the shorter session must show a prefix of the same records, then
// either end the same way or meet the end of the input), and with an output
// that fails half-way (the run must stop with status 1, having written only a
// prefix of the full output).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arithmetic/faults.hpp"
#include "console/console_error.hpp"
#include "console/streams.hpp"
#include "dialogue/dialogue.hpp"

namespace {

constexpr std::string_view crlf = "\r\n";
constexpr std::string_view stop_line = "Stop - Program terminated.\r\n";
constexpr std::string_view last_prompt = "TRY ANOTHER RE, RL OR C1? (YES=1,NO=2)\r\n";
constexpr std::string_view header = " ENTER MAG(NON-DB) AND PHASE(DEG) OF CE S-PARAMS";
constexpr std::string_view report_opening = "\r\n? Error: ";
constexpr std::size_t widest_record = 79;
constexpr std::size_t longest_message = 78;

struct Session {
  std::string output;
  int status = -1;
};

[[noreturn]] void fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "fuzz_dialogue: %s\n--- output (%zu bytes) ---\n", what, output.size());
  std::fwrite(output.data(), 1, output.size(), stderr);
  std::fprintf(stderr, "\n---\n");
  std::abort();
}

Session run_session(std::string_view input) {
  console::MemorySource source(input);
  console::MemorySink sink;
  Session session;
  session.status = dialogue::run(source, sink);
  session.output = std::move(sink.text);
  return session;
}

// Standard output that takes `capacity` bytes and then fails, as a full disk
// does: the bytes that still fit are written, the rest are lost.
class FailingSink final : public console::ByteSink {
 public:
  explicit FailingSink(std::size_t capacity) : capacity_(capacity) {}
  void write(std::string_view bytes) override {
    const std::size_t room = capacity_ - text.size();
    if (bytes.size() > room) {
      text.append(bytes.substr(0, room));
      throw console::ConsoleLost();
    }
    text.append(bytes);
  }
  std::string text;

 private:
  std::size_t capacity_;
};

// Every fault a run can end with, and the only code and status each carries.
namespace fault = arithmetic::fault;
constexpr arithmetic::Fault known_faults[] = {
    fault::bad_value,   fault::line_too_long,      fault::end_of_input,   fault::repeat_in_parentheses,
    fault::two_repeats, fault::bad_repeat_or_text, fault::divide_by_zero, fault::overflow,
    fault::trig_range,  fault::sqrt_negative,      fault::arctan_zero,
};

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Reads a fixed text at `at`, advancing past it.
bool take(std::string_view text, std::size_t& at, std::string_view expected) {
  if (text.substr(at, expected.size()) != expected) return false;
  at += expected.size();
  return true;
}

// A blank and four upper-case hexadecimal digits.
bool take_hex_field(std::string_view text, std::size_t& at, unsigned& value) {
  if (text.size() < at + 5 || text[at] != ' ') return false;
  value = 0;
  for (std::size_t i = at + 1; i < at + 5; ++i) {
    if (!is_upper_hex(text[i])) return false;
    value = value * 16 + static_cast<unsigned>(text[i] <= '9' ? text[i] - '0' : text[i] - 'A' + 10);
  }
  at += 5;
  return true;
}

// Five columns, right-aligned with leading blanks.
bool take_decimal_field(std::string_view text, std::size_t& at, unsigned& value) {
  if (text.size() < at + 5) return false;
  std::size_t i = at;
  while (i < at + 4 && text[i] == ' ') ++i;
  value = 0;
  for (; i < at + 5; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  at += 5;
  return true;
}

// The records the dialogue wrote: only CR LF line breaks, no shown line wider
// than a record, and the header first, at the cursor.
void check_records(std::string_view records, const std::string& output) {
  if (records.substr(0, header.size()) != header) fail("the session does not open with the header", output);
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i] == '\r') {
      if (i + 1 >= records.size() || records[i + 1] != '\n') fail("a CR without its LF", output);
      if (i - line_start > widest_record) fail("a shown line wider than 79 columns", output);
      ++i;
      line_start = i + 1;
    } else if (records[i] == '\n') {
      fail("a LF without its CR", output);
    }
  }
  if (records.size() - line_start > widest_record) fail("a shown line wider than 79 columns", output);
}

// Checks how the session ended and returns the length of what came before the
// ending: the dialogue's own records.
std::size_t check_ending(const Session& session) {
  const std::string& output = session.output;
  const std::string_view text = output;
  const std::size_t report_at = text.find(report_opening);
  const bool stopped =
      text.find(stop_line.substr(0, stop_line.size() - crlf.size())) != std::string_view::npos;

  if (session.status == 0) {
    if (report_at != std::string_view::npos) fail("status 0 after an error report", output);
    if (!text.ends_with(stop_line)) fail("status 0 without the termination line at the end", output);
    const std::size_t records = text.size() - stop_line.size();
    if (text.find(stop_line) != records) fail("more than one termination line", output);
    if (!text.substr(0, records).ends_with(last_prompt))
      fail("the run stopped without the last repeat prompt before it", output);
    check_records(text.substr(0, records), output);
    return records;
  }
  if (session.status != 1) fail("an exit status other than 0 or 1", output);
  if (stopped) fail("status 1 after the termination line", output);
  if (report_at == std::string_view::npos) fail("status 1 without an error report", output);
  if (text.rfind(report_opening) != report_at) fail("more than one error report", output);

  std::size_t at = report_at + report_opening.size();
  const std::size_t message_end = text.find(crlf, at);
  if (message_end == std::string_view::npos) fail("the report ends inside its message", output);
  const std::string_view message = text.substr(at, message_end - at);
  if (message.size() > longest_message || message.find_first_of("\r\n") != std::string_view::npos)
    fail("a malformed report message", output);
  at = message_end + crlf.size();

  unsigned code = 0;
  unsigned status = 0;
  if (!take(text, at, "  Error Code") || !take_decimal_field(text, at, code))
    fail("a malformed error code line", output);
  if (take(text, at, ", Status ")) {
    if (!take_hex_field(text, at, status) || status == 0) fail("a malformed status field", output);
  }
  if (!take(text, at, crlf)) fail("the error code line does not end with CR LF", output);

  bool known = false;
  for (const arithmetic::Fault& fault : known_faults) {
    known = known || (fault.message == message && fault.code == code && fault.status == status);
  }
  if (!known) fail("a message, code and status that belong to no fault", output);

  unsigned field = 0;
  if (!take(text, at, "PC =") || !take_hex_field(text, at, field) || !take(text, at, ":") ||
      !take_hex_field(text, at, field) || !take(text, at, "; SS =") || !take_hex_field(text, at, field) ||
      !take(text, at, ", FP =") || !take_hex_field(text, at, field) || !take(text, at, ", SP =") ||
      !take_hex_field(text, at, field) || !take(text, at, crlf))
    fail("a malformed location line", output);

  // A record still open when the fault came owes its line break, written
  // after the report; after an input line nothing is owed.
  const std::string_view records = text.substr(0, report_at);
  const std::string_view owed = records.ends_with(crlf) ? std::string_view{} : crlf;
  if (text.substr(at) != owed)
    fail("after the report comes more, or less, than the line break an open record owes", output);
  check_records(records, output);
  return report_at;
}

// The input up to and including the line end in the middle of its lines, or
// the whole input when it holds no line end.
std::string_view cut_after_middle_line(std::string_view input) {
  std::size_t line_ends = 0;
  for (char c : input) line_ends += c == '\n';
  if (line_ends == 0) return input;
  std::size_t wanted = (line_ends + 1) / 2;
  std::size_t i = 0;
  for (; i < input.size(); ++i) {
    if (input[i] == '\n' && --wanted == 0) break;
  }
  return input.substr(0, i + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Session full = run_session(input);
  const std::size_t full_records = check_ending(full);

  // The same lines, cut short: the same records as far as they go; where the
  // full session needed more, the cut one meets the end of the input.
  const std::string_view cut_input = cut_after_middle_line(input);
  const Session cut = run_session(cut_input);
  const std::size_t cut_records = check_ending(cut);
  if (cut.output != full.output) {
    if (cut.status != 1 || cut.output.find("  Error Code 1298, Status  0003\r\n") == std::string::npos)
      fail("a session cut short ended otherwise than at the end of the input", cut.output);
    if (cut_records > full_records || full.output.compare(0, cut_records, cut.output, 0, cut_records) != 0)
      fail("a session cut short wrote records the full session did not", cut.output);
  }

  // Standard output fails half-way: the run stops at once with status 1.
  console::MemorySource source(input);
  FailingSink failing(full.output.size() / 2);
  const int status = dialogue::run(source, failing);
  if (status != 1) fail("a run whose output failed did not end with status 1", failing.text);
  if (full.output.compare(0, failing.text.size(), failing.text) != 0)
    fail("a run whose output failed wrote other bytes", failing.text);
  return 0;
}
