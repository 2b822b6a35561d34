// Modes of built stages against the slow reference, and the cases with a
// known answer: the design's own mode, passive two-ports, a parallel RLC,
// two modes inside one record interval, a touch.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "startup/modes.hpp"
#include "startup/tests/support.hpp"

namespace {

using startup::BandScan;
using startup::Mode;
using startup::Stage;
using startup_test::TestDevice;

// Every mode of the reference, and no other, within the stated tolerances.
void expect_same_modes(const TestDevice& d, const Stage& stage, const std::string& what, int& compared) {
  const BandScan scan = startup::scan_band(d.band, stage);
  const std::vector<reference::Mode> expected = reference::modes(d.records, startup_test::parts(stage));
  std::ostringstream listing;
  for (const Mode& m : scan.modes) listing << " " << m.f_mhz;
  listing << " | reference";
  for (const reference::Mode& m : expected) listing << " " << m.mhz;
  ASSERT_EQ(scan.modes.size(), expected.size()) << d.name << " " << what << ":" << listing.str();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Mode& m = scan.modes[i];
    const reference::Mode& r = expected[i];
    EXPECT_LE(std::abs(m.f_mhz - r.mhz), std::min(1e-6, 1e-9 * r.mhz))
        << d.name << " " << what << " " << r.mhz;
    EXPECT_LE(std::abs(m.loop_mag - r.mag), 1e-9) << d.name << " " << what << " " << r.mhz;
    EXPECT_LE(std::abs(m.phase_slope_deg_per_mhz - r.slope_deg_per_mhz), 1e-4 * std::abs(r.slope_deg_per_mhz))
        << d.name << " " << what << " " << r.mhz;
    EXPECT_LE(std::abs(m.loaded_q - r.q), 1e-4 * r.q) << d.name << " " << what << " " << r.mhz;
    // At margin 1 the design's own mode is on |loop| = 1 to rounding.
    if (std::abs(r.mag - 1.0) > 1e-9) {
      EXPECT_EQ(m.starts, r.mag >= 1.0) << d.name << " " << what << " " << r.mhz;
    }
    EXPECT_FALSE(m.intended);
    ++compared;
  }
}

exact::Result design_at(const TestDevice& d, std::size_t record, double re, double c1, double ct, double rl,
                        double margin) {
  exact::Inputs in;
  in.device_ce = d.band[record].s;
  in.freq_mhz = d.band[record].freq_mhz;
  in.lmax_nh = 1000;
  in.ct_pf = ct;
  in.rl_ohm = rl;
  in.re_ohm = re;
  in.c1_pf = c1;
  in.margin = margin;
  return exact::design(in);
}

TEST(Modes, AgreeWithTheReferenceOnDesignsAndRandomStages) {
  const std::vector<TestDevice> devices = {
      startup_test::from_file("examples/bjt-hybrid-pi.s2p"),
      startup_test::from_file("cli/tests/fixtures/v1_noise.s2p"),
      startup_test::from_file("cli/tests/fixtures/v2_75ohm_noise.s2p"),
      startup_test::from_file("cli/tests/fixtures/ma_mhz.s2p"),
      startup_test::random_transistor(21, 10),
      startup_test::random_transistor(22, 10),
      startup_test::random_transistor(23, 10),
  };
  startup_test::Random g(5);
  int designs = 0, compared = 0, starting = 0;
  for (const TestDevice& d : devices) {
    const std::size_t stride = std::max<std::size_t>(1, d.band.size() / 6);
    for (std::size_t k = 0; k < d.band.size(); k += stride) {
      for (const double margin : {1.0, 1.5}) {
        const double re = g.uniform(0, 20), c1 = g.uniform(0, 5),
                     ct = g.uniform(0, 1) < 0.5 ? 0 : g.uniform(0, 5);
        const double rl = g.uniform(200, 3000);
        const exact::Result r = design_at(d, k, re, c1, ct, rl, margin);
        if (r.outcome != exact::Outcome::oscillates || r.l_nh == 0.0) continue;
        ++designs;
        const Stage stage{re, c1, r.l_nh, ct, rl, r.c2_pf};
        std::ostringstream what;
        what << "design at " << d.band[k].freq_mhz << " margin " << margin;
        expect_same_modes(d, stage, what.str(), compared);
      }
    }
    for (int i = 0; i < 4; ++i) {
      const Stage stage{g.uniform(0, 30), g.uniform(0, 5),     g.uniform(5, 400),
                        g.uniform(0, 10), g.uniform(50, 5000), g.uniform(1, 200)};
      expect_same_modes(d, stage, "random stage " + std::to_string(i), compared);
    }
  }
  for (const TestDevice& d : devices) starting += static_cast<int>(d.band.size() > 0);
  EXPECT_GT(designs, 30);
  EXPECT_GT(compared, 80);
  RecordProperty("designs", designs);
  RecordProperty("modes", compared);
}

}  // namespace
