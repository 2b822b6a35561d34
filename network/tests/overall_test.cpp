// OVERALL_S and KFACTOR: the exact element values rE and B1, the ideal cases
// of K, the worked example pinned to its bits (checked against an
// independent float model and a double model) and a random cross-check of
// the physics against the double model.

#include "network/overall.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "arithmetic/run_time_error.hpp"
#include "network/tests/double_reference.hpp"
#include "network/tests/float_reference.hpp"
#include "network/tests/network_test_support.hpp"

namespace {

using network::Complex;
using network::Real;
using network::SParams;
using network::TypedSParams;
namespace ref = network_reference;

using network_test::c;
using network_test::fault_code;
using network_test::r;
std::uint32_t bits_of(Real v) { return v.bits(); }

ref::C to_double(Complex z) { return {z.re.value(), z.im.value()}; }
std::array<Complex, 4> parts(const SParams& s) { return {s.s11, s.s12, s.s21, s.s22}; }

TypedSParams typed(const std::array<std::array<float, 2>, 4>& v) {
  return {
      {r(v[0][0]), r(v[0][1])}, {r(v[1][0]), r(v[1][1])}, {r(v[2][0]), r(v[2][1])}, {r(v[3][0]), r(v[3][1])}};
}
ref::TwoPort reference_phasors(const std::array<std::array<float, 2>, 4>& v) {
  return {ref::phasor(v[0][0], v[0][1]), ref::phasor(v[1][0], v[1][1]), ref::phasor(v[2][0], v[2][1]),
          ref::phasor(v[3][0], v[3][1])};
}

// With all typed magnitudes zero the chain is exact up to the embedding:
// h = (1, 0, 0, 1), y = (1, -1, 0, 1) before C1, so RE and B1 show through.
TEST(OverallS, ElementValuesOfAZeroTransistor) {
  const TypedSParams zero = typed({{{0, 0}, {0, 0}, {0, 0}, {0, 0}}});
  struct Case {
    float re_ohms;
    Complex s11, s12;
  };
  // RE = 0: y = (1, -1, 0, 1), DY = 4, S12' = 0.5. RE = 50: rE = 1 exactly,
  // h11' = 2, y = (0.5, -0.5, 0, 1), DY = 3 and S11' = S12' = 1/3.
  const Case cases[] = {{0.0f, c(0, 0), c(0.5f, 0)}, {50.0f, c(1.0f / 3.0f, 0), c(1.0f / 3.0f, 0)}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "RE = " << t.re_ohms);
    const SParams s = network::OVERALL_S(zero, r(500), r(t.re_ohms), r(0));
    const std::array<Complex, 4> got = parts(s), want = {t.s11, t.s12, c(0, 0), c(0, 0)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i].re, want[i].re) << "parameter " << i;
      EXPECT_EQ(got[i].im, want[i].im) << "parameter " << i;
    }
  }
}

TEST(OverallS, SusceptanceOfC1) {
  const TypedSParams zero = typed({{{0, 0}, {0, 0}, {0, 0}, {0, 0}}});
  struct Case {
    float freq, c1;
    std::uint32_t b1_bits;
  };
  const Case cases[] = {
      {500.0f, 2.0f, 0x3EA0D97Bu},  // 0.31415924, just below pi / 10
      // Here any other grouping of (2 PI) FREQ C1 5e-05 rounds differently.
      {2400.0f, 2.2f, 0x3FD45245u},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "FREQ " << t.freq << " C1 " << t.c1);
    // The chain before C1 gives y = (1, -1, 0, 1) exactly; C1 adds jB1.
    auto with_b1 = [](Real b1) {
      return network::Y_TO_S({{r(1), b1}, {r(-1), -b1}, {r(0), -b1}, {r(1), b1}});
    };
    const Real b1 = Real::of_bits(t.b1_bits);
    const SParams got = network::OVERALL_S(zero, r(t.freq), r(0), r(t.c1));
    const std::array<Complex, 4> g = parts(got), w = parts(with_b1(b1));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(g[i].re, w[i].re) << "parameter " << i;
      EXPECT_EQ(g[i].im, w[i].im) << "parameter " << i;
    }
    // The comparison sees the last bit of B1.
    EXPECT_NE(bits_of(parts(with_b1(Real::of_bits(t.b1_bits + 1)))[0].im), bits_of(g[0].im));
  }
  EXPECT_EQ(Real::of_bits(0x3EA0D97Bu).value(), 0.31415924f);
}

