// The shortest decimals against std::to_chars, the reference: the same
// characters for edge values and for millions of random doubles and singles;
// and five significant digits against printf's %.5g.

#include "design/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename Value>
std::string reference(Value value) {
  // to_chars writes no terminating zero, so the string is built from the start and the returned
  // end.
  char text[64];
  return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// Overloaded on the argument type, so a float is checked against the shortest single and not the
// shortest double; widening it to fit a Number loses nothing.
std::string written(double value) { return design::number_text(design::double_number(value)); }
std::string written(float value) {
  return design::number_text({static_cast<double>(value), design::Digits::single});
}

// The values where the layout turns between fixed and scientific, the
// ends of the range and a few that need every digit.
std::vector<double> edge_doubles() {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; it rounds to 9007199254740992.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.1,
                                0.3,
                                1.0 / 3.0,
                                123456.789,
                                9007199254740993.0,
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(),
                                std::numeric_limits<double>::epsilon(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Runs past both ends of the double range: 10^-330 underflows to 0 and 10^310 overflows to
  // infinity.
  for (int e = -330; e <= 310; ++e) {
    const double power = std::pow(10.0, e);
    for (const double m : {1.0, 1.5, 9.999999999999999, 1.2345678901234567, 12.0, 123.0, 100.0})
      for (const double sign : {1.0, -1.0}) {
        values.push_back(sign * m * power);
        // A neighbour of a round value usually needs 16 or 17 digits where the value itself needs
        // few.
        values.push_back(std::nextafter(sign * m * power, 0.0));
        values.push_back(std::nextafter(sign * m * power, HUGE_VAL));
      }
  }
  // From the smallest subnormal to the largest power of two. Below a normal power of two the
  // doubles lie closer together than above it, a special case for shortest-digit algorithms.
  for (int k = -1074; k <= 1023; ++k) values.push_back(std::ldexp(1.0, k));
  return values;
}

// Comparing text instead of values lets NaN match itself and tells -0 from 0.
TEST(ShortestDecimal, EdgeDoublesAsToCharsWritesThem) {
  for (const double value : edge_doubles())
    EXPECT_EQ(written(value), reference(value)) << std::hexfloat << value;
}

TEST(ShortestDecimal, EdgeSinglesAsToCharsWritesThem) {
  for (const double value : edge_doubles()) {
    const auto single = static_cast<float>(value);
    EXPECT_EQ(written(single), reference(single)) << std::hexfloat << single;
  }
}

TEST(ShortestDecimal, RandomValuesAsToCharsWritesThem) {
  // The fixed seed repeats the same sequence, so a failure can be reproduced.
  std::mt19937_64 random(20270101);
  std::uniform_real_distribution<double> magnitude(0.0, 1.0);
  int checked = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    // Any bits at all, and values of the size results have.
    const double any = std::bit_cast<double>(random());
    // The power runs from 10^-4 to 10^7, so these values stay within about 5e6 of zero, on both
    // sides.
    const double usual = (magnitude(random) - 0.5) * std::pow(10.0, static_cast<int>(random() % 12) - 4);
    // Drawn from its own bits, because most random doubles lie outside the range of a single.
    const float any_single = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    for (const double value : {any, usual}) {
      ASSERT_EQ(written(value), reference(value)) << std::hexfloat << value;
      ASSERT_EQ(written(static_cast<float>(value)), reference(static_cast<float>(value))) << value;
    }
    ASSERT_EQ(written(any_single), reference(any_single)) << std::hexfloat << any_single;
    // Two doubles, the same two narrowed, and one single.
    checked += 5;
  }
  EXPECT_EQ(checked, 5'000'000);
}

TEST(FiveDigits, AsPrintfWritesThem) {
  const auto printed = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.5g", value);
    return std::string(text);
  };
  std::vector<double> values = edge_doubles();
  values.push_back(-std::numeric_limits<double>::quiet_NaN());
  // Values at or near a rounding boundary: 99999.5 lies midway between 99999 and 100000, rounds to
  // the even digit and so turns scientific, "1e+05".
  for (const double halfway : {0.123455, 1.23455e-5, 99999.5, 999995.0, 0.000099999, 2.5, 1.00005})
    values.push_back(halfway);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> magnitude(0.0, 1.0);
  for (int i = 0; i < 200'000; ++i) {
    values.push_back(std::bit_cast<double>(random()));
    // Sizes up to about 7e6 with both signs, on either side of %g's switches to scientific below
    // 1e-4 and from 1e5.
    values.push_back((magnitude(random) - 0.3) * std::pow(10.0, static_cast<int>(random() % 14) - 6));
  }
  for (const double value : values)
    ASSERT_EQ(design::five_digits(value), printed(value)) << std::hexfloat << value;
}

}  // namespace
