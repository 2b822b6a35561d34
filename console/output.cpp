#include "console/output.hpp"

#include <algorithm>

#include "arithmetic/run_time_error.hpp"

namespace console {

namespace {
constexpr std::string_view line_break = "\r\n";
}

void ConsoleOutput::begin_record() {
  record_.clear();
  free_columns_ = record_columns;
}

void ConsoleOutput::WRITE_BEGIN() { begin_record(); }

void ConsoleOutput::hand_over_record() {
  std::string bytes;
  if (state_ == ConsoleLineState::line_open) bytes.append(line_break);
  bytes.append(record_);
  state_ = ConsoleLineState::line_open;
  ++arithmetic::current_location().records;
  sink_.write(bytes);
}

void ConsoleOutput::WRITE_TEXT(std::string_view text) {
  while (!text.empty()) {
    if (free_columns_ == 0) {
      hand_over_record();
      begin_record();
    }
    const auto count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(free_columns_));
    record_.append(text.substr(0, count));
    free_columns_ -= static_cast<int>(count);
    text.remove_prefix(count);
  }
}

// A number is never split: when its separator and field do not fit, it goes
// whole to the next record.
void ConsoleOutput::append_field(std::string_view field) {
  const int width = static_cast<int>(field.size());
  if (free_columns_ <= width) {
    hand_over_record();
    begin_record();
  }
  record_.push_back(' ');
  record_.append(field);
  free_columns_ -= width + 1;
}

void ConsoleOutput::WRITE_REAL(Real x) { append_field(REAL_FIELD(x)); }
void ConsoleOutput::WRITE_INT(std::int32_t n) { append_field(INT_FIELD(n)); }
void ConsoleOutput::WRITE_END() { hand_over_record(); }

void ConsoleOutput::settle_owed_break() {
  if (state_ == ConsoleLineState::line_open) {
    // The break is paid once, even if reading a line then fails: the cursor
    // stands at the start of a line and nothing is owed any more.
    state_ = ConsoleLineState::after_input;
    sink_.write(line_break);
  }
}

void ConsoleOutput::CONSOLE_CLOSE() {
  if (state_ == ConsoleLineState::line_open) {
    state_ = ConsoleLineState::fresh;
    sink_.write(line_break);
  }
}

}  // namespace console