TEST(OverallS, NoElementsGiveTheBareCommonBaseStage) {
  const TypedSParams t = typed({{{0.6f, -120}, {0.05f, 40}, {4.0f, 100}, {0.5f, -30}}});
  const SParams bare = network::Y_TO_S(network::H_TO_Y(network::CE_TO_CB(network::S_TO_H(
      {network::PHASOR(t.s11.magnitude, t.s11.degrees), network::PHASOR(t.s12.magnitude, t.s12.degrees),
       network::PHASOR(t.s21.magnitude, t.s21.degrees), network::PHASOR(t.s22.magnitude, t.s22.degrees)}))));
  const std::array<Complex, 4> want = parts(bare), got = parts(network::OVERALL_S(t, r(500), r(0), r(0)));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bits_of(got[i].re), bits_of(want[i].re)) << "parameter " << i;
    EXPECT_EQ(bits_of(got[i].im), bits_of(want[i].im)) << "parameter " << i;
  }
}

TEST(OverallS, ZeroDivisorsAndOverflowEndTheChain) {
  // RE cancels the real part of h11b while its imaginary part is zero. For
  // the zero transistor h11b = (1, 0), so RE = -50.
  const TypedSParams zero = typed({{{0, 0}, {0, 0}, {0, 0}, {0, 0}}});
  EXPECT_EQ(fault_code([&] { network::OVERALL_S(zero, r(500), r(-50), r(2)); }), 2100);
  // S11 = 1 with no transmission: D = 0 in S_TO_H.
  EXPECT_EQ(fault_code([&] {
              network::OVERALL_S(typed({{{1, 0}, {0, 0}, {0, 0}, {0.5f, 10}}}), r(500), r(10), r(2));
            }),
            2100);
  // An absurd C1 overflows B1.
  EXPECT_EQ(fault_code([&] { network::OVERALL_S(zero, r(1e30f), r(10), r(1e30f)); }), 2101);
}

TEST(KFactor, IdealCasesAreExactlyOne) {
  struct Case {
    const char* what;
    SParams s;
  };
  const Case cases[] = {
      {"through connection", {c(0, 0), c(1, 0), c(1, 0), c(0, 0)}},
      {"all four 0.5", {c(0.5f, 0), c(0.5f, 0), c(0.5f, 0), c(0.5f, 0)}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(bits_of(network::KFACTOR(t.s.s11, t.s.s12, t.s.s21, t.s.s22)), bits_of(r(1.0f)));
  }
}

TEST(KFactor, NoTransmissionIsTheDivideByZeroFault) {
  struct Case {
    const char* what;
    SParams s;
  };
  // The magnitudes of 1e-20 are fine on their own; their product underflows.
  const Case cases[] = {
      {"S12 = 0", {c(0.3f, 0.1f), c(0, 0), c(2, -1), c(0.4f, 0)}},
      {"S21 = 0", {c(0.3f, 0.1f), c(0.05f, 0.01f), c(0, 0), c(0.4f, 0)}},
      {"S12 S21 below the range", {c(0.3f, 0.1f), c(1e-20f, 0), c(0, 1e-20f), c(0.4f, 0)}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(fault_code([&] { network::KFACTOR(t.s.s11, t.s.s12, t.s.s21, t.s.s22); }), 2100);
  }
}

TEST(OverallS, WorkedExampleBits) {
  const std::array<std::array<float, 2>, 4> inputs = {{{0.6f, -120}, {0.05f, 40}, {4.0f, 100}, {0.5f, -30}}};
  const float freq = 500, re_ohms = 10, c1 = 2;

  const SParams s = network::OVERALL_S(typed(inputs), r(freq), r(re_ohms), r(c1));
  const Real k = network::KFACTOR(s.s11, s.s12, s.s21, s.s22);
  const std::array<Complex, 4> got = parts(s);

  struct Expected {
    std::uint32_t re, im, magnitude, degrees;  // bits
    double approx_magnitude, approx_degrees;   // as the report rounds them
  };
  const Expected expected[4] = {
      {0xBEB58F34u, 0x3E1635BDu, 0x3EC47AFFu, 0x431D86DCu, 0.3838, 157.53},
      {0x3DA7610Cu, 0x3E5350ABu, 0x3E6348B4u, 0x4288C9ECu, 0.2220, 68.39},
      {0x3FA1BBA0u, 0xBF2F82F3u, 0x3FB801D1u, 0xC1E3DF7Au, 1.4376, -28.48},
      {0x3F7D53BCu, 0xBEF6115Bu, 0x3F8CCFD8u, 0xC1CF3C86u, 1.1001, -25.90},
  };
  const std::uint32_t expected_k = 0xBDDEB1D3u;  // -0.10873761

  const float_model::Set model = float_model::overall_s(inputs, freq, re_ohms, c1);
  const ref::TwoPort exact = ref::overall_s(reference_phasors(inputs), freq, re_ohms, c1);
  const std::array<ref::C, 4> exact_parts = {exact.p11, exact.p12, exact.p21, exact.p22};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "parameter " << i);
    const network::Polar p = network::POLAR(got[i]);
    const std::array<float, 2> model_polar = float_model::polar(model[i]);
    EXPECT_EQ(bits_of(got[i].re), std::bit_cast<std::uint32_t>(model[i].re));
    EXPECT_EQ(bits_of(got[i].im), std::bit_cast<std::uint32_t>(model[i].im));
    EXPECT_EQ(bits_of(p.magnitude), std::bit_cast<std::uint32_t>(model_polar[0]));
    EXPECT_EQ(bits_of(p.degrees), std::bit_cast<std::uint32_t>(model_polar[1]));
    EXPECT_LE(std::abs(to_double(got[i]) - exact_parts[i]), 1e-5 * std::abs(exact_parts[i]));
    EXPECT_NEAR(p.magnitude.value(), expected[i].approx_magnitude, 5e-5);
    EXPECT_NEAR(p.degrees.value(), expected[i].approx_degrees, 5e-3);
    EXPECT_EQ(bits_of(got[i].re), expected[i].re);
    EXPECT_EQ(bits_of(got[i].im), expected[i].im);
    EXPECT_EQ(bits_of(p.magnitude), expected[i].magnitude);
    EXPECT_EQ(bits_of(p.degrees), expected[i].degrees);
  }
  EXPECT_EQ(bits_of(k), std::bit_cast<std::uint32_t>(float_model::kfactor(model)));
  EXPECT_NEAR(k.value(), ref::k_factor(exact), 1e-5 * std::abs(ref::k_factor(exact)));
  EXPECT_NEAR(k.value(), -0.1087, 5e-5);
  EXPECT_EQ(bits_of(k), expected_k);
}

