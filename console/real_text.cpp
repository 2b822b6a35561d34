#include "console/real_text.hpp"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "console/console_error.hpp"

namespace console {

namespace {

using arithmetic::Real;
namespace fault = arithmetic::fault;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_exponent_letter(char c) noexcept { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// A number text taken apart: the digits and point as typed, the exponent, and
// what is needed to place the value when it lies beyond the double range.
struct NumberText {
  bool negative = false;
  std::string mantissa;  // digits with at most one point, no sign
  long exponent = 0;     // saturates far beyond the range
  int digits_after_point = 0;
  int integer_digits_after_leading_zeros = 0;
  int leading_fraction_zeros = 0;
  bool nonzero = false;  // a digit other than 0 was typed
};

// Optional sign, digits with at most one point, then an optional exponent;
// a "-" after the first character and before any exponent letter is itself
// an exponent mark ("1.5-3" is 1.5E-3). Anything else is a data format fault.
NumberText parse_number(std::string_view text) {
  NumberText number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  bool seen_point = false;
  int digit_count = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      ++digit_count;
      number.mantissa.push_back(c);
      if (seen_point) ++number.digits_after_point;
      if (c != '0') number.nonzero = true;
      if (!number.nonzero && seen_point) ++number.leading_fraction_zeros;
      if (number.nonzero && !seen_point) ++number.integer_digits_after_leading_zeros;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      number.mantissa.push_back(c);
    } else {
      break;
    }
  }
  if (digit_count == 0) raise_console_error(fault::bad_value);
  if (i == text.size()) return number;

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
    if (number.exponent < 1000000) number.exponent = number.exponent * 10 + (text[i] - '0');
  }
  if (exponent_digits == 0 || i != text.size()) raise_console_error(fault::bad_value);
  if (exponent_negative) number.exponent = -number.exponent;
  return number;
}

// The nearest double first, then the nearest float: this double rounding
// decides the last bit of a few typed values, and every machine gives the
// same one.
Real nearest_real(const NumberText& number) {
  if (!number.nonzero) {
    // A zero is rejected when its exponent, less the digits after the point,
    // exceeds 400 ("0E401"); otherwise it reads as 0.
    if (number.exponent - number.digits_after_point > 400) raise_console_error(fault::bad_value);
    return Real{};
  }
  const std::string text = number.mantissa + "e" + std::to_string(number.exponent);
  double magnitude = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error == std::errc::result_out_of_range) {
    const long order =
        (number.integer_digits_after_leading_zeros > 0 ? number.integer_digits_after_leading_zeros
                                                       : -number.leading_fraction_zeros) +
        number.exponent;
    if (order > 0) raise_console_error(fault::bad_value);
    // Far below the normal range; an exponent below -400 needs no rule of
    // its own, the number simply reads as 0.
    return Real{};
  }
  if (error != std::errc{} || end != text.data() + text.size()) raise_console_error(fault::bad_value);
  const std::optional<Real> real = arithmetic::nearest_real_of(number.negative ? -magnitude : magnitude);
  if (!real) raise_console_error(fault::bad_value);
  return *real;
}

}  // namespace

Real REAL_TEXT(const ValueText& value) {
  if (value.quoted) raise_console_error(fault::bad_repeat_or_text);
  // No valid number needs more characters than a value text can hold.
  if (value.too_long) raise_console_error(fault::bad_value);
  return nearest_real(parse_number(value.text));
}

}  // namespace console
