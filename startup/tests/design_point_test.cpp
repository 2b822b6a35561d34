// The design point's checks: its band scan and the buildable choice of
// standard parts, against the reference and a search of the four stages
// written out here with its own table of E24 values.

#include <gtest/gtest.h>

#include <cmath>

#include "startup/design_point.hpp"
#include "startup/tests/support.hpp"

namespace {

using startup::Stage;

// Checks the engine's verification of a design and its choice of standard L and C2 against results
// worked out separately here. Each case is designed at a record's frequency, then its modes are
// compared with the reference's, and then the four stages made from the E24 neighbours of L and C2
// are searched by brute force. The table holds one decade as integers, which the neighbour search
// scales. A second test covers a stage with no standard L and a device without modes.
constexpr int e24[] = {10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                       33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};

// The E24 values on either side of v, from the decades around it.
std::pair<double, double> e24_around(double v) {
  // These stay 0 and infinity when the table has no value on that side; the decades scanned run
  // from 0.001 to 910000.
  double below = 0, above = INFINITY;
  for (int decade = -3; decade <= 5; ++decade)
    for (const int m : e24) {
      // Small values are divided by a power of ten rather than multiplied by a fraction: 12 / 10
      // is the double nearest 1.2, while 12 * 0.1 is not. The chosen parts are later compared for
      // exact equality, so the last bit matters.
      const double x = decade >= 1 ? m * std::pow(10.0, decade - 1) : m / std::pow(10.0, 1 - decade);
      // Both tests include equality, so a standard value is its own neighbour on both sides; 108.9
      // gives 100 and 110.
      if (x <= v) below = std::max(below, x);
      if (x >= v) above = std::min(above, x);
    }
  return {below, above};
}

// On equal distances the earlier mode in the list is kept; an empty list gives nullopt.
std::optional<reference::Mode> nearest(const std::vector<reference::Mode>& modes, double f0) {
  std::optional<reference::Mode> best;
  for (const reference::Mode& m : modes)
    if (!best || std::abs(m.mhz - f0) < std::abs(best->mhz - f0)) best = m;
  return best;
}

// The frequency is not listed because it comes from the record, and L and C2 are missing because
// the design supplies them.
struct Case {
  std::size_t record;
  double re, c1, ct, rl, margin;
};

TEST(DesignPoint, VerifyAndBuildableChoiceOnDesigns) {
  const startup_test::TestDevice d = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  const Case cases[] = {{19, 10, 2, 0, 1000, 1.5}, {19, 10, 2, 0, 1000, 1.0}, {25, 5, 1, 3, 2000, 1.2},
                        {22, 15, 1, 0, 3000, 1.3}, {9, 10, 2, 0, 1000, 1.0},  {120, 10, 2, 0, 1000, 1.0}};
  int found = 0;
  for (const Case& c : cases) {
    const auto [r, stage] = startup_test::design_at(d, c.record, {c.re, c.c1, 0, c.ct, c.rl, 0}, c.margin);
    const double f0 = d.band[c.record].freq_mhz;
    ASSERT_EQ(r.outcome, exact::Outcome::oscillates) << f0;
    // The scan of the stage as designed.
    const startup::PointVerification v = startup::verify_point(d.band, stage, f0);
    const std::vector<reference::Mode> modes = reference::modes(d.records, startup_test::parts(stage));
    const std::optional<reference::Mode> osc = nearest(modes, f0);
    ASSERT_TRUE(osc && v.oscillation);
    EXPECT_NEAR(v.oscillation->f_mhz, osc->mhz, 1e-6);
    // The design sets the loop to the margin at f0, so the requested margin is itself the expected
    // magnitude.
    EXPECT_NEAR(v.oscillation->loop_mag, c.margin, 1e-9);
    EXPECT_NEAR(v.oscillation->loaded_q, osc->q, 1e-4 * osc->q);
    std::size_t starting = 0;
    std::vector<double> spurious;
    for (const reference::Mode& m : modes) {
      // The slack keeps a mode that is at 1 to rounding among the starting ones, such as the
      // design's own at margin 1.
      if (m.mag < 1.0 - 1e-9) continue;
      ++starting;
      if (m.mhz != osc->mhz) spurious.push_back(m.mhz);
    }
    // At margin 1 rounding alone decides whether the design's own mode starts, so the count is
    // compared only above it. The spurious list leaves that mode out and is compared in every
    // case.
    if (c.margin > 1.0) {
      EXPECT_EQ(v.modes_starting, starting) << f0;
    }
    ASSERT_EQ(v.spurious_mhz.size(), spurious.size()) << f0;
    for (std::size_t i = 0; i < spurious.size(); ++i) EXPECT_NEAR(v.spurious_mhz[i], spurious[i], 1e-6);

    // The buildable choice, by trying the four stages.
    const auto [l_below, l_above] = e24_around(r.l_nh);
    const auto [c2_below, c2_above] = e24_around(r.c2_pf);
    bool any = false;
    double best_l = 0, best_c2 = 0, best_f = 0, best_mag = 0;
    for (const double l : {l_below, l_above})
      for (const double c2 : {c2_below, c2_above}) {
        Stage built = stage;
        built.l_nh = l;
        built.c2_pf = c2;
        const std::optional<reference::Mode> m =
            nearest(reference::modes(d.records, startup_test::parts(built)), f0);
        // The nearest mode is picked first and then has to start; a starting mode further away
        // does not save the combination.
        if (!m || m->mag < 1.0) continue;
        const double distance = std::abs(m->mhz - f0), best_distance = std::abs(best_f - f0);
        // best_f is still 0 before the first hit, so any must be tested first. An exact tie in
        // distance goes to the larger loop magnitude.
        if (!any || distance < best_distance || (distance == best_distance && m->mag > best_mag)) {
          any = true;
          best_l = l, best_c2 = c2, best_f = m->mhz, best_mag = m->mag;
        }
      }
    const startup::BuildableChoice b = startup::buildable_choice(d.band, stage, f0, exact::Series::E24);
    ASSERT_EQ(b.found, any) << f0;
    if (!any) {
      EXPECT_TRUE(std::isnan(b.l_nh) && std::isnan(b.c2_pf));
      continue;
    }
    ++found;
    EXPECT_EQ(b.l_nh, best_l) << f0;
    EXPECT_EQ(b.c2_pf, best_c2) << f0;
    EXPECT_NEAR(b.f_osc_mhz, best_f, 1e-6) << f0;
    EXPECT_NEAR(b.loop_mag, best_mag, 1e-9) << f0;
  }
  // Cases without a choice skip the comparisons above, so at least three must reach them for the
  // test to mean anything.
  EXPECT_GE(found, 3);
}

TEST(DesignPoint, WithoutStandardParts) {
  const startup_test::TestDevice d = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  // L = 0 (the shorted output) has no standard value: no buildable choice.
  const startup::BuildableChoice b =
      startup::buildable_choice(d.band, {10, 2, 0, 0, 1000, 50}, 300, exact::Series::E24);
  EXPECT_FALSE(b.found);
  // No mode at all: nothing nearest the point's frequency.
  const startup_test::TestDevice passive = startup_test::random_passive(9, 4);
  const startup::PointVerification v = startup::verify_point(passive.band, {0, 0, 0, 0, 0, 0}, 100);
  EXPECT_EQ(v.modes_starting, 0u);
  EXPECT_TRUE(v.spurious_mhz.empty());
}

}  // namespace
