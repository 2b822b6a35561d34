// Preferred values and the stage built from them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "exact/exact.hpp"
#include "exact/tests/support.hpp"

namespace {

using exact::Complex;
using exact::Series;
using exact_test::relative_error;

TEST(NearestStandard, Table) {
  struct Case {
    double value;
    Series series;
    double expected;
  };
  const Case cases[] = {
      {1.0, Series::E12, 1.0},      {4.75, Series::E12, 4.7},
      {23.74, Series::E12, 22.0},   {23.74, Series::E24, 24.0},
      {23.74, Series::E96, 23.7},   {9.0, Series::E12, 8.2},  // below sqrt(8.2 * 10) = 9.055
      {9.1, Series::E12, 10.0},                               // above it: the next decade's first value
      {0.0123, Series::E24, 0.012}, {51.76, Series::E24, 51.0},
      {51.76, Series::E96, 52.3},   {47000.0, Series::E12, 47000.0},
      {0.99, Series::E96, 1.0},  // into the decade above
      {9.8, Series::E96, 9.76},     {1e-3, Series::E12, 1e-3},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(exact::nearest_standard(c.value, c.series), c.expected)
        << c.value << " in E"
        << (c.series == Series::E12   ? 12
            : c.series == Series::E24 ? 24
                                      : 96);
  }
  for (const double bad : {0.0, -4.7, std::nan(""), HUGE_VAL * 2.0})
    EXPECT_TRUE(std::isnan(exact::nearest_standard(bad, Series::E12)));
}

TEST(StandardNeighbours, BracketTheValue) {
  const struct {
    double value;
    Series series;
    double below, above;
  } cases[] = {
      {23.74, Series::E24, 22.0, 24.0},      {47.0, Series::E12, 47.0, 47.0}, {9.5, Series::E12, 8.2, 10.0},
      {0.0123, Series::E24, 0.012, 0.013},   {0.99, Series::E96, 0.976, 1.0}, {3.3, Series::E24, 3.3, 3.3},
      {1000.0, Series::E96, 1000.0, 1000.0},
  };
  for (const auto& c : cases) {
    const exact::StandardNeighbours n = exact::standard_neighbours(c.value, c.series);
    EXPECT_DOUBLE_EQ(n.below, c.below) << c.value;
    EXPECT_DOUBLE_EQ(n.above, c.above) << c.value;
  }
  // Across decades, the nearest value is always one of the two.
  for (double v = 0.5; v < 2000.0; v *= 1.0137) {
    const exact::StandardNeighbours n = exact::standard_neighbours(v, Series::E24);
    EXPECT_LE(n.below, v);
    EXPECT_GE(n.above, v);
    EXPECT_LT(n.above / n.below, 1.25) << v;
    const double nearest = exact::nearest_standard(v, Series::E24);
    EXPECT_TRUE(nearest == n.below || nearest == n.above) << v;
  }
  EXPECT_TRUE(std::isnan(exact::standard_neighbours(0.0, Series::E12).below));
}

// The built load and the input termination against the element formulas.
TEST(PartsReflections, LoadAndCapacitor) {
  const double f = 100.0, omega = 2.0 * nodal::pi * f * 1e6;
  for (const double rl : {50.0, 1000.0, HUGE_VAL}) {
    for (const double ct : {0.0, 10.0}) {
      const double l = 120.0;
      const Complex y(1.0 / rl, omega * ct * 1e-12 - 1.0 / (omega * l * 1e-9));
      const Complex expected = (1.0 - 50.0 * y) / (1.0 + 50.0 * y);
      EXPECT_LT(std::abs(exact::parts_load_reflection(f, l, ct, rl) - expected), 1e-14) << rl << " " << ct;
    }
  }
  EXPECT_EQ(exact::parts_load_reflection(f, 0.0, 5.0, 1000.0), Complex(-1.0));
  EXPECT_EQ(exact::parts_load_reflection(f, 10.0, 5.0, 0.0), Complex(-1.0));
  const double c2 = 47.0;
  const Complex z(0.0, -1.0 / (omega * c2 * 1e-12));
  EXPECT_LT(std::abs(exact::capacitor_reflection(f, c2) - (z - 50.0) / (z + 50.0)), 1e-14);
  EXPECT_EQ(exact::capacitor_reflection(f, 0.0), Complex(1.0));
}

TEST(NearestStandard, EveryValueIsWithinHalfAGapOnTheLogScale) {
  // Neighbouring values of a series of n a decade stand about a ratio of
  // 10^(1/n) apart (a little more where the series' rounding widens a gap);
  // the chosen value is never further than half the widest gap.
  const struct {
    Series series;
    int per_decade;
  } series[] = {{Series::E12, 12}, {Series::E24, 24}, {Series::E96, 96}};
  for (const auto& s : series) {
    for (double v = 0.5; v < 2000.0; v *= 1.0137) {
      const double n = exact::nearest_standard(v, s.series);
      EXPECT_LT(std::abs(std::log10(n / v)), 0.75 / s.per_decade) << v;
    }
  }
}

TEST(WithStandardParts, MatchesTheNodalReference) {
  nodal::DeviceGenerator g(31);
  int built = 0, still = 0;
  for (int i = 0; i < 400; ++i) {
    const exact::Inputs in = exact_test::random_inputs(g);
    const exact::Result r = exact::design(in);
    const exact::Built b = exact::with_standard_parts(in, r, Series::E24);
    if (r.outcome != exact::Outcome::oscillates || r.l_nh == 0.0) {
      EXPECT_FALSE(b.valid);
      continue;
    }
    ASSERT_TRUE(b.valid);
    ++built;
    EXPECT_EQ(b.l_series_nh, exact::nearest_standard(r.l_nh, Series::E24));
    EXPECT_EQ(b.c2_series_pf, exact::nearest_standard(r.c2_pf, Series::E24));
    // The load: L, CT and RL in parallel; the source: C2.
    const nodal::Matrix2 y =
        nodal::stage_y({exact_test::to_matrix(in.device_ce), in.freq_mhz, in.re_ohm, in.c1_pf});
    const double omega = 2.0 * nodal::pi * in.freq_mhz * 1e6;
    const Complex load = nodal::inductor_with_resistor(in.freq_mhz, b.l_series_nh, in.rl_ohm) +
                         Complex(0.0, omega * in.ct_pf * 1e-12);
    const Complex gamma_in = nodal::input_reflection(y, load);
    EXPECT_LT(relative_error(b.gamma_input_series, gamma_in), 1e-9) << i;
    EXPECT_DOUBLE_EQ(b.gamma_input_series_mag, std::abs(b.gamma_input_series));
    const Complex source(0.0, omega * b.c2_series_pf * 1e-12);
    EXPECT_LT(relative_error(b.s22_prime_series, nodal::output_reflection(y, source)), 1e-9) << i;
    EXPECT_EQ(b.oscillates, std::abs(b.loop_gain) >= 1.0);
    if (b.oscillates) ++still;
  }
  EXPECT_GT(built, 20);
  RecordProperty("still_oscillating", still);
}

// Built with the continuous parts themselves, the stage is the design: the
// load of L with CT and RL is the crossing's load and C2 resonates it.
TEST(WithStandardParts, ContinuousPartsReproduceTheDesign) {
  nodal::DeviceGenerator g(8);
  int checked = 0;
  for (int i = 0; i < 400; ++i) {
    const exact::Inputs in = exact_test::random_inputs(g);
    const exact::Result r = exact::design(in);
    if (r.outcome != exact::Outcome::oscillates || r.l_nh == 0.0) continue;
    ++checked;
    const exact::Built b = exact::with_parts(in, r, r.l_nh, r.c2_pf);
    ASSERT_TRUE(b.valid);
    EXPECT_LT(relative_error(b.gamma_load_series, r.gamma_load), 1e-9) << i;
    EXPECT_NEAR(std::abs(b.loop_gain), 1.0, 1e-9) << i;
    EXPECT_NEAR(std::arg(b.loop_gain), 0.0, 1e-9) << i;
    EXPECT_LT(relative_error(b.s22_prime_series, r.s22_prime), 1e-9) << i;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