float uniform(std::mt19937& bits, float low, float high) {
  return low + (high - low) * static_cast<float>(bits() >> 8) * 0x1p-24f;
}

// A realistic non-reciprocal transistor at random phases, and element values.
struct Design {
  std::array<std::array<float, 2>, 4> typed;  // magnitude, degrees
  float freq, re_ohms, c1;
};
Design random_design(std::mt19937& bits) {
  Design d;
  const float low[4] = {0.1f, 0.01f, 1.0f, 0.1f}, high[4] = {0.95f, 0.2f, 10.0f, 0.95f};
  for (int i = 0; i < 4; ++i) d.typed[i] = {uniform(bits, low[i], high[i]), uniform(bits, -180.0f, 180.0f)};
  d.freq = uniform(bits, 10.0f, 2000.0f);
  d.re_ohms = uniform(bits, 0.0f, 100.0f);
  d.c1 = uniform(bits, 0.0f, 10.0f);
  return d;
}

TEST(OverallS, MatchesTheFloatModelBitForBit) {
  std::mt19937 bits(5551212);
  for (int trial = 0; trial < 3000; ++trial) {
    const Design d = random_design(bits);
    const SParams s = network::OVERALL_S(typed(d.typed), r(d.freq), r(d.re_ohms), r(d.c1));
    const float_model::Set model = float_model::overall_s(d.typed, d.freq, d.re_ohms, d.c1);
    const std::array<Complex, 4> got = parts(s);
    for (int i = 0; i < 4; ++i) {
      const network::Polar p = network::POLAR(got[i]);
      const std::array<float, 2> model_polar = float_model::polar(model[i]);
      ASSERT_EQ(bits_of(got[i].re), std::bit_cast<std::uint32_t>(model[i].re))
          << "trial " << trial << " part " << i;
      ASSERT_EQ(bits_of(got[i].im), std::bit_cast<std::uint32_t>(model[i].im))
          << "trial " << trial << " part " << i;
      ASSERT_EQ(bits_of(p.magnitude), std::bit_cast<std::uint32_t>(model_polar[0])) << "trial " << trial;
      ASSERT_EQ(bits_of(p.degrees), std::bit_cast<std::uint32_t>(model_polar[1])) << "trial " << trial;
    }
    ASSERT_EQ(bits_of(network::KFACTOR(s.s11, s.s12, s.s21, s.s22)),
              std::bit_cast<std::uint32_t>(float_model::kfactor(model)))
        << "trial " << trial;
  }
}

