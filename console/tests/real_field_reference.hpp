#pragma once
// An independent derivation of the console's real field, for checking
// REAL_FIELD: the decimal digits come from the C library's printf (exact for a
// double, and every float is exactly a double), the text is put together with
// printf as well, sharing nothing with the console code.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace real_field_reference {

// How the leading 16 significant digits are taken from the exact expansion.
enum class SixteenDigits {
  truncated,  // what the console does
  rounded,    // rounded half up on the 17th digit (for comparison only)
};

// The first 17 significant digits of |x| (x nonzero and finite) and the
// exponent E with |x| = d1.d2d3... * 10^E.
struct LeadingDigits {
  char digits[18];
  int exponent;
};

inline LeadingDigits leading_digits(float x) {
  // 25 significant digits, rounded by printf at the 25th. The first 17 are
  // exact unless the rounding carried through digits 18 to 25, which leaves
  // them all 0; then ask for every digit (a float has at most 112).
  char text[160];
  int precision = 24;
  for (;;) {
    std::snprintf(text, sizeof text, "%.*e", precision, static_cast<double>(x));
    const char* mantissa = text[0] == '-' ? text + 1 : text;
    // mantissa: d.ddd...de[+-]XX
    const char* tail = mantissa + 2 + 16;  // the 18th digit
    bool all_zero = true;
    for (int i = 0; i < precision - 16; ++i) all_zero = all_zero && tail[i] == '0';
    if (!all_zero || precision == 120) {
      LeadingDigits result;
      result.digits[0] = mantissa[0];
      std::memcpy(result.digits + 1, mantissa + 2, 16);
      result.digits[17] = '\0';
      result.exponent = std::atoi(std::strchr(mantissa, 'e') + 1);
      return result;
    }
    precision = 120;
  }
}

// The field text of a nonzero x whose leading digits are known (the digits
// of x and -x are the same, so one expansion serves both signs).
inline std::string real_field(float x, const LeadingDigits& leading,
                              SixteenDigits sixteen = SixteenDigits::truncated) {
  char text[64];
  // The 16 digits as two integers: the first 8 and the last 8.
  long long high = 0;
  long long low = 0;
  for (int i = 0; i < 8; ++i) high = high * 10 + (leading.digits[i] - '0');
  for (int i = 8; i < 16; ++i) low = low * 10 + (leading.digits[i] - '0');
  int exponent = leading.exponent + 1;  // |x| = 0.d1d2... * 10^exponent
  if (sixteen == SixteenDigits::rounded && leading.digits[16] >= '5') {
    ++low;
    if (low == 100000000) {
      low = 0;
      ++high;
    }
    if (high == 100000000) {
      high = 10000000;
      ++exponent;
    }
  }
  // Seven digits, half away from zero on the eighth.
  long long seven = high / 10;
  if (high % 10 >= 5) ++seven;
  if (seven == 10000000) {
    seven = 1000000;
    ++exponent;
  }
  const char* sign = x < 0 ? "-" : "";
  char body[48];
  if (exponent >= 1 && exponent <= 8) {
    // The rounded value is seven * 10^(exponent - 7); times 10^7 it is an
    // integer whose last 7 digits are the fraction.
    long long scaled = seven;
    for (int i = 0; i < exponent; ++i) scaled *= 10;
    std::snprintf(body, sizeof body, "%s%lld.%07lld", sign, scaled / 10000000, scaled % 10000000);
    std::snprintf(text, sizeof text, "%17s", body);
    return text;
  }
  const int shown = exponent - 1;
  std::snprintf(body, sizeof body, "%s%lld.%06lldE%c%03d", sign, seven / 1000000, seven % 1000000,
                shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
  std::snprintf(text, sizeof text, "%14s", body);
  return text;
}

// The field text as the console must show it: 17 columns fixed or 14
// columns exponent form. An exponent field of 0 is zero.
inline std::string real_field(float x, SixteenDigits sixteen = SixteenDigits::truncated) {
  if ((std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%17s", ".0000000");
    return text;
  }
  return real_field(x, leading_digits(x), sixteen);
}

}  // namespace real_field_reference
