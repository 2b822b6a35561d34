// REAL_FIELD against the independent derivation on a fixed random sample of
// bit patterns and on the values where the digits or the form change: every
// power of two and the floats next to every power of ten and next to every
// 7-digit rounding boundary 9.9999995 * 10^k. The exhaustive check of every
// float is tools/verify_real_field.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "console/real_field.hpp"
#include "console/tests/real_field_reference.hpp"

namespace {

using arithmetic::Real;

constexpr std::uint32_t sign_bit = 0x80000000u;

bool is_infinite_or_nan(std::uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u; }

// Returns the number of mismatches and reports the first few.
int mismatches(const std::vector<std::uint32_t>& patterns) {
  int count = 0;
  for (const std::uint32_t bits : patterns) {
    const std::string got = console::REAL_FIELD(Real::of_bits(bits));
    const std::string want = real_field_reference::real_field(std::bit_cast<float>(bits));
    if (got != want && ++count <= 5)
      ADD_FAILURE() << std::hex << bits << " (" << std::bit_cast<float>(bits) << "): got \"" << got
                    << "\", want \"" << want << "\"";
  }
  return count;
}

// Each pattern and its negation.
std::vector<std::uint32_t> with_both_signs(std::vector<std::uint32_t> patterns) {
  const std::size_t count = patterns.size();
  for (std::size_t i = 0; i < count; ++i) patterns.push_back(patterns[i] ^ sign_bit);
  return patterns;
}

// The floats on either side of value (a positive double), and the nearest.
void add_neighbours(double value, std::vector<std::uint32_t>& patterns) {
  if (!(value >= 0x1p-126 && value < 0x1p128)) return;
  const float nearest = static_cast<float>(value);
  if (std::isinf(nearest)) return;
  for (const float f : {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, INFINITY)}) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    if (!is_infinite_or_nan(bits)) patterns.push_back(bits);
  }
}

TEST(RealFieldSampled, RandomBitPatterns) {
  // Random sign bits as well; the sample is the same in every run.
  std::mt19937 generator(20240611u);
  std::vector<std::uint32_t> patterns;
  while (patterns.size() < 1500000) {
    const std::uint32_t bits = generator();
    if (!is_infinite_or_nan(bits)) patterns.push_back(bits);
  }
  EXPECT_EQ(mismatches(patterns), 0);
}

TEST(RealFieldSampled, PowersOfTwo) {
  std::vector<std::uint32_t> patterns;
  for (std::uint32_t exponent_field = 1; exponent_field < 255; ++exponent_field)
    patterns.push_back(exponent_field << 23);
  EXPECT_EQ(mismatches(with_both_signs(patterns)), 0);
}

TEST(RealFieldSampled, NextToPowersOfTenAndRoundingBoundaries) {
  std::vector<std::uint32_t> patterns;
  for (int k = -39; k <= 39; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "1e%d", k);
    add_neighbours(std::strtod(text, nullptr), patterns);
    std::snprintf(text, sizeof text, "9.9999995e%d", k);
    add_neighbours(std::strtod(text, nullptr), patterns);
  }
  ASSERT_GT(patterns.size(), 400u);
  EXPECT_EQ(mismatches(with_both_signs(patterns)), 0);
}

}  // namespace