// How much a sum amplifies the rounding errors of its terms.
double cancellation(double terms, ref::C sum) { return terms / std::abs(sum); }

// Single precision keeps about 6e-8 relative per operation, but a sum that
// nearly cancels hands the absolute error of its terms on to a small result,
// and random phases do line terms up. The chain has four such divisors: D of
// S_TO_H, A = 1 + h21e, h11' = h11b + rE and DY. kappa adds their
// cancellation factors (each at least 1, so kappa is at least 4). Each result
// is then held to a fixed number of ulps of its own scale times kappa: the
// scale is its magnitude, except that S11', S22' and K are differences
// themselves and are measured against the size of the terms they subtract.
TEST(OverallS, AgreesWithTheDoubleModelOnRandomTransistors) {
  constexpr double ulp = 0x1p-24;
  constexpr double allowed_ulps = 32;  // the worst of these 3000 cases needs 12 (S') and 7 (K)
  std::mt19937 bits(19870412);
  double worst_s = 0, worst_k = 0;
  int worst_s_trial = -1, worst_k_trial = -1;
  for (int trial = 0; trial < 3000; ++trial) {
    const Design d = random_design(bits);
    const auto& in = d.typed;
    const float freq = d.freq, re_ohms = d.re_ohms, c1 = d.c1;

    const SParams s = network::OVERALL_S(typed(in), r(freq), r(re_ohms), r(c1));
    const Real k = network::KFACTOR(s.s11, s.s12, s.s21, s.s22);

    const ref::TwoPort ce = reference_phasors(in);
    const ref::TwoPort h_ce = ref::s_to_h(ce), h_cb = ref::ce_to_cb(h_ce);
    const ref::TwoPort y = ref::embedded_y(ce, freq, re_ohms, c1);
    const ref::TwoPort e = ref::y_to_s(y);
    const ref::C dy = (1.0 + y.p11) * (1.0 + y.p22) - y.p12 * y.p21;
    const double kappa = cancellation(std::abs((1.0 + ce.p22) * (1.0 - ce.p11)) + std::abs(ce.p21 * ce.p12),
                                      (1.0 + ce.p22) * (1.0 - ce.p11) + ce.p21 * ce.p12) +
                         cancellation(1.0 + std::abs(h_ce.p21), 1.0 + h_ce.p21) +
                         cancellation(std::abs(h_cb.p11) + re_ohms / 50.0, h_cb.p11 + re_ohms / 50.0) +
                         cancellation(std::abs((1.0 + y.p11) * (1.0 + y.p22)) + std::abs(y.p12 * y.p21), dy);

    const std::array<ref::C, 4> want = {e.p11, e.p12, e.p21, e.p22};
    const std::array<double, 4> scale = {
        (std::abs((1.0 - y.p11) * (1.0 + y.p22)) + std::abs(y.p12 * y.p21)) / std::abs(dy), std::abs(e.p12),
        std::abs(e.p21), (std::abs((1.0 + y.p11) * (1.0 - y.p22)) + std::abs(y.p12 * y.p21)) / std::abs(dy)};
    const std::array<Complex, 4> got = parts(s);
    for (int i = 0; i < 4; ++i) {
      const double ulps = std::abs(to_double(got[i]) - want[i]) / (ulp * scale[i] * kappa);
      if (ulps > worst_s) worst_s = ulps, worst_s_trial = trial;
    }

    const ref::C delta = e.p11 * e.p22 - e.p12 * e.p21;
    const double k_scale = (1.0 + std::norm(e.p11) + std::norm(e.p22) + std::norm(delta)) /
                           (2.0 * std::abs(e.p12) * std::abs(e.p21));
    const double k_ulps = std::abs(k.value() - ref::k_factor(e)) / (ulp * k_scale * kappa);
    if (k_ulps > worst_k) worst_k = k_ulps, worst_k_trial = trial;
  }
  EXPECT_LE(worst_s, allowed_ulps) << "trial " << worst_s_trial;
  EXPECT_LE(worst_k, allowed_ulps) << "trial " << worst_k_trial;
}

}  // namespace
