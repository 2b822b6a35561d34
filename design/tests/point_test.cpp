// A design point keeps exactly what the classic session prints.

#include "design/point.hpp"

#include <gtest/gtest.h>

namespace {

using arithmetic::Real;

Real r(float v) { return Real::of(v); }

design::PointInputs worked_example(float lmax, float ct, float rl) {
  return {{{r(0.6f), r(-120.0f)}, {r(0.05f), r(40.0f)}, {r(4.0f), r(100.0f)}, {r(0.5f), r(-30.0f)}},
          r(500.0f),
          r(lmax),
          r(ct),
          r(rl),
          r(10.0f),
          r(2.0f)};
}

TEST(DesignPoint, WorkedExampleOscillates) {
  const design::Point point = design::run_point(worked_example(300, 1, 1000));
  ASSERT_EQ(point.outcome, design::Outcome::oscillates);
  ASSERT_TRUE(point.k && point.s_prime && point.l_nh && point.gamma_load && point.c2 && point.gamma_input &&
              point.s22_prime);
  EXPECT_EQ(point.k->bits(), 0xBDDEB1D3u);
  EXPECT_EQ(*point.l_nh, 23);
  EXPECT_NEAR(point.c2->value(), 51.76135f, 1e-4f);
  EXPECT_NEAR(point.s22_prime->magnitude.value(), 1.083573f, 1e-6f);
  EXPECT_FALSE(point.fault);
}

TEST(DesignPoint, FaultsKeepWhatWasShownBefore) {
  // FREQ 0 with a search that does not end on the first pass divides by
  // XL = 0: the overall report is complete, the tuning shows nothing.
  design::PointInputs zero_freq = worked_example(300, 1, 1000);
  zero_freq.freq = r(0.0f);
  zero_freq.device.s12.magnitude = r(0.001f);
  const design::Point point = design::run_point(zero_freq);
  EXPECT_EQ(point.outcome, design::Outcome::error);
  ASSERT_TRUE(point.fault);
  EXPECT_EQ(point.fault->message, "REAL divide by zero");
  EXPECT_EQ(point.fault->code, 2100);
  EXPECT_TRUE(point.k && point.s_prime && point.overall);
  EXPECT_FALSE(point.l_nh || point.gamma_load || point.c2);

  // A phase beyond the sine's range faults in OVERALL_S: nothing is known.
  design::PointInputs far_phase = worked_example(300, 1, 1000);
  far_phase.device.s21.degrees = r(1e10f);
  const design::Point phase_fault = design::run_point(far_phase);
  ASSERT_TRUE(phase_fault.fault);
  EXPECT_EQ(phase_fault.fault->message, "SIN or COS argument range");
  EXPECT_EQ(phase_fault.fault->code, 2102);
  EXPECT_FALSE(phase_fault.overall || phase_fault.k || phase_fault.s_prime);
}

TEST(DesignPoint, DesignFailuresAreOutcomes) {
  const design::Point no_inductor = design::run_point(worked_example(300, 0, 50));
  EXPECT_EQ(no_inductor.outcome, design::Outcome::no_inductor);
  EXPECT_FALSE(no_inductor.l_nh || no_inductor.fault);
  EXPECT_TRUE(no_inductor.k && no_inductor.s_prime);
}

}  // namespace
