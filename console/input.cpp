#include "console/input.hpp"

#include "arithmetic/run_time_error.hpp"
#include "console/console_error.hpp"

namespace console {

namespace {

constexpr int ctrl_z = 26;

namespace fault = arithmetic::fault;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The text before "*" as a repeat count: a decimal integer of at least 1.
// Signs, base prefixes and a count of 0 are rejected like any other text;
// counts beyond the range saturate, as no statement takes that many values.
long repeat_count_of(const ValueText& value) {
  if (value.quoted || value.too_long || value.text.empty()) raise_console_error(fault::bad_repeat_or_text);
  long count = 0;
  for (char c : value.text) {
    if (!is_digit(c)) raise_console_error(fault::bad_repeat_or_text);
    if (count < 1000000) count = count * 10 + (c - '0');
  }
  if (count < 1) raise_console_error(fault::bad_repeat_or_text);
  return count;
}

// Keeps at most max_value_text characters; only the length of a longer
// text matters afterwards.
void append(ValueText& value, char c) {
  if (value.text.size() < max_value_text) {
    value.text.push_back(c);
  } else {
    value.too_long = true;
  }
}

bool is_empty(const ValueText& value) noexcept { return value.text.empty() && !value.too_long; }

}  // namespace

void ConsoleInput::read_line() {
  line_.clear();
  position_ = 0;
  line_end_reached_ = false;
  if (input_ended_) raise_console_error(fault::end_of_input);
  bool got_any = false;
  for (;;) {
    const int byte = source_.next_byte();
    if (byte < 0 || byte == ctrl_z) {
      // The characters before the end still form a line; the next read meets
      // the end of the input.
      input_ended_ = true;
      if (!got_any) raise_console_error(fault::end_of_input);
      break;
    }
    got_any = true;
    if (byte == '\n') {
      // CR LF, and a lone LF as terminals here send it, both end a line.
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      break;
    }
    line_.push_back(static_cast<char>(byte));
    // A CR in position 132 may still be the first half of a line end.
    if (line_.size() > max_line_length + 1 || (line_.size() == max_line_length + 1 && line_.back() != '\r')) {
      raise_console_error(fault::line_too_long);
    }
  }
  if (line_.size() > max_line_length) raise_console_error(fault::line_too_long);
}

ConsoleInput::Character ConsoleInput::take() {
  if (line_end_reached_) read_line();
  if (position_ >= line_.size()) {
    line_end_reached_ = true;
    return {' ', true};
  }
  char c = line_[position_++];
  if (c == '\t') c = ' ';
  return {c, false};
}

void ConsoleInput::READ_BEGIN() {
  ++arithmetic::current_location().statements;
  output_.before_input_line();
  read_line();
  output_.after_input_line();
  last_separator_ = ',';
  repeat_count_ = 0;
  previous_ = ValueText{};
}

void ConsoleInput::READ_REAL(Real& variable) {
  const ValueText value = NEXT_ITEM();
  if (!value.is_null()) variable = REAL_TEXT(value);
}

void ConsoleInput::READ_END() noexcept {
  // The rest of the line is dropped; the next statement reads a fresh line.
  line_.clear();
  position_ = 0;
  line_end_reached_ = false;
}

ValueText ConsoleInput::finish(const ValueText& value, char separator) {
  last_separator_ = separator;
  previous_ = value;
  return value;
}

// A text between apostrophes, after the opening one; a doubled apostrophe
// stands for one, and the text runs on across line ends with nothing in
// between.
ValueText ConsoleInput::quoted_value() {
  ValueText value;
  value.quoted = true;
  for (;;) {
    const Character inner = take();
    if (inner.line_end) continue;
    if (inner.value != '\'') {
      append(value, inner.value);
      continue;
    }
    const Character after = take();
    if (!after.line_end && after.value == '\'') {
      append(value, '\'');
      continue;
    }
    return finish(value, after.value);
  }
}

// A value in parentheses, after the opening one: blanks and line ends inside
// are skipped, and the closing parenthesis (or a slash) ends it.
ValueText ConsoleInput::parenthesised_value() {
  ValueText value;
  for (;;) {
    const Character inner = take();
    if (inner.value == ' ') continue;
    if (inner.value == ')') return finish(value, ' ');
    if (inner.value == '/') return finish(value, '/');
    if (inner.value == '*') raise_console_error(fault::repeat_in_parentheses);
    append(value, inner.value);
  }
}

ValueText ConsoleInput::NEXT_ITEM() {
  if (repeat_count_ > 0) {
    --repeat_count_;
    return previous_;
  }
  ValueText value;
  if (last_separator_ == '/') return value;

  bool count_given = false;  // a repeat count was written for this value
  for (;;) {
    const char c = take().value;
    if (c == '\'' && is_empty(value)) return quoted_value();
    if (c == '(' && is_empty(value)) return parenthesised_value();
    switch (c) {
      case ' ':
        if (!is_empty(value) || count_given) return finish(value, ' ');
        continue;
      case '*':
        if (count_given) raise_console_error(fault::two_repeats);
        repeat_count_ = repeat_count_of(value) - 1;
        count_given = true;
        value = ValueText{};
        continue;
      case ',':
        if (is_empty(value) && !count_given && last_separator_ == ' ') {
          last_separator_ = ',';  // "5 , 6": the comma belongs to the blank before it
          continue;
        }
        return finish(value, ',');
      case '/': return finish(value, '/');
      default: append(value, c);
    }
  }
}

}  // namespace console
