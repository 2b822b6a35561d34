// The exact design of one point: the analytic search against stepping
// through the trials, the crossing, the resonance and S22 PRIME.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "exact/exact.hpp"
#include "exact/tests/support.hpp"

namespace {

using exact::Complex;
using exact::Inputs;
using exact::Outcome;
using exact::Result;
using exact::SParams;
using exact_test::relative_error;
using exact_test::to_matrix;

// The classic rule, stepped: success at the first n with |Gamma_in(n)| >= M,
// giving up at the first n before that whose inductor in whole nH exceeds
// LMAX. The inductor is worked out here from the parallel reactances.
struct Stepped {
  Outcome outcome;
  int trial;
};
std::optional<Stepped> step_search(const Inputs& in, const SParams& s, int max_trials) {
  const double omega = 2.0 * nodal::pi * in.freq_mhz;
  for (int n = 1; n <= max_trials; ++n) {
    const Complex gamma_in = exact::input_reflection(s, exact::load_reflection(in.freq_mhz, in.rl_ohm, n));
    if (std::abs(gamma_in) >= in.margin) return Stepped{Outcome::oscillates, n};
    // The inductor L with 1/(omega L) - omega CT = 1/(omega n), in nH; in
    // this form CT = 0 gives n exactly.
    const double l = n / (1.0 + n * omega * omega * in.ct_pf * 1e-9);
    if (std::trunc(l) > in.lmax_nh) return Stepped{Outcome::no_inductor, n};
  }
  return std::nullopt;  // undecided within max_trials
}

// A dense scan of trial inductances below the crossing (or the last trial)
// for a stretch with |Gamma_in| >= 1 that holds no whole nH.
bool dense_scan_finds_stepped_over_stretch(const Inputs& in, const Result& r) {
  const SParams& s = r.overall;
  const double below = std::isnan(r.l_crossing_nh) ? r.trial_nh : r.l_crossing_nh;
  const int per_nh = 200;
  for (int i = 1; i < below * per_nh; ++i) {
    if (i % per_nh == 0) continue;
    const double l = static_cast<double>(i) / per_nh;
    if (std::abs(exact::input_reflection(s, exact::load_reflection(in.freq_mhz, in.rl_ohm, l))) >= 1.0)
      return true;
  }
  return false;
}

double gamma_in_mag_at(const Inputs& in, const Result& r, double l) {
  return std::abs(exact::input_reflection(r.overall, exact::load_reflection(in.freq_mhz, in.rl_ohm, l)));
}

TEST(ExactSearch, AgreesWithSteppingOnRandomPoints) {
  nodal::DeviceGenerator g(99);
  int decided = 0, oscillating = 0, stepped_over = 0;
  for (int i = 0; i < 400; ++i) {
    Inputs in = exact_test::random_inputs(g);
    if (i % 4 == 0) in.ct_pf = -g.uniform(0.1, 3.0);  // a negative CT: the inductor has a pole
    const Result r = exact::design(in);
    ASSERT_NE(r.outcome, Outcome::error) << i << ": " << r.error;
    const std::optional<Stepped> stepped = step_search(in, r.overall, 200000);
    if (!stepped) continue;
    ++decided;
    const bool stepped_success = stepped->outcome == Outcome::oscillates;
    const bool success = r.outcome == Outcome::oscillates || r.outcome == Outcome::cannot_resonate;
    EXPECT_EQ(success, stepped_success) << "point " << i;
    EXPECT_EQ(r.trial_nh, stepped->trial) << "point " << i;
    if (r.trial_nh <= 2000 && dense_scan_finds_stepped_over_stretch(in, r)) {
      EXPECT_TRUE(r.grid_stepped_over) << "point " << i;
      ++stepped_over;
    }
    if (!success) continue;
    ++oscillating;
    if (r.l_crossing_nh == 0.0) {
      // No crossing: |Gamma_in| >= 1 already with the output shorted.
      EXPECT_EQ(r.trial_nh, 1) << "point " << i;
      EXPECT_GE(gamma_in_mag_at(in, r, 0.0), 1.0) << "point " << i;
      continue;
    }
    // The crossing lies in (n - 1, n] and |Gamma_in| is 1 there.
    const double n = r.trial_nh;
    EXPECT_GT(r.l_crossing_nh, n - 1.0) << "point " << i;
    EXPECT_LE(r.l_crossing_nh, n) << "point " << i;
    EXPECT_NEAR(gamma_in_mag_at(in, r, r.l_crossing_nh), 1.0, 1e-9) << "point " << i;
    EXPECT_LT(gamma_in_mag_at(in, r, r.l_crossing_nh * (1.0 - 1e-7)), 1.0) << "point " << i;
    // ... also by the nodal reference, and what the result reports.
    const nodal::Matrix2 y = nodal::stage_y({to_matrix(in.device_ce), in.freq_mhz, in.re_ohm, in.c1_pf});
    const Complex gamma_ref =
        nodal::input_reflection(y, nodal::inductor_with_resistor(in.freq_mhz, r.l_crossing_nh, in.rl_ohm));
    EXPECT_NEAR(std::abs(gamma_ref), 1.0, 1e-9) << "point " << i;
    EXPECT_NEAR(std::abs(r.gamma_in), 1.0, 1e-9) << "point " << i;
    // The inductor with CT presents the crossing's trial inductance.
    const double omega = 2.0 * nodal::pi * in.freq_mhz * 1e6;
    const double net_susceptance = 1.0 / (omega * r.l_nh * 1e-9) - omega * in.ct_pf * 1e-12;
    EXPECT_LT(relative_error(1.0 / (omega * net_susceptance) * 1e9, r.l_crossing_nh), 1e-9) << "point " << i;
    EXPECT_EQ(r.above_lmax, r.l_nh > in.lmax_nh);
  }
  // The sample must exercise what it claims to.
  EXPECT_GT(decided, 300);
  EXPECT_GT(oscillating, 50);
  RecordProperty("stepped_over", stepped_over);
}

// With a margin M the same rule asks for |Gamma_in| >= M: the stepped trial,
// the crossing at M, and the resonated loop gain M at angle 0.
TEST(ExactSearch, MarginAgreesWithStepping) {
  for (const double margin : {1.2, 1.5, 2.0}) {
    nodal::DeviceGenerator g(606);
    int oscillating = 0, shorted = 0;
    for (int i = 0; i < 300; ++i) {
      Inputs in = exact_test::random_inputs(g);
      in.margin = margin;
      const Result r = exact::design(in);
      ASSERT_NE(r.outcome, Outcome::error) << i << ": " << r.error;
      const std::optional<Stepped> stepped = step_search(in, r.overall, 20000);
      if (!stepped) continue;
      const bool success = r.outcome == Outcome::oscillates || r.outcome == Outcome::cannot_resonate;
      EXPECT_EQ(success, stepped->outcome == Outcome::oscillates) << margin << " point " << i;
      EXPECT_EQ(r.trial_nh, stepped->trial) << margin << " point " << i;
      if (r.outcome != Outcome::oscillates) continue;
      ++oscillating;
      const exact::Built built = exact::with_parts(in, r, r.l_nh, r.c2_pf);
      if (r.l_crossing_nh == 0.0) {
        ++shorted;
        EXPECT_GE(gamma_in_mag_at(in, r, 0.0), margin) << margin << " point " << i;
        EXPECT_GE(std::abs(r.gamma_in), margin) << margin << " point " << i;
        continue;
      }
      EXPECT_GT(r.l_crossing_nh, r.trial_nh - 1.0) << margin << " point " << i;
      EXPECT_NEAR(gamma_in_mag_at(in, r, r.l_crossing_nh), margin, 1e-9) << margin << " point " << i;
      EXPECT_LT(gamma_in_mag_at(in, r, r.l_crossing_nh * (1.0 - 1e-7)), margin) << margin << " point " << i;
      ASSERT_TRUE(built.valid);
      EXPECT_NEAR(std::abs(built.loop_gain), margin, 1e-9) << margin << " point " << i;
      EXPECT_NEAR(std::arg(built.loop_gain), 0.0, 1e-9) << margin << " point " << i;
    }
    EXPECT_GT(oscillating, 30) << margin;
    RecordProperty("shorted_" + std::to_string(margin), shorted);
    // A stage whose shorted output already reaches M: L = 0, and the loop
    // with C2 is at least M at angle 0.
    Inputs in;
    for (int i = 0; i < 20000; ++i) {
      in = exact_test::random_inputs(g);
      in.rl_ohm = 0.0;
      const exact::Converted<SParams> s = exact::overall_s(in.device_ce, in.freq_mhz, in.re_ohm, in.c1_pf);
      if (std::abs(exact::input_reflection(s.value, -1.0)) >= margin &&
          std::arg(exact::input_reflection(s.value, -1.0)) > 0.0)
        break;
    }
    in.margin = margin;
    const Result r = exact::design(in);
    ASSERT_EQ(r.outcome, Outcome::oscillates) << margin;
    EXPECT_EQ(r.l_crossing_nh, 0.0);
    EXPECT_EQ(r.l_nh, 0.0);
    const Complex loop = r.gamma_in * exact::capacitor_reflection(in.freq_mhz, r.c2_pf);
    EXPECT_GE(std::abs(loop), margin);
    EXPECT_NEAR(std::arg(loop), 0.0, 1e-9);
  }
}

TEST(ExactSearch, ResonanceAndOutputReflection) {
  nodal::DeviceGenerator g(5);
  int resonated = 0, refused = 0;
  for (int i = 0; i < 400; ++i) {
    const Inputs in = exact_test::random_inputs(g);
    const Result r = exact::design(in);
    if (r.outcome == Outcome::cannot_resonate) {
      EXPECT_LT(std::arg(r.gamma_in), 0.0);
      EXPECT_TRUE(std::isnan(r.c2_pf));
      ++refused;
      continue;
    }
    if (r.outcome != Outcome::oscillates) continue;
    ++resonated;
    // GAMMAS: unit magnitude, Gamma_in GAMMAS real and positive.
    EXPECT_NEAR(std::abs(r.gamma_input), 1.0, 1e-15);
    const Complex loop = r.gamma_in * r.gamma_input;
    EXPECT_NEAR(loop.imag(), 0.0, 1e-12);
    EXPECT_GT(loop.real(), 0.0);
    // C2 has the reactance |ZS| at the frequency.
    const Complex zs = 50.0 * (1.0 + r.gamma_input) / (1.0 - r.gamma_input);
    EXPECT_LT(relative_error(r.c2_pf, 1.0 / (2.0 * nodal::pi * in.freq_mhz * 1e6 * std::abs(zs)) * 1e12),
              1e-9);
    EXPECT_LT(zs.imag(), 0.0);  // capacitive
    // S22 PRIME with the input terminated by C2, by the nodal reference.
    const nodal::Matrix2 y = nodal::stage_y({to_matrix(in.device_ce), in.freq_mhz, in.re_ohm, in.c1_pf});
    const double omega = 2.0 * nodal::pi * in.freq_mhz * 1e6;
    const Complex c2_siemens(0.0, omega * r.c2_pf * 1e-12);
    EXPECT_LT(relative_error(r.s22_prime, nodal::output_reflection(y, c2_siemens)), 1e-9) << "point " << i;
  }
  EXPECT_GT(resonated, 20);
  EXPECT_GT(refused, 5);
}

// Worked example of the manual: S11 = 0.6 at -120, S12 = 0.05 at 40,
// S21 = 4 at 100, S22 = 0.5 at -30, 500 MHz, RE = 10, C1 = 2, LMAX = 300,
// CT = 1, RL = 1000 or 50.
Inputs worked_example(double rl_ohm) {
  const auto phasor = [](double mag, double deg) { return std::polar(mag, deg * nodal::pi / 180.0); };
  Inputs in;
  in.device_ce = {phasor(0.6, -120.0), phasor(0.05, 40.0), phasor(4.0, 100.0), phasor(0.5, -30.0)};
  in.freq_mhz = 500.0;
  in.lmax_nh = 300.0;
  in.ct_pf = 1.0;
  in.rl_ohm = rl_ohm;
  in.re_ohm = 10.0;
  in.c1_pf = 2.0;
  return in;
}

TEST(ExactSearch, SpecialCases) {
  struct Case {
    std::string name;
    Inputs in;
    Outcome outcome;
    int trial;  // -1: not checked
  };
  Inputs shorted = worked_example(0.0);  // RL = 0: Gamma_in constant
  Inputs tiny_lmax = worked_example(1000.0);
  tiny_lmax.lmax_nh = 5.0;
  Inputs negative_lmax = worked_example(1000.0);
  negative_lmax.lmax_nh = -1.0;
  Inputs negative_ct = worked_example(50.0);
  negative_ct.lmax_nh = -1.0;
  negative_ct.ct_pf = -2e9 / std::pow(2.0 * nodal::pi * negative_ct.freq_mhz, 2);  // (2 pi f)^2 CT 1e-9 = -2
  const Case cases[] = {
      {"worked_example", worked_example(1000.0), Outcome::oscillates, -1},
      // |Gamma_in| tends to about 0.38 and the inductor never exceeds about
      // 101 nH: the search runs out of trials.
      {"bound", worked_example(50.0), Outcome::no_inductor, exact::last_trial_nh},
      {"shorted_output_never", shorted, Outcome::no_inductor, -1},
      {"tiny_lmax", tiny_lmax, Outcome::no_inductor, -1},
      {"negative_lmax_gives_up_at_once", negative_lmax, Outcome::no_inductor, 1},
      // CT resonates the trial inductance below 1 nH: every inductor is
      // negative, rising from -1 nH at the first trial towards -0.5 nH.
      {"negative_ct_beyond_resonance", negative_ct, Outcome::no_inductor, 2},
  };
  for (const Case& c : cases) {
    const Result r = exact::design(c.in);
    EXPECT_EQ(r.outcome, c.outcome) << c.name << " " << outcome::name(r.outcome) << " " << r.error;
    if (c.trial >= 0) {
      EXPECT_EQ(r.trial_nh, c.trial) << c.name;
    }
    const std::optional<Stepped> stepped = step_search(c.in, r.overall, 100000);
    if (stepped) {
      EXPECT_EQ(r.trial_nh, stepped->trial) << c.name;
    }
  }
}

// An output short that already gives |Gamma_in| >= 1: no crossing, the design
// is the limit L -> 0 and is reported at 0 nH.
TEST(ExactSearch, ShortedOutputAlreadyOscillating) {
  // Gamma_in with a short is (S11' + Det') / (1 + S22'): take the first
  // generated stage where it exceeds 1, with RL = 0.
  const auto shorted_gamma_in = [](const SParams& s) {
    return std::abs((s.s11 + (s.s11 * s.s22 - s.s12 * s.s21)) / (1.0 + s.s22));
  };
  nodal::DeviceGenerator g(77);
  Inputs in;
  for (int i = 0; i < 10000; ++i) {
    in = exact_test::random_inputs(g);
    if (shorted_gamma_in(exact::overall_s(in.device_ce, in.freq_mhz, in.re_ohm, in.c1_pf).value) >= 1.0)
      break;
  }
  in.rl_ohm = 0.0;
  const Result r = exact::design(in);
  ASSERT_GE(shorted_gamma_in(r.overall), 1.0);
  ASSERT_TRUE(r.outcome == Outcome::oscillates || r.outcome == Outcome::cannot_resonate)
      << outcome::name(r.outcome) << " " << r.error << " " << r.trial_nh;
  EXPECT_EQ(r.trial_nh, 1);
  EXPECT_EQ(r.l_crossing_nh, 0.0);
  EXPECT_EQ(r.l_nh, 0.0);
  EXPECT_EQ(r.gamma_load, Complex(-1.0));
  // A load that is a short at every trial keeps |Gamma_in| at that value.
  in.rl_ohm = 1000.0;
  in.freq_mhz = 0.0;  // and so does a zero frequency; C2 is then infinite
  const Result at_dc = exact::design(in);
  EXPECT_EQ(at_dc.outcome, Outcome::error);
  EXPECT_NE(at_dc.error.find("C2"), std::string::npos) << at_dc.error;
}

TEST(ExactSearch, GridSteppedOverANarrowStretch) {
  // The flag against a dense scan below the crossing, on generated points
  // with a small LMAX (so that the scans are short).
  nodal::DeviceGenerator g(1234);
  int flagged = 0;
  for (int i = 0; i < 6000; ++i) {
    Inputs in = exact_test::random_inputs(g);
    in.lmax_nh = 60.0;
    const Result r = exact::design(in);
    if (r.outcome == Outcome::error || r.trial_nh > 100) continue;
    EXPECT_EQ(r.grid_stepped_over, dense_scan_finds_stepped_over_stretch(in, r)) << "point " << i;
    if (r.grid_stepped_over) ++flagged;
  }
  EXPECT_GE(flagged, 3);
}

}  // namespace
