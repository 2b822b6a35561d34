// Tuning over CT: the followed mode against the reference's modes followed
// by the rule, kvco and the tuning range from the rows.

#include <gtest/gtest.h>

#include <cmath>

#include "startup/tests/support.hpp"
#include "startup/tuning.hpp"

namespace {

using startup::Stage;

// The rule, on the reference's modes of each CT.
struct Followed {
  std::optional<double> f, mag;
};
std::vector<Followed> follow(const startup_test::TestDevice& d, Stage stage, double f0,
                             const std::vector<double>& cts) {
  std::vector<Followed> rows;
  double previous = f0;
  for (const double ct : cts) {
    stage.ct_pf = ct;
    Followed row;
    for (const reference::Mode& m : reference::modes(d.records, startup_test::parts(stage)))
      if (!row.f || std::abs(m.mhz - previous) < std::abs(*row.f - previous)) row.f = m.mhz, row.mag = m.mag;
    if (row.f) previous = *row.f;
    rows.push_back(row);
  }
  return rows;
}

void expect_rows(const startup::Tuning& t, const std::vector<Followed>& expected,
                 const std::vector<double>& cts) {
  ASSERT_EQ(t.rows.size(), expected.size());
  for (std::size_t i = 0; i < cts.size(); ++i) {
    const startup::TuningRow& row = t.rows[i];
    EXPECT_EQ(row.ct_pf, cts[i]);
    ASSERT_EQ(row.f_mhz.has_value(), expected[i].f.has_value()) << cts[i];
    if (!row.f_mhz) {
      EXPECT_FALSE(row.loop_mag || row.starts || row.kvco_mhz_per_pf);
      continue;
    }
    EXPECT_NEAR(*row.f_mhz, *expected[i].f, 1e-6) << cts[i];
    EXPECT_NEAR(*row.loop_mag, *expected[i].mag, 1e-9) << cts[i];
    EXPECT_EQ(row.starts, *expected[i].mag >= 1.0) << cts[i];
    if (i == 0 || !t.rows[i - 1].f_mhz || cts[i] == cts[i - 1]) {
      EXPECT_FALSE(row.kvco_mhz_per_pf.has_value());
    } else {
      EXPECT_NEAR(*row.kvco_mhz_per_pf, (*row.f_mhz - *t.rows[i - 1].f_mhz) / (cts[i] - cts[i - 1]), 1e-9);
    }
  }
}

// The example device designed at 300 MHz with a varactor at 10 pF and
// margin 1.5, tuned from 4 to 16 pF and back.
TEST(TuneCt, FollowsTheModeAcrossAVaractorRange) {
  const startup_test::TestDevice d = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  const auto [r, stage] = startup_test::design_at(d, 19, {10, 2, 0, 10, 1000, 0}, 1.5);
  ASSERT_EQ(r.outcome, exact::Outcome::oscillates);
  const std::vector<double> cts{6, 7, 8, 9, 10, 11, 12, 13, 14, 12, 10};
  const startup::Tuning t = startup::tune_ct(d.band, stage, 300, cts);
  expect_rows(t, follow(d, stage, 300, cts), cts);
  // CT 10 is the design: at 300 MHz with |loop| 1.5; more CT, lower f.
  for (const std::size_t design_row : {4, 10}) {
    EXPECT_NEAR(*t.rows[design_row].f_mhz, 300.0, 1e-6);
    EXPECT_NEAR(*t.rows[design_row].loop_mag, 1.5, 1e-9);
  }
  for (std::size_t i = 1; i < cts.size(); ++i) EXPECT_LT(*t.rows[i].kvco_mhz_per_pf, 0.0) << cts[i];
  // The range from the rows.
  ASSERT_TRUE(t.range.has_value());
  double low = INFINITY, high = -INFINITY;
  for (const startup::TuningRow& row : t.rows)
    if (row.starts) low = std::min(low, row.ct_pf), high = std::max(high, row.ct_pf);
  EXPECT_EQ(t.range->ct_low_pf, low);
  EXPECT_EQ(t.range->ct_high_pf, high);
  for (const startup::TuningRow& row : t.rows) {
    if (row.ct_pf == low) {
      EXPECT_EQ(t.range->f_at_ct_low_mhz, *row.f_mhz);
    }
    if (row.ct_pf == high) {
      EXPECT_EQ(t.range->f_at_ct_high_mhz, *row.f_mhz);
    }
  }
  EXPECT_TRUE(t.range->without_gaps);
}

// A parallel RLC handed to the input: a CT that puts the resonance beyond
// the band has no mode, and the following goes on from the last frequency.
TEST(TuneCt, ACtWithoutAMode) {
  const startup_test::TestDevice d = startup_test::near_through(40.0, 400.0, 9, 1e-9, 1e4);
  const Stage stage{0, 0, 100, 25, 1000, 0};
  const std::vector<double> cts{25, 0.5, 20, 20};
  const startup::Tuning t = startup::tune_ct(d.band, stage, 90, cts);
  expect_rows(t, follow(d, stage, 90, cts), cts);
  EXPECT_FALSE(t.rows[1].f_mhz.has_value());
  EXPECT_FALSE(t.rows[2].kvco_mhz_per_pf.has_value());  // the row before has none
  EXPECT_FALSE(t.rows[3].kvco_mhz_per_pf.has_value());  // the same CT twice
  EXPECT_FALSE(t.range.has_value());                    // a passive loop never starts
  EXPECT_TRUE(startup::tune_ct(d.band, stage, 90, {}).rows.empty());
}

}  // namespace
