#include "design/number_text.hpp"

#include <dragonbox/dragonbox.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace design {

namespace {

// The digits 00 to 99, two at a time.
constexpr char digit_pairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// 10^0 .. 10^18.
constexpr std::array<std::uint64_t, 19> powers_of_ten = [] {
  std::array<std::uint64_t, 19> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The two digits of `value` (below 100) at out.
void write_pair(char* out, std::uint64_t value) {
  std::memcpy(out, &digit_pairs[static_cast<std::size_t>(value) * 2], 2);
}

// How many decimal digits `value` (at most 10^19 - 1) has.
int digit_count(std::uint64_t value) {
  // log10(2) ~ 1233 / 4096 estimates it from the bits, then one comparison.
  const int estimate = (static_cast<int>(std::bit_width(value | 1)) * 1233) >> 12;
  return estimate + 1 - (value < powers_of_ten[estimate] ? 1 : 0);
}

// Exactly eight digits of `value` (below 10^8) at out, zeros leading: two
// independent halves, so that the divisions do not wait on each other.
void write_eight_digits(char* out, std::uint32_t value) {
  const std::uint32_t high = value / 10000, low = value % 10000;
  write_pair(out, high / 100);
  write_pair(out + 2, high % 100);
  write_pair(out + 4, low / 100);
  write_pair(out + 6, low % 100);
}

// The last `count` digits of `value` at out, zeros leading: eight at a time
// from the right, then in pairs.
void write_digits(char* out, std::uint64_t value, int count) {
  while (count > 8) {
    count -= 8;
    write_eight_digits(out + count, static_cast<std::uint32_t>(value % 100000000));
    value /= 100000000;
  }
  auto rest = static_cast<std::uint32_t>(value);
  for (; count >= 2; count -= 2) {
    write_pair(out + count - 2, rest % 100);
    rest /= 100;
  }
  if (count == 1) out[0] = static_cast<char>('0' + rest % 10);
}

// Beyond this a whole number's digits may not fit an integer exactly.
template <typename Value>
constexpr Value max_exact_whole = static_cast<Value>(std::uint64_t{1} << std::numeric_limits<Value>::digits);

// The shortest decimal of a finite, nonzero value, laid out as std::to_chars
// lays it out: fixed or scientific, whichever is shorter, fixed on a tie.
// The digits come from Dragonbox: the same shortest, closest digits as
// std::to_chars finds, in a quarter of the time.
template <typename Value>
char* write_shortest_decimal(char* out, Value value) {
  const auto decimal = jkj::dragonbox::to_decimal(value);  // significand * 10^exponent, no trailing zeros
  const std::uint64_t significand = decimal.significand;
  const int digits = digit_count(significand);
  const int exponent = decimal.exponent;
  const int scientific_exponent = exponent + digits - 1;
  const int exponent_magnitude = scientific_exponent < 0 ? -scientific_exponent : scientific_exponent;
  const int scientific_length = digits + (digits > 1 ? 1 : 0) + 2 + (exponent_magnitude >= 100 ? 3 : 2);
  const int whole_digits = digits + exponent;
  const int fixed_length = exponent >= 0 ? whole_digits : whole_digits > 0 ? digits + 1 : 2 - exponent;
  if (fixed_length <= scientific_length && exponent > 0) {
    // A whole number whose fixed form is as short as its shortest digits
    // with zeros after them, and closer: its own digits (1.23e17 is written
    // 122999999999999984).
    const Value magnitude = std::abs(value);
    if (magnitude >= max_exact_whole<Value>) return std::to_chars(out, out + longest_number, value).ptr;
    if (decimal.is_negative) *out++ = '-';
    const auto whole = static_cast<std::uint64_t>(magnitude);
    const int count = digit_count(whole);
    write_digits(out, whole, count);
    return out + count;
  }
  if (decimal.is_negative) *out++ = '-';
  if (fixed_length <= scientific_length) {
    if (exponent == 0) {  // ddd
      write_digits(out, significand, digits);
      return out + digits;
    }
    if (whole_digits > 0) {  // dd.ddd
      const std::uint64_t scale = powers_of_ten[-exponent];
      write_digits(out, significand / scale, whole_digits);
      out[whole_digits] = '.';
      write_digits(out + whole_digits + 1, significand % scale, -exponent);
      return out + digits + 1;
    }
    // 0.000ddd
    out[0] = '0';
    out[1] = '.';
    std::memset(out + 2, '0', static_cast<std::size_t>(-whole_digits));
    write_digits(out + 2 - whole_digits, significand, digits);
    return out + fixed_length;
  }
  // d.ddde+XX: the first digit moves before the point.
  write_digits(out + 1, significand, digits);
  out[0] = out[1];
  if (digits > 1) {
    out[1] = '.';
    out += digits + 1;
  } else {
    out += 1;
  }
  *out++ = 'e';
  *out++ = scientific_exponent < 0 ? '-' : '+';
  int rest = exponent_magnitude;
  if (rest >= 100) {
    *out++ = static_cast<char>('0' + rest / 100);
    rest %= 100;
  }
  write_pair(out, rest);
  return out + 2;
}

template <typename Value>
char* write_shortest(char* out, Value value) {
  if constexpr (std::is_floating_point_v<Value>) {
    if (std::isfinite(value) && value != 0) return write_shortest_decimal(out, value);
  }
  return std::to_chars(out, out + longest_number, value).ptr;
}

}  // namespace

char* write_number(char* out, Number number) {
  switch (number.digits) {
    case Digits::single: return write_shortest(out, static_cast<float>(number.value));
    case Digits::whole: return write_shortest(out, static_cast<std::int64_t>(number.value));
    case Digits::double_precision: break;
  }
  return write_shortest(out, number.value);
}

void append_number(std::string& text, Number number) {
  char digits[longest_number];
  text.append(digits, static_cast<std::size_t>(write_number(digits, number) - digits));
}

std::string number_text(Number number) {
  std::string text;
  append_number(text, number);
  return text;
}

std::string five_digits(double value) {
  // std::to_chars is specified as printf's %g and takes a third of its time.
  char text[longest_number];
  return {text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 5).ptr};
}

std::string shortest(double value) { return number_text(double_number(value)); }
std::string shortest(float value) { return number_text({static_cast<double>(value), Digits::single}); }

}  // namespace design
