// The built stage at any frequency of the band against the nodal reference.

#include <gtest/gtest.h>

#include <cmath>

#include "startup/stage.hpp"
#include "startup/tests/support.hpp"

namespace {

using startup::Stage;
using startup_test::TestDevice;

std::vector<TestDevice> devices() {
  return {startup_test::from_file("examples/bjt-hybrid-pi.s2p"),
          startup_test::from_file("cli/tests/fixtures/v1_noise.s2p"),
          startup_test::from_file("cli/tests/fixtures/v2_75ohm_noise.s2p"),
          startup_test::from_file("cli/tests/fixtures/ma_mhz.s2p"),
          startup_test::random_transistor(3, 9),
          startup_test::random_passive(4, 12)};
}

Stage random_stage(startup_test::Random& g) {
  Stage s;
  s.re_ohm = g.uniform(0, 1) < 0.2 ? 0.0 : g.uniform(1, 50);
  s.c1_pf = g.uniform(0, 1) < 0.2 ? 0.0 : g.uniform(0.1, 5);
  s.l_nh = g.uniform(0, 1) < 0.1 ? 0.0 : g.uniform(1, 500);
  s.ct_pf = g.uniform(0, 1) < 0.3 ? 0.0 : g.uniform(0.5, 20);
  s.rl_ohm = g.uniform(0, 1) < 0.1 ? 0.0 : g.uniform(20, 5000);
  s.c2_pf = g.uniform(0, 1) < 0.1 ? 0.0 : g.uniform(0.5, 300);
  return s;
}

// Records, points between them (where interpolating S in magnitude and angle
// would differ) and points a hair from a record: the loop within 1e-9.
TEST(LoopAt, AgreesWithTheNodalReference) {
  startup_test::Random g(11);
  int compared = 0;
  for (const TestDevice& d : devices()) {
    for (int i = 0; i < 150; ++i) {
      const Stage stage = random_stage(g);
      const std::size_t k = static_cast<std::size_t>(g.uniform(0, static_cast<double>(d.band.size()) - 1e-9));
      const double at_record = d.band[k].freq_mhz;
      const double inside = k + 1 < d.band.size()
                                ? at_record + g.uniform(0.05, 0.95) * (d.band[k + 1].freq_mhz - at_record)
                                : at_record;
      for (const double f : {at_record, inside, at_record * (1 + 0.5e-9)}) {
        const std::optional<startup::LoopPoint> p = startup::loop_at(d.band, stage, f);
        const std::optional<reference::Cx> r =
            reference::loop(d.records, startup_test::parts(stage), f, true);
        if (!r) continue;  // beyond the last record
        ASSERT_TRUE(p.has_value()) << d.name << " " << f;
        EXPECT_LE(std::abs(p->loop - *r), 1e-9 * std::max(1.0, std::abs(*r)))
            << d.name << " f " << f << " L " << stage.l_nh << " CT " << stage.ct_pf << " C2 " << stage.c2_pf;
        EXPECT_EQ(p->loop, p->gamma_source * p->gamma_in);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 2000);
}

TEST(DeviceAt, RecordsLinesAndOutside) {
  std::vector<startup::DeviceSample> band{{100.0, {0.5, 0.1, 2.0, 0.3}},
                                          {200.0, {exact::Complex(0.0, 0.5), 0.1, 2.0, 0.3}}};
  // Half way: on the straight line in real and imaginary parts, not at 45 degrees.
  const exact::Complex mid = startup::device_at(band, 150.0)->s11;
  EXPECT_NEAR(mid.real(), 0.25, 1e-15);
  EXPECT_NEAR(mid.imag(), 0.25, 1e-15);
  // Within 1e-9 of a record, the record's own S.
  EXPECT_EQ(startup::device_at(band, 200.0 * (1 - 0.9e-9))->s11, band[1].s.s11);
  EXPECT_NE(startup::device_at(band, 200.0 * (1 - 2e-9))->s11, band[1].s.s11);
  EXPECT_EQ(startup::device_at(band, 100.0)->s11, band[0].s.s11);
  EXPECT_FALSE(startup::device_at(band, 99.999).has_value());
  EXPECT_FALSE(startup::device_at(band, 200.001).has_value());
  EXPECT_FALSE(startup::loop_at(band, Stage{}, 250.0).has_value());
  EXPECT_FALSE(startup::device_at({}, 100.0).has_value());
}

}  // namespace
