// Modes of built stages against the slow reference, and the cases with a
// known answer: the design's own mode, passive two-ports, a parallel RLC,
// two modes inside one record interval, a touch.

#include <gtest/gtest.h>

#include <algorithm>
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
  int designs = 0, compared = 0;
  for (const TestDevice& d : devices) {
    const std::size_t stride = std::max<std::size_t>(1, d.band.size() / 6);
    for (std::size_t k = 0; k < d.band.size(); k += stride) {
      for (const double margin : {1.0, 1.5}) {
        const double re = g.uniform(0, 20), c1 = g.uniform(0, 5),
                     ct = g.uniform(0, 1) < 0.5 ? 0 : g.uniform(0, 5);
        const double rl = g.uniform(200, 3000);
        const auto [r, stage] = startup_test::design_at(d, k, {re, c1, 0, ct, rl, 0}, margin);
        if (r.outcome != exact::Outcome::oscillates || r.l_nh == 0.0) continue;
        ++designs;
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
  EXPECT_GT(designs, 30);
  EXPECT_GT(compared, 80);
  RecordProperty("designs", designs);
  RecordProperty("modes", compared);
}

// The design's own mode: at f0, |loop| = M, angle 0, and the one nearest f0.
TEST(Modes, TheDesignsOwnModeAtItsFrequency) {
  const TestDevice d = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  int checked = 0;
  for (const std::size_t k : {9, 20, 30, 40, 45, 120, 199}) {
    for (const double margin : {1.0, 1.2, 1.5, 2.0}) {
      const auto [r, stage] = startup_test::design_at(d, k, {10, 2, 0, 0, 1000, 0}, margin);
      if (r.outcome != exact::Outcome::oscillates) continue;
      const double f0 = d.band[k].freq_mhz;
      const BandScan scan = startup::scan_band(d.band, stage, f0);
      const auto intended =
          std::find_if(scan.modes.begin(), scan.modes.end(), [](const Mode& m) { return m.intended; });
      ASSERT_NE(intended, scan.modes.end()) << f0 << " margin " << margin;
      EXPECT_EQ(std::count_if(scan.modes.begin(), scan.modes.end(), [](const Mode& m) { return m.intended; }),
                1);
      EXPECT_LE(std::abs(intended->f_mhz - f0), 1e-9 * f0) << f0 << " margin " << margin;
      EXPECT_NEAR(intended->loop_mag, margin, 1e-9) << f0 << " margin " << margin;
      const startup::LoopPoint at_f0 = *startup::loop_at(d.band, stage, f0);
      EXPECT_NEAR(std::abs(at_f0.loop), margin, 1e-9);
      EXPECT_NEAR(std::arg(at_f0.loop), 0.0, 1e-9);
      if (margin > 1.0) {
        EXPECT_TRUE(intended->starts);
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 16);
}

// A passive two-port as the device, passive parts: the loop never reaches 1.
TEST(Modes, PassiveTwoPortsNeverStart) {
  startup_test::Random g(17);
  int modes = 0, compared = 0;
  for (const std::uint64_t seed : {1, 2, 3}) {
    const TestDevice d = startup_test::random_passive(seed, 14);
    for (int i = 0; i < 8; ++i) {
      const Stage stage{g.uniform(0, 30), g.uniform(0, 5),     g.uniform(5, 400),
                        g.uniform(0, 10), g.uniform(10, 5000), g.uniform(0.5, 300)};
      const BandScan scan = startup::scan_band(d.band, stage);
      for (const Mode& m : scan.modes) {
        EXPECT_LT(m.loop_mag, 1.0) << d.name;
        EXPECT_FALSE(m.starts);
        ++modes;
      }
      expect_same_modes(d, stage, "passive stage " + std::to_string(i), compared);
    }
  }
  EXPECT_GT(modes, 20);
}

// The near-through device hands the load to the input: with C2 = 0 the loop
// is the reflection of the parallel RLC (with the device's g beside it),
// whose phase-slope Q is 2 omega0 C Y0 / (Y0^2 - G^2) at omega0 = 1/sqrt(LC).
TEST(Modes, ParallelRlcHasItsClosedFormQ) {
  const double g_siemens = 1e-9;
  const TestDevice d = startup_test::near_through(40.0, 400.0, 9, g_siemens, 1e4);
  const struct {
    double l_nh, ct_pf, rl_ohm;
  } tanks[] = {{100, 25, 200}, {100, 25, 5000}, {47, 10, 1000}, {330, 22, 100000}, {22, 68, 60}};
  for (const auto& t : tanks) {
    const Stage stage{0, 0, t.l_nh, t.ct_pf, t.rl_ohm, 0};
    const BandScan scan = startup::scan_band(d.band, stage);
    const double f0 = 1.0 / (2.0 * reference::pi * std::sqrt(t.l_nh * 1e-9 * t.ct_pf * 1e-12)) / 1e6;
    const double y0 = 1.0 / 50.0, g = 1.0 / t.rl_ohm + g_siemens, c = t.ct_pf * 1e-12;
    const double q = 2.0 * (2.0 * reference::pi * f0 * 1e6) * c * y0 / (y0 * y0 - g * g);
    ASSERT_EQ(scan.modes.size(), 1u) << t.rl_ohm;
    const Mode& m = scan.modes[0];
    EXPECT_LE(std::abs(m.f_mhz - f0), 1e-6 * f0) << t.rl_ohm;
    EXPECT_LE(std::abs(m.loaded_q - q), 1e-4 * q) << t.rl_ohm << " Q " << m.loaded_q << " closed form " << q;
    EXPECT_LT(m.phase_slope_deg_per_mhz, 0.0);  // the reflection's angle falls through resonance
    EXPECT_NEAR(m.loop_mag, (y0 - g) / (y0 + g), 1e-6);
    EXPECT_FALSE(m.starts);
  }
}

// A whole turn of the angle between two records: a tank of loop Q about
// 9600 in the middle of [100, 101] MHz, whose angle is +-177.6 degrees at the
// records, so the two sampled angles differ by only 4.8 degrees; the rates
// at the ends say the angle fell all the way round.
TEST(Modes, AWholeTurnBetweenTwoRecords) {
  const double g_siemens = 1e-9;
  const TestDevice d = startup_test::near_through(100.0, 101.0, 2, g_siemens, 1e6);
  const double c_pf = 152000.0, f0 = 100.5;
  const double l_nh = 1.0 / (std::pow(2.0 * reference::pi * f0 * 1e6, 2) * c_pf * 1e-12) * 1e9;
  const Stage stage{0, 0, l_nh, c_pf, 1e4, 0};
  const std::optional<reference::Cx> low = reference::loop(d.records, startup_test::parts(stage), 100.0);
  const std::optional<reference::Cx> high = reference::loop(d.records, startup_test::parts(stage), 101.0);
  ASSERT_LT(std::abs(std::arg(*high / *low)), 5.0 * reference::pi / 180.0);
  const BandScan scan = startup::scan_band(d.band, stage);
  ASSERT_EQ(scan.modes.size(), 1u);
  EXPECT_NEAR(scan.modes[0].f_mhz, f0, 1e-6 * f0);
  const double y0 = 1.0 / 50.0, g = 1e-4 + g_siemens, c = c_pf * 1e-12;
  const double q = 2.0 * (2.0 * reference::pi * f0 * 1e6) * c * y0 / (y0 * y0 - g * g);
  EXPECT_LE(std::abs(scan.modes[0].loaded_q - q), 1e-4 * q) << scan.modes[0].loaded_q << " " << q;
}

// v1_noise.s2p cut to its records at 90 and 165 MHz: one record interval.
TestDevice one_interval() {
  const TestDevice full = startup_test::from_file("cli/tests/fixtures/v1_noise.s2p");
  return startup_test::from_samples("v1_noise 90-165", {full.band[1], full.band[2]});
}
// A high-Q stage on it whose loop angle swings back over 0 near 100.5 MHz:
// two modes inside the interval, 0.36 MHz apart at this C2. Below
// merging_c2_pf they merge and vanish (found with the reference).
const Stage swinging_stage{0.45091001773994943, 0.30524357567020877, 292.69563593904189,
                           8.1783881924279349,  37676.385029403718,  16.346041792267105};
constexpr double merging_c2_pf = 14.893018815810276;

TEST(Modes, TwoModesInsideOneRecordInterval) {
  const TestDevice d = one_interval();
  // The ends alone show no change of sign: the modes lie between them.
  const std::optional<reference::Cx> low =
      reference::loop(d.records, startup_test::parts(swinging_stage), 90.0);
  const std::optional<reference::Cx> high =
      reference::loop(d.records, startup_test::parts(swinging_stage), 165.0);
  ASSERT_GE(low->imag() * high->imag(), 0.0);
  const BandScan scan = startup::scan_band(d.band, swinging_stage);
  ASSERT_EQ(scan.modes.size(), 2u);
  EXPECT_LT(scan.modes[1].f_mhz - scan.modes[0].f_mhz, 0.5);
  EXPECT_TRUE(scan.modes[0].starts);
  int compared = 0;
  expect_same_modes(d, swinging_stage, "two modes", compared);
  EXPECT_EQ(compared, 2);
}

// Where the angle turns back just past 0 the two modes lie closer than a
// sampling step; just short of 0 it only touches: no mode.
TEST(Modes, AngleTurningBackNearZero) {
  const TestDevice d = one_interval();
  for (const double offset : {1e-2, 1e-3, 1e-4}) {
    Stage stage = swinging_stage;
    stage.c2_pf = merging_c2_pf * (1 + offset);
    const BandScan scan = startup::scan_band(d.band, stage);
    ASSERT_EQ(scan.modes.size(), 2u) << offset;
    int compared = 0;
    expect_same_modes(d, stage, "turning back " + std::to_string(offset), compared);
    // Signed slopes: the angle falls through 0, then rises back.
    EXPECT_LT(scan.modes[0].phase_slope_deg_per_mhz, 0.0);
    EXPECT_GT(scan.modes[1].phase_slope_deg_per_mhz, 0.0);
  }
  Stage short_of_zero = swinging_stage;
  short_of_zero.c2_pf = merging_c2_pf * (1 - 1e-3);
  EXPECT_TRUE(startup::scan_band(d.band, short_of_zero).modes.empty());
  EXPECT_TRUE(reference::modes(d.records, startup_test::parts(short_of_zero)).empty());
}

TEST(Modes, SamplesAndRanges) {
  const TestDevice d = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  const Stage stage = startup_test::design_at(d, 19, {10, 2, 0, 0, 1000, 0}, 1.5).stage;
  const BandScan scan = startup::scan_band(d.band, stage, 300.0);
  // Every record is a sample; samples increase; the angle turns little.
  std::size_t record = 0;
  for (std::size_t i = 0; i < scan.samples.size(); ++i) {
    if (record < d.band.size() && scan.samples[i].freq_mhz == d.band[record].freq_mhz) ++record;
    if (i > 0) {
      EXPECT_GT(scan.samples[i].freq_mhz, scan.samples[i - 1].freq_mhz);
      EXPECT_LE(std::abs(std::arg(scan.samples[i].loop / scan.samples[i - 1].loop)),
                startup::max_turn_degrees * reference::pi / 180.0 + 1e-12);
      EXPECT_LE(scan.samples[i].freq_mhz - scan.samples[i - 1].freq_mhz,
                startup::max_step_fraction * scan.samples[i - 1].freq_mhz * (1 + 1e-12));
    }
  }
  EXPECT_EQ(record, d.band.size());
  // A range finds the modes of the whole band inside it, at the same place.
  const BandScan part = startup::scan_range(d.band, stage, 250.0, 350.0, 300.0);
  ASSERT_EQ(part.modes.size(), 1u);
  EXPECT_TRUE(part.modes[0].intended);
  EXPECT_NEAR(part.modes[0].f_mhz, 300.0, 1e-9 * 300.0);
  EXPECT_EQ(part.samples.front().freq_mhz, 250.0);
  EXPECT_EQ(part.samples.back().freq_mhz, 350.0);
  EXPECT_TRUE(startup::scan_range(d.band, stage, 4000.0, 5000.0).samples.empty());
  // Spurious modes: the starting ones other than the intended.
  std::vector<Mode> modes(3);
  modes[0] = {100, 1.2, -1, 1, true, false};
  modes[1] = {200, 1.5, -1, 1, true, true};
  modes[2] = {300, 0.5, -1, 1, false, false};
  EXPECT_EQ(startup::spurious_mhz(modes), std::vector<double>{100});
  // A band of one record has no interval to look into: no mode.
  const std::vector<startup::DeviceSample> single{d.band[19]};
  const BandScan lone = startup::scan_band(single, stage, 300.0);
  EXPECT_TRUE(lone.modes.empty());
  EXPECT_EQ(lone.samples.size(), 1u);
}

// Inputs no design gives still end in a bounded scan: a record at 0 MHz,
// parts that are NaN, infinite, negative or 0, a device of zeros, a dense
// file.
TEST(Modes, DegenerateInputsStayBounded) {
  const TestDevice d = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  const std::vector<startup::DeviceSample> from_zero{
      {0.0, d.band[0].s}, {10.0, d.band[1].s}, {20, d.band[2].s}};
  const std::vector<startup::DeviceSample> zeros{{1.0, {}}, {2.0, {}}};
  std::vector<startup::DeviceSample> dense;
  for (int i = 0; i <= 5000; ++i) dense.push_back({1000.0 + i * 1e-4, d.band[100].s});
  const Stage usual{10, 2, 100, 0, 1000, 50};
  const struct {
    const char* name;
    startup::Band band;
    Stage stage;
  } cases[] = {
      {"record at 0 MHz", from_zero, usual},
      {"NaN L", d.band, {10, 2, NAN, 0, 1000, 50}},
      {"no RL", d.band, {10, 2, 100, 0, INFINITY, 50}},
      {"negative CT and C2", d.band, {10, 2, 100, -5, 1000, -50}},
      {"all parts 0", d.band, {0, 0, 0, 0, 0, 0}},
      {"a device of zeros", zeros, usual},
      {"5001 records 1e-4 MHz apart", dense, usual},
  };
  for (const auto& c : cases) {
    const BandScan scan = startup::scan_band(c.band, c.stage, 300.0);
    EXPECT_LT(scan.samples.size(), 3 * c.band.size() + 2000) << c.name;
    for (const Mode& m : scan.modes)
      EXPECT_TRUE(std::isfinite(m.f_mhz) && std::isfinite(m.loop_mag)) << c.name;
  }
  EXPECT_TRUE(startup::scan_band({}, usual, 300.0).samples.empty());
}

}  // namespace
