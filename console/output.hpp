#pragma once
// Console output statements: each statement becomes one or more records of at
// most 79 shown columns; the line break after a record is written late (before
// the next record, before the next input line, or at the close).

#include <cstdint>
#include <string>
#include <string_view>

#include "arithmetic/real.hpp"
#include "console/real_field.hpp"
#include "console/streams.hpp"

namespace console {

using arithmetic::Real;

// Where the cursor stands: nothing written yet, after a shown record whose line
// break is still owed, or at the start of a line after an input line.
enum class ConsoleLineState { fresh, line_open, after_input };

class ConsoleOutput {
 public:
  static constexpr int record_columns = 79;

  explicit ConsoleOutput(ByteSink& sink) : sink_(sink) {}

  void WRITE_BEGIN();
  void WRITE_TEXT(std::string_view text);
  void WRITE_REAL(Real x);
  void WRITE_INT(std::int32_t n);
  void WRITE_END();

  // One whole statement: texts, reals and integers in order.
  template <typename... Items>
  void line(const Items&... items) {
    WRITE_BEGIN();
    (append(items), ...);
    WRITE_END();
  }

  // Writes the line break a shown record still owes, if any.
  void settle_owed_break();

  // The input hooks: settle the owed line break before an input line is
  // read; note afterwards that the cursor stands at the start of a line.
  void before_input_line() { settle_owed_break(); }
  void after_input_line() noexcept { state_ = ConsoleLineState::after_input; }

  // Bytes that bypass the record model (the run-time error report).
  void write_raw(std::string_view bytes) { sink_.write(bytes); }

  void CONSOLE_CLOSE();

  ConsoleLineState state() const noexcept { return state_; }

 private:
  void append(std::string_view text) { WRITE_TEXT(text); }
  void append(const char* text) { WRITE_TEXT(text); }
  void append(Real x) { WRITE_REAL(x); }
  void append(std::int32_t n) { WRITE_INT(n); }

  void append_field(std::string_view field);
  void hand_over_record();
  void begin_record();

  ByteSink& sink_;
  ConsoleLineState state_ = ConsoleLineState::fresh;
  std::string record_;  // the shown columns; the control blank is implied
  int free_columns_ = record_columns;
};

}  // namespace console
