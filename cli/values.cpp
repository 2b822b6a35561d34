#include "cli/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "cli/usage_error.hpp"

namespace cli {

namespace {

constexpr std::string_view values_hint =
    "VALUES is a number (4.7, 1e3), a comma list (1,2.2,4.7) or a range START:STOP:STEP (0:20:2)";

[[noreturn]] void bad_values(std::string_view option, const std::string& problem) {
  throw UsageError(std::string(option) + ": " + problem, std::string(values_hint));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal: optional sign, digits with at most one point, an optional
// exponent. Hexadecimal, "inf" and "nan" are not numbers a user types here.
bool is_decimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && is_digit(text[i]); ++i) ++digits;
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result.push_back('\'');
  result.append(text);
  result.push_back('\'');
  return result;
}

double parse_number(std::string_view text, std::string_view option) {
  if (!is_decimal(text)) bad_values(option, quoted(text) + " is not a number");
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Far below the normal range the value is 0 (as in classic input);
    // beyond the double range it is certainly beyond the single range.
    const std::size_t exponent = digits.find_first_of("eE");
    if (exponent != std::string_view::npos && digits[exponent + 1] == '-') return 0.0;
    bad_values(option, quoted(text) + " is beyond the single-precision range");
  }
  if (error != std::errc{} || end != digits.data() + digits.size())
    bad_values(option, quoted(text) + " is not a number");
  return value;
}

run::TypedValue value_of(double nearest_double, std::string_view text, std::string_view option) {
  const std::optional<arithmetic::Real> single = arithmetic::nearest_real_of(nearest_double);
  if (!single) bad_values(option, quoted(text) + " is beyond the single-precision range (3.4028235E38)");
  return {nearest_double, *single, nearest_double};
}

// The rounding error of START + i*STEP lies far below the 15th digit, and
// every decimal of 15 digits has a double of its own.
double to_15_digits(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
  double rounded = value;
  std::from_chars(text, end, rounded);
  return rounded;
}

void append_range(std::string_view text, std::string_view option, std::vector<run::TypedValue>& values) {
  const std::size_t first = text.find(':');
  const std::size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos)
    bad_values(option, "a range is START:STOP:STEP, not " + quoted(text));
  const double start = parse_number(text.substr(0, first), option);
  const double stop = parse_number(text.substr(first + 1, second - first - 1), option);
  const double step = parse_number(text.substr(second + 1), option);
  if (step == 0.0) bad_values(option, "the step of " + quoted(text) + " is 0");
  if ((stop - start) * step < 0.0)
    bad_values(option, "the range " + quoted(text) + " gives no values: its step leads away from STOP");
  // START + i*STEP carries rounding errors of the size of the largest of
  // the three, so STOP counts as reached within 1e-9 of that size (a range
  // that ends at 0 included).
  const double tolerance = 1e-9 * std::max({std::fabs(start), std::fabs(stop), std::fabs(step)});
  if ((stop - start) / step > static_cast<double>(max_values_per_option))
    bad_values(option, "more than " + std::to_string(max_values_per_option) + " values");
  for (std::size_t i = 0;; ++i) {
    const double value = start + static_cast<double>(i) * step;
    if (step > 0.0 ? value > stop + tolerance : value < stop - tolerance) break;
    if (values.size() >= max_values_per_option)
      bad_values(option, "more than " + std::to_string(max_values_per_option) + " values");
    // The value that reaches STOP is STOP itself, so 0.3:0:-0.1 ends at 0,
    // not at 5.55e-17.
    values.push_back(value_of(std::fabs(value - stop) <= tolerance ? stop : value, text, option));
    values.back().exact = to_15_digits(values.back().nearest_double);
  }
}

}  // namespace

std::vector<run::TypedValue> parse_values(std::string_view text, std::string_view option) {
  if (text.empty()) bad_values(option, "no value given");
  std::vector<run::TypedValue> values;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    const std::string_view item = text.substr(begin, end - begin);
    if (item.empty()) bad_values(option, "an empty item in " + quoted(text));
    if (item.find(':') != std::string_view::npos) {
      append_range(item, option, values);
    } else {
      values.push_back(value_of(parse_number(item, option), item, option));
      if (values.size() > max_values_per_option)
        bad_values(option, "more than " + std::to_string(max_values_per_option) + " values");
    }
    if (end == text.size()) break;
    begin = end + 1;
  }
  return values;
}

}  // namespace cli
