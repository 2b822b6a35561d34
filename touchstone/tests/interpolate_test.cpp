/*
 * Pins the change between polar and rectangular form and the interpolation between neighbouring
 * records. Each interpolation test parses a short text held in memory, so expected values can be
 * read off its rows, whose pairs come in the order S11, S21, S12, S22.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>

#include "touchstone/touchstone.hpp"

namespace {

TEST(TouchstoneToComplex, QuarterTurnsAreExact) {
  struct Case {
    double degrees;
    std::complex<double> expected;
  };
  for (const Case& c :
       {Case{0, {2, 0}}, Case{90, {0, 2}}, Case{-90, {0, -2}}, Case{180, {-2, 0}}, Case{-180, {-2, 0}},
        Case{270, {0, -2}}, Case{-270, {0, 2}}, Case{450, {0, 2}}, Case{-720, {2, 0}}}) {
    // Exact equality is deliberate: 2 cos(90 degrees) computed through radians gives about 1.2e-16
    // instead of 0, so quarter turns cannot go through plain sine and cosine.
    EXPECT_EQ(touchstone::to_complex({2.0, c.degrees}), c.expected) << c.degrees;
  }
  const auto c = touchstone::to_complex({1.0, 30.0});
  EXPECT_NEAR(c.real(), std::sqrt(3.0) / 2, 2e-16);
  EXPECT_NEAR(c.imag(), 0.5, 1e-16);
  const auto p = touchstone::to_polar({-1.0, -1.0});
  EXPECT_EQ(p.magnitude, std::sqrt(2.0));
  EXPECT_EQ(p.degrees, -135.0);
}

TEST(TouchstoneInterpolate, LinearInRealAndImaginaryParts) {
  // S11 goes from 1 at 0 degrees to 1 at 90 degrees: halfway is (0.5, 0.5),
  // not 1 at 45 degrees.
  const touchstone::Device device = touchstone::parse(
      "# MHZ S MA R 50\n100 1 0 2 0 0 0 0 0\n200 1 90 4 0 1 0 0 0\n300 0 0 0 0 0 0 0 0\n", "i.s2p");
  const auto halfway = touchstone::interpolate(device, 150.0);
  EXPECT_EQ(halfway.frequency_mhz, 150.0);
  EXPECT_EQ(halfway.frequency_hz, 150e6);
  // The result carries the line of the record below, here the one at 100 MHz.
  EXPECT_EQ(halfway.line, 2);
  EXPECT_DOUBLE_EQ(halfway.s11.magnitude, std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(halfway.s11.degrees, 45.0);
  EXPECT_EQ(halfway.s21.magnitude, 3.0);
  EXPECT_EQ(halfway.s12.magnitude, 0.5);

  const auto quarter = touchstone::interpolate(device, 225.0);
  // 225 lies a quarter of the way from 200 to 300, so S21 is 0.75 * 4 = 3.
  EXPECT_DOUBLE_EQ(quarter.s21.magnitude, 3.0);
  EXPECT_DOUBLE_EQ(quarter.s12.magnitude, 0.75);
}

TEST(TouchstoneInterpolate, AFileFrequencyGivesItsRecordAndOutsideIsRefused) {
  const touchstone::Device device =
      touchstone::parse("# MHZ S MA R 50\n100 0.3 -500 2 0 0 0 0 0\n200 1 90 4 0 1 0 0 0\n", "i.s2p");
  const auto first = touchstone::interpolate(device, 100.0);
  EXPECT_EQ(first.s11.degrees, -500.0);  // the record itself, angle as written
  EXPECT_EQ(touchstone::interpolate(device, 200.0).s21.magnitude, 4.0);
  EXPECT_THROW(touchstone::interpolate(device, 99.999), std::out_of_range);
  EXPECT_THROW(touchstone::interpolate(device, 200.001), std::out_of_range);
  // NaN compares false with both ends, so a plain "below or above" check would let it through.
  EXPECT_THROW(touchstone::interpolate(device, NAN), std::out_of_range);
}

}  // namespace
