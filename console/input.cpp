#include "console/input.hpp"

#include <charconv>
#include <system_error>

#include "arithmetic/run_time_error.hpp"
#include "console/console_error.hpp"

namespace console {

namespace {

constexpr int ctrl_z = 26;

namespace fault = arithmetic::fault;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) noexcept { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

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

}  // namespace

Real REAL_TEXT(std::string_view text) {
  ValueText value;
  value.text = text;
  return REAL_TEXT(value);
}

Real REAL_TEXT(const ValueText& value) {
  if (value.quoted) raise_console_error(fault::bad_repeat_or_text);
  // No valid number needs more characters than a value text can hold.
  if (value.too_long) raise_console_error(fault::bad_value);
  const std::string_view text = value.text;

  // Optional sign, digits with at most one point, then an optional exponent;
  // a "-" after the first character and before any exponent letter is itself
  // an exponent mark ("1.5-3" is 1.5E-3).
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string mantissa;
  int digits_after_point = 0;
  int integer_digits_after_leading_zeros = 0;
  int leading_fraction_zeros = 0;
  bool seen_point = false;
  bool seen_nonzero = false;
  int digit_count = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      ++digit_count;
      mantissa.push_back(c);
      if (seen_point) ++digits_after_point;
      if (c != '0') seen_nonzero = true;
      if (!seen_nonzero && seen_point) ++leading_fraction_zeros;
      if (seen_nonzero && !seen_point) ++integer_digits_after_leading_zeros;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      mantissa.push_back(c);
    } else {
      break;
    }
  }
  if (digit_count == 0) raise_console_error(fault::bad_value);

  long exponent = 0;
  if (i < text.size()) {
    bool exponent_negative = false;
    if (is_exponent_letter(text[i])) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    } else if (text[i] == '-') {
      exponent_negative = true;
      ++i;
    } else {
      raise_console_error(fault::bad_value);
    }
    std::size_t exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++exponent_digits) {
      // A value text is short, so saturating far beyond the range is exact.
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponent_digits == 0 || i != text.size()) raise_console_error(fault::bad_value);
    if (exponent_negative) exponent = -exponent;
  }

  if (!seen_nonzero) {
    // A zero is rejected when its exponent, less the digits after the point,
    // exceeds 400 ("0E401"); otherwise it reads as 0.
    if (exponent - digits_after_point > 400) raise_console_error(fault::bad_value);
    return Real{};
  }

  // Nearest double first, then nearest float: this double rounding is part of
  // the behaviour.
  const std::string number = mantissa + "e" + std::to_string(exponent);
  double magnitude = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (error == std::errc::result_out_of_range) {
    const long order = (integer_digits_after_leading_zeros > 0 ? integer_digits_after_leading_zeros
                                                               : -leading_fraction_zeros) +
                       exponent;
    if (order > 0) raise_console_error(fault::bad_value);
    // Far below the normal range; an exponent below -400 needs no rule of
    // its own, the number simply reads as 0.
    return Real{};
  }
  if (error != std::errc{} || end != number.data() + number.size()) raise_console_error(fault::bad_value);
  // The double just under the half-ulp tie above the largest float: every
  // double beyond it would round to infinity.
  if (magnitude > 3.4028235677973362E38) raise_console_error(fault::bad_value);
  const float single = static_cast<float>(negative ? -magnitude : magnitude);
  return Real::rounded(single);
}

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

ValueText ConsoleInput::NEXT_ITEM() {
  if (repeat_count_ > 0) {
    --repeat_count_;
    return previous_;
  }
  ValueText value;
  if (last_separator_ == '/') return value;

  bool count_given = false;  // a repeat count was written for this value
  auto append = [&value](char c) {
    if (value.text.size() < max_value_text) {
      value.text.push_back(c);
    } else {
      value.too_long = true;
    }
  };
  auto finish = [&](char separator) {
    last_separator_ = separator;
    previous_ = value;
    return value;
  };
  auto value_empty = [&value] { return value.text.empty() && !value.too_long; };

  for (;;) {
    const Character next = take();
    const char c = next.value;
    if (c == '\'' && value_empty()) {
      // A text between apostrophes; a doubled apostrophe stands for one, and
      // the text runs on across line ends with nothing in between. Only its
      // length matters afterwards, so no more than a value text is kept.
      value.quoted = true;
      for (;;) {
        const Character inner = take();
        if (inner.line_end) continue;
        if (inner.value != '\'') {
          append(inner.value);
          continue;
        }
        const Character after = take();
        if (!after.line_end && after.value == '\'') {
          append('\'');
          continue;
        }
        return finish(after.value);
      }
    }
    if (c == '(' && value_empty()) {
      for (;;) {
        const Character inner = take();
        if (inner.value == ' ') continue;  // blanks and line ends
        if (inner.value == ')') return finish(' ');
        if (inner.value == '/') return finish('/');
        if (inner.value == '*') raise_console_error(fault::repeat_in_parentheses);
        append(inner.value);
      }
    }
    switch (c) {
      case ' ':
        if (!value_empty() || count_given) return finish(' ');
        continue;
      case '*':
        if (count_given) raise_console_error(fault::two_repeats);
        repeat_count_ = repeat_count_of(value) - 1;
        count_given = true;
        value = ValueText{};
        continue;
      case ',':
        if (value_empty() && !count_given && last_separator_ == ' ') {
          last_separator_ = ',';  // "5 , 6": the comma belongs to the blank before it
          continue;
        }
        return finish(',');
      case '/': return finish('/');
      default: append(c);
    }
  }
}

}  // namespace console
