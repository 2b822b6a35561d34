// REAL_TEXT: the syntax of a typed number, its rounding (nearest double,
// then nearest float), the flush below the normal range and the range
// faults; plus a cross-check against strtod on many random numbers.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "arithmetic/run_time_error.hpp"
#include "console/real_text.hpp"

namespace console {
namespace {

using arithmetic::Real;
using arithmetic::RunTimeError;

constexpr std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// The code of the fault REAL_TEXT raises, or 0 when it returns `result`.
std::uint16_t convert(const ValueText& value, Real& result) {
  try {
    result = REAL_TEXT(value);
    return 0;
  } catch (const RunTimeError& error) {
    return error.code();
  }
}
std::uint16_t convert(const std::string& text, Real& result) {
  ValueText value;
  value.text = text;
  return convert(value, result);
}

TEST(RealText, ValidNumbers) {
  const struct {
    std::string text;
    std::uint32_t bits;
  } cases[] = {
      {"1.E5", bits_of(1.0E5f)},
      {".5", bits_of(0.5f)},
      {"5.", bits_of(5.0f)},
      {"+5", bits_of(5.0f)},
      {"-.5e-1", bits_of(-0.05f)},
      {"1d3", bits_of(1000.0f)},
      {"1D+03", bits_of(1000.0f)},
      {"1e3", bits_of(1000.0f)},
      {"1E+3", bits_of(1000.0f)},
      {"4.7", bits_of(4.7f)},
      {"-30", bits_of(-30.0f)},
      {"0.1", 0x3DCCCCCDu},
      {"00012.50", bits_of(12.5f)},
      // A minus after the first character is an exponent mark.
      {"1.5-3", bits_of(1.5E-3f)},
      {"-5-3", bits_of(-5.0E-3f)},
      {"5.-1", bits_of(0.5f)},
      // Zeros, whatever their sign, read as +0.
      {"0", 0},
      {"-0", 0},
      {"-0.0e5", 0},
      {"0E400", 0},
      {"0.0E401", 0},
      {".0E401", 0},
      {"0.00E402", 0},
      {"0E-99999999999", 0},
      // Below the normal range: +0 without a message.
      {"1E-45", 0},
      {"1E-40", 0},
      {"-1E-40", 0},
      {"1E-400", 0},
      {"1E-99999999999", 0},
      {"1E-18446744073709551617", 0},  // 2^64 + 1
      {"1.17549421E-38", 0},           // the largest subnormal float
      {"-1.1754942E-38", 0},
      {"1.1754943508222875E-38", 0x00800000u},  // 2^-126 itself
      {"-1.17549435E-38", 0x80800000u},
      // The exact midpoint between the largest subnormal and 2^-126 is a tie
      // that goes to the even 2^-126; so does a decimal just below it whose
      // nearest double is that midpoint (double rounding).
      {"1."
       "17549428075736429172788299103576651332285899275899042768296311842500306496517303855853242566809058189"
       "39208"
       "984375E-38",
       0x00800000u},
      {"1.17549428075736429E-38", 0x00800000u},
      // Decimals whose nearest double is a float tie round to the even float,
      // not to the float nearest the decimal.
      {"1.0000000596046448", 0x3F800000u},          // just above 1 + 2^-24
      {"1.000000059604644775390626", 0x3F800000u},  // 1 + 2^-24 + 1E-24
      {"1.000000178813934326161875", 0x3F800002u},  // just below 1 + 3 * 2^-24
      {"1.0000000596046450", 0x3F800001u},          // nearest double above the tie
      // The top of the range.
      {"3.4028235E38", 0x7F7FFFFFu},
      {"-3.4028235E38", 0xFF7FFFFFu},
      {"3.4028235677973362E38", 0x7F7FFFFFu},
      // One below the midpoint between the largest float's half-ulp tie and
      // the double under it: the nearest double is still under the tie.
      {"340282356779733642748073463979561713663", 0x7F7FFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Real result = Real::of(99.0f);
    ASSERT_EQ(convert(c.text, result), 0);
    EXPECT_EQ(result.bits(), c.bits) << result.value();
  }
}

TEST(RealText, Faults) {
  const struct {
    std::string text;
    std::uint16_t code;
  } cases[] = {
      // Bad syntax.
      {"E5", 1236},
      {".", 1236},
      {"+", 1236},
      {"-", 1236},
      {"1E", 1236},
      {"1E+", 1236},
      {"1.5-", 1236},
      {"1.5+3", 1236},
      {"1.5--3", 1236},
      {"1.5E3-2", 1236},
      {"1.5-3E2", 1236},
      {"--5", 1236},
      {"+-5", 1236},
      {"1..5", 1236},
      {"1.5.", 1236},
      {"5E1.0", 1236},
      {"(1,5)", 1236},
      {"1,5", 1236},
      {"0x10", 1236},
      {"1e5x", 1236},
      {"inf", 1236},
      {"nan", 1236},
      {"1 5", 1236},
      {"5\r", 1236},
      // Out of range.
      {"3.5E38", 1236},
      {"1E39", 1236},
      {"-1E39", 1236},
      {"1E400", 1236},
      {"1E99999999999", 1236},
      {"1E18446744073709551616", 1236},                   // 2^64
      {"340282356779733642748073463979561713664", 1236},  // rounds to the tie, then to infinity
      {"3.4028236E38", 1236},
      // A zero whose exponent less its fraction digits exceeds 400.
      {"0E401", 1236},
      {"-0E401", 1236},
      {"0.E401", 1236},
      {"0.0E402", 1236},
      {"0E99999999999", 1236},
      {"0E18446744073709551616", 1236},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Real result;
    EXPECT_EQ(convert(c.text, result), c.code);
  }
}

TEST(RealText, TextsThatAreNotNumbers) {
  ValueText quoted;
  quoted.text = "5";
  quoted.quoted = true;
  ValueText quoted_empty;
  quoted_empty.quoted = true;
  ValueText too_long;
  too_long.text = std::string(max_value_text, '1');
  too_long.too_long = true;
  Real result;
  EXPECT_EQ(convert(quoted, result), 1283);
  EXPECT_EQ(convert(quoted_empty, result), 1283);
  EXPECT_EQ(convert(too_long, result), 1236);
}

// A typed number drawn at random: its parts, written once in the free form
// the console accepts and once in the C form strtod reads.
struct RandomNumber {
  bool negative = false;
  std::string integer_digits;
  bool point = false;
  std::string fraction_digits;
  bool has_exponent = false;
  int exponent = 0;
};

class NumberWriter {
 public:
  explicit NumberWriter(std::uint64_t seed) : random_(seed) {}

  std::string console_form(const RandomNumber& n) {
    std::string text;
    if (n.negative) {
      text += '-';
    } else if (chance(4)) {
      text += '+';
    }
    text += n.integer_digits;
    if (n.point) text += '.';
    text += n.fraction_digits;
    if (n.has_exponent) {
      if (n.exponent < 0 && chance(3)) {
        text += '-';  // "1.5-3"
      } else {
        text += "EeDd"[pick(4)];
        if (n.exponent < 0) {
          text += '-';
        } else if (chance(2)) {
          text += '+';
        }
      }
      text += std::to_string(std::abs(n.exponent));
    }
    return text;
  }

  static std::string c_form(const RandomNumber& n) {
    std::string text = n.negative ? "-" : "";
    text += n.integer_digits.empty() ? "0" : n.integer_digits;
    text += '.';
    text += n.fraction_digits;
    text += 'e';
    text += std::to_string(n.exponent);
    return text;
  }

  // Digits and exponent in the usual ranges of typed values.
  RandomNumber plain() {
    RandomNumber n;
    n.negative = chance(2);
    n.integer_digits = digits(pick(10));
    n.point = n.integer_digits.empty() || !chance(2);
    if (n.point) n.fraction_digits = digits(pick(12));
    if (n.integer_digits.empty() && n.fraction_digits.empty()) n.fraction_digits = digits(1 + pick(8));
    n.has_exponent = chance(2);
    if (n.has_exponent) n.exponent = static_cast<int>(pick(90)) - 45;
    return n;
  }

  // A float x and the next one up; the point between them (a float tie, exact
  // as a double) or a near neighbour, written with 8 to 24 significant
  // digits, so that both roundings and the ties are exercised.
  RandomNumber near_float_boundary(std::uint32_t bits) {
    const double below = std::bit_cast<float>(bits);
    const double above = std::bit_cast<float>(bits + 1);
    double target = below + (above - below) / 2;
    if (chance(2)) target = std::nextafter(target, chance(2) ? 0.0 : 1e300);
    if (chance(8)) target = above;
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", static_cast<int>(7 + pick(17)), target);
    return from_c_exponent_form(text);
  }

  // Near the ends of the range: 2^-126 and the largest float.
  RandomNumber near_range_limit() {
    switch (pick(4)) {
      case 0: return near_float_boundary(0x00800000u - 8 + static_cast<std::uint32_t>(pick(16)));
      case 1: return near_float_boundary(0x7F7FFFFEu - static_cast<std::uint32_t>(pick(16)));
      case 2: {
        // Around the half-ulp tie above the largest float.
        const double tie = 3.4028235677973366e38;
        double target = tie;
        for (int steps = static_cast<int>(pick(6)) - 3; steps != 0; steps += steps < 0 ? 1 : -1) {
          target = std::nextafter(target, steps < 0 ? 0.0 : 1e300);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", static_cast<int>(15 + pick(25)), target);
        return from_c_exponent_form(text);
      }
      default: {
        RandomNumber n = plain();
        if (n.integer_digits.empty() || n.integer_digits.find_first_not_of('0') == std::string::npos) {
          n.integer_digits = "1";
        }
        n.has_exponent = true;
        n.exponent = static_cast<int>(pick(30)) + (chance(2) ? -60 : 30);
        return n;
      }
    }
  }

  // Zeros, some with exponents close to the rejection limit.
  RandomNumber zero() {
    RandomNumber n;
    n.negative = chance(2);
    n.integer_digits = std::string(pick(3), '0');
    n.point = n.integer_digits.empty() || chance(2);
    if (n.point) n.fraction_digits = std::string(pick(4), '0');
    if (n.integer_digits.empty() && n.fraction_digits.empty()) n.integer_digits = "0";
    n.has_exponent = !chance(4);
    if (n.has_exponent) n.exponent = 396 + static_cast<int>(pick(10)) - (chance(4) ? 800 : 0);
    return n;
  }

  bool chance(unsigned in) { return pick(in) == 0; }
  std::uint64_t pick(std::uint64_t count) { return random_() % count; }
  std::uint32_t random_bits() { return static_cast<std::uint32_t>(random_()); }

 private:
  std::string digits(std::uint64_t count) {
    std::string text;
    for (std::uint64_t i = 0; i < count; ++i) text += static_cast<char>('0' + pick(10));
    return text;
  }

  // "d.ddde+XX" as printf writes it, with the point moved a random number of
  // places to the right to vary the form.
  RandomNumber from_c_exponent_form(const std::string& text) {
    RandomNumber n;
    std::size_t i = 0;
    if (text[i] == '-') {
      n.negative = true;
      ++i;
    }
    std::string all_digits;
    for (; text[i] != 'e'; ++i) {
      if (text[i] != '.') all_digits += text[i];
    }
    int exponent = std::atoi(text.c_str() + i + 1);
    const std::size_t shift = pick(all_digits.size());
    n.integer_digits = all_digits.substr(0, shift + 1);
    n.point = true;
    n.fraction_digits = all_digits.substr(shift + 1);
    exponent -= static_cast<int>(shift);
    n.has_exponent = exponent != 0 || chance(2);
    n.exponent = exponent;
    return n;
  }

  std::mt19937_64 random_;
};

// The expected result by an independent route: strtod, a cast to float, then
// the flush below 2^-126 and the range limit; 0 means "reads as +0", a fault
// is returned as its code.
std::uint16_t reference(const RandomNumber& n, std::uint32_t& bits) {
  const bool all_zero = (n.integer_digits + n.fraction_digits).find_first_not_of('0') == std::string::npos;
  if (all_zero) {
    bits = 0;
    return n.exponent - static_cast<int>(n.fraction_digits.size()) > 400 ? 1236 : 0;
  }
  const std::string text = NumberWriter::c_form(n);
  const double nearest = std::strtod(text.c_str(), nullptr);
  if (std::fabs(nearest) > 3.4028235677973362E38) return 1236;
  const float single = static_cast<float>(nearest);
  bits = std::fabs(single) < std::numeric_limits<float>::min() ? 0 : bits_of(single);
  return 0;
}

TEST(RealText, AgreesWithStrtodOnRandomNumbers) {
  NumberWriter writer(0x5EED'2024'0042ull);
  int checked = 0;
  int faults = 0;
  for (int i = 0; i < 100000; ++i) {
    RandomNumber n;
    switch (writer.pick(8)) {
      case 0: n = writer.zero(); break;
      case 1:
      case 2: n = writer.near_range_limit(); break;
      case 3:
      case 4: {
        // Any normal float.
        std::uint32_t bits = writer.random_bits() & 0x7FFFFFFFu;
        if (bits < 0x00800000u || bits >= 0x7F7FFFFFu) bits = 0x3F800000u;
        n = writer.near_float_boundary(bits);
        break;
      }
      default: n = writer.plain();
    }
    const std::string typed = writer.console_form(n);
    ASSERT_LE(typed.size(), max_value_text);
    std::uint32_t expected_bits = 0;
    const std::uint16_t expected_code = reference(n, expected_bits);
    Real result;
    const std::uint16_t code = convert(typed, result);
    ASSERT_EQ(code, expected_code) << typed << " (" << NumberWriter::c_form(n) << ")";
    if (code == 0) {
      ASSERT_EQ(result.bits(), expected_bits) << typed << " (" << NumberWriter::c_form(n) << ")";
    }
    ++checked;
    faults += code != 0;
  }
  // The draw must reach both outcomes in useful numbers.
  EXPECT_GT(faults, 1000);
  EXPECT_GT(checked - faults, 50000);
}

}  // namespace
}  // namespace console
