// The exact model's two-port chain against the nodal reference, its limits,
// and the first-order conversion beside it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "exact/exact.hpp"
#include "exact/tests/support.hpp"

namespace {

using exact::Complex;
using exact::HParams;
using exact::SParams;
using exact_test::relative_error;
using exact_test::to_matrix;
using exact_test::to_sparams;
using exact_test::worst_relative_error;

constexpr int device_count = 400;

TEST(ExactOverall, MatchesNodalReferenceOnRandomDevices) {
  nodal::DeviceGenerator g(20240516);
  for (int i = 0; i < device_count; ++i) {
    const exact::Inputs in = exact_test::random_inputs(g);
    const exact::Converted<SParams> s = exact::overall_s(in.device_ce, in.freq_mhz, in.re_ohm, in.c1_pf);
    ASSERT_FALSE(s.singular) << i;
    const nodal::Stage stage{to_matrix(in.device_ce), in.freq_mhz, in.re_ohm, in.c1_pf};
    const nodal::Matrix2 y_ref = nodal::stage_y(stage);
    const SParams ref = to_sparams(nodal::y_to_s(y_ref));
    EXPECT_LT(worst_relative_error(s.value, ref), 1e-9) << "device " << i;

    // Stability factors from their textbook definitions on the reference.
    const Complex det = ref.s11 * ref.s22 - ref.s12 * ref.s21;
    const double k_ref = (1.0 - std::norm(ref.s11) - std::norm(ref.s22) + std::norm(det)) /
                         (2.0 * std::abs(ref.s12) * std::abs(ref.s21));
    const double mu_ref = (1.0 - std::norm(ref.s11)) / (std::abs(ref.s22 - det * std::conj(ref.s11)) +
                                                        std::abs(ref.s12) * std::abs(ref.s21));
    const double mu_prime_ref = (1.0 - std::norm(ref.s22)) / (std::abs(ref.s11 - det * std::conj(ref.s22)) +
                                                              std::abs(ref.s12) * std::abs(ref.s21));
    EXPECT_LT(relative_error(exact::stability_k(s.value), k_ref), 1e-9) << "device " << i;
    EXPECT_LT(relative_error(exact::mu(s.value), mu_ref), 1e-9) << "device " << i;
    EXPECT_LT(relative_error(exact::mu_prime(s.value), mu_prime_ref), 1e-9) << "device " << i;
    EXPECT_LT(relative_error(exact::delta_mag(s.value), std::abs(det)), 1e-9) << "device " << i;

    // |Gamma_in| and S22 PRIME for a random load and source.
    const double l_nh = g.uniform(1.0, 200.0);
    const Complex gamma_in =
        exact::input_reflection(s.value, exact::load_reflection(in.freq_mhz, in.rl_ohm, l_nh));
    const Complex gamma_in_ref =
        nodal::input_reflection(y_ref, nodal::inductor_with_resistor(in.freq_mhz, l_nh, in.rl_ohm));
    EXPECT_LT(relative_error(gamma_in, gamma_in_ref), 1e-9) << "device " << i;
    const Complex source = std::polar(1.0, -g.uniform(0.0, nodal::pi));
    const Complex source_siemens = (1.0 - source) / (1.0 + source) / 50.0;
    EXPECT_LT(relative_error(exact::output_reflection(s.value, source),
                             nodal::output_reflection(y_ref, source_siemens)),
              1e-9)
        << "device " << i;
  }
}

// With RE = C1 = 0 the stage is the bare transistor in common-base
// connection; the bare conversion goes through h to S directly, the stage
// through Y, so the two paths check each other.
TEST(ExactOverall, WithoutReAndC1IsTheCommonBaseDevice) {
  nodal::DeviceGenerator g(7);
  for (int i = 0; i < device_count; ++i) {
    const SParams ce = to_sparams(g.device());
    const exact::Converted<SParams> stage = exact::overall_s(ce, g.uniform(100.0, 2000.0), 0.0, 0.0);
    const exact::Converted<SParams> cb = exact::common_base_exact(ce);
    ASSERT_FALSE(stage.singular || cb.singular);
    EXPECT_LT(worst_relative_error(stage.value, cb.value), 1e-12) << "device " << i;
  }
}

TEST(ExactConversions, RoundTripsReturnTheSameSet) {
  nodal::DeviceGenerator g(11);
  for (int i = 0; i < 100; ++i) {
    const SParams s = to_sparams(g.device());
    const HParams h = exact::s_to_h(s).value;
    EXPECT_LT(worst_relative_error(exact::h_to_s(h).value, s), 1e-13);
    EXPECT_LT(worst_relative_error(exact::y_to_s(exact::h_to_y(h).value).value, s), 1e-13);
  }
}

// h11e = 1, h12e = 0, h21e = 99, h22e = 0.01: the exact h11b is
// 1 / (100 + 0.01) where the first-order one is 1 / 100.
TEST(ExactConversions, CommonBaseOfARealTransistor) {
  const HParams e{1.0, 0.0, 99.0, 0.01};
  const HParams b = exact::common_base_h_exact(e).value;
  const HParams f = exact::common_base_h_first_order(e).value;
  EXPECT_NEAR(b.h11.real(), 1.0 / 100.01, 1e-16);
  EXPECT_NEAR(b.h12.real(), 0.01 / 100.01, 1e-16);
  EXPECT_NEAR(b.h21.real(), -(99.0 + 0.01) / 100.01, 1e-15);
  EXPECT_NEAR(b.h22.real(), 0.01 / 100.01, 1e-16);
  EXPECT_DOUBLE_EQ(f.h11.real(), 0.01);
  EXPECT_DOUBLE_EQ(f.h12.real(), 0.0001);
  EXPECT_DOUBLE_EQ(f.h21.real(), -0.99);
  EXPECT_DOUBLE_EQ(f.h22.real(), 0.0001);
}

// The first-order relations err by epsilon (relative, in h11b, h12b, h22b)
// and by delta (absolute, in h21b). A device family with both shrinking
// agrees to their order; one with epsilon = 0 but a sizeable delta does not.
struct FirstOrderErrors {
  double relative_11_12_22;  // worst relative error of h11b, h12b, h22b
  double relative_11_22;     // of h11b and h22b
  double absolute_12;        // error of h12b
  double absolute_21;        // error of h21b
};
FirstOrderErrors first_order_errors(const HParams& e) {
  const HParams x = exact::common_base_h_exact(e).value;
  const HParams f = exact::common_base_h_first_order(e).value;
  const double relative_11_22 = std::max(relative_error(f.h11, x.h11), relative_error(f.h22, x.h22));
  return {std::max(relative_11_22, relative_error(f.h12, x.h12)), relative_11_22, std::abs(f.h12 - x.h12),
          std::abs(f.h21 - x.h21)};
}
double epsilon_of(const HParams& e) { return std::abs(e.h12 - e.h11 * e.h22 / (1.0 + e.h21)); }
double delta_of(const HParams& e) { return std::abs(e.h11 * e.h22) / std::norm(1.0 + e.h21); }

TEST(FirstOrderConversion, AgreesToTheOrderOfTheLargerOfEpsilonAndDelta) {
  const HParams base{Complex(0.8, 0.3), Complex(0.02, 0.01), Complex(30.0, -12.0), Complex(0.05, 0.02)};
  for (double t = 1.0; t >= 1e-6; t /= 10.0) {
    // Scale h12e and h11e h22e together: epsilon and delta shrink with t.
    const HParams e{base.h11 * std::sqrt(t), base.h12 * t, base.h21, base.h22 * std::sqrt(t)};
    const double bound = std::max(epsilon_of(e), delta_of(e));
    const FirstOrderErrors errors = first_order_errors(e);
    SCOPED_TRACE("t = " + std::to_string(t));
    EXPECT_LE(errors.relative_11_12_22, 2.0 * bound);
    EXPECT_LE(errors.absolute_21, 2.0 * bound);
    EXPECT_GE(std::max(errors.relative_11_12_22, errors.absolute_21), 0.1 * bound);  // and not better
  }
}

TEST(FirstOrderConversion, EpsilonAloneSmallIsNotEnough) {
  // h12e chosen so that epsilon is 0, with h11e h22e of the size of 1 + h21e.
  HParams e{Complex(2.0, 1.0), 0.0, Complex(3.0, 1.0), Complex(1.5, -0.5)};
  e.h12 = e.h11 * e.h22 / (1.0 + e.h21);
  ASSERT_LT(epsilon_of(e), 1e-15);
  ASSERT_GT(delta_of(e), 0.1);
  const FirstOrderErrors errors = first_order_errors(e);
  EXPECT_LT(errors.relative_11_22, 1e-14);
  EXPECT_LT(errors.absolute_12, 1e-14);  // h12b is 0 to rounding in both
  EXPECT_GT(errors.absolute_21, 0.1);
  EXPECT_NEAR(errors.absolute_21, delta_of(e), 1e-12);  // epsilon = 0: the h21b error is exactly delta
}

TEST(FirstOrderConversion, EpsilonAndDeltaFromSParameters) {
  nodal::DeviceGenerator g(3);
  const SParams s = to_sparams(g.device());
  const HParams e = exact::s_to_h(s).value;
  EXPECT_DOUBLE_EQ(exact::cb_epsilon(s), epsilon_of(e));
  EXPECT_DOUBLE_EQ(exact::cb_delta(s), delta_of(e));
  // The S-level first-order conversion is the h-level one.
  const SParams f = exact::common_base_first_order(s).value;
  EXPECT_LT(worst_relative_error(f, exact::h_to_s(exact::common_base_h_first_order(e).value).value), 1e-15);
}

TEST(ExactConversions, SingularConversionsAreReportedNotThrown) {
  struct Case {
    const char* name;
    SParams s;
    const char* failure_start;
  };
  // S11 = 1 with S12 S21 = 0: no h-parameters.
  const Case cases[] = {
      {"no_h", {1.0, 0.0, 0.5, 0.3}, "S to h"},
  };
  for (const Case& c : cases) {
    const exact::Converted<SParams> s = exact::overall_s(c.s, 500.0, 10.0, 1.0);
    EXPECT_TRUE(s.singular) << c.name;
    EXPECT_EQ(std::string(s.failure).rfind(c.failure_start, 0), 0u) << c.name << ": " << s.failure;
    exact::Inputs in;
    in.device_ce = c.s;
    in.freq_mhz = 500.0;
    const exact::Result r = exact::design(in);
    EXPECT_EQ(r.outcome, exact::Outcome::error) << c.name;
    EXPECT_FALSE(r.error.empty()) << c.name;
  }
  // The exact denominator zero: (1 + h21e)(1 - h12e) = (-1)(0.5) = -h11e h22e.
  const HParams singular{1.0, 0.5, -2.0, 0.5};
  EXPECT_TRUE(exact::common_base_h_exact(singular).singular);
  EXPECT_FALSE(exact::common_base_h_first_order(singular).singular);
}

}  // namespace
