// The conversions between S-, h- and Y-parameters and the common-emitter to
// common-base relations: exact special cases, each stage against the
// double-precision formulas on non-reciprocal sets (a swapped index passes on
// a reciprocal network), faults at the zero divisors and the round trip.

#include "network/two_port.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>

#include "arithmetic/run_time_error.hpp"
#include "network/tests/double_reference.hpp"
#include "network/tests/float_reference.hpp"
#include "network/tests/network_test_support.hpp"

namespace {

using network::Complex;
using network::HParams;
using network::Real;
using network::SParams;
using network::YParams;
namespace ref = network_reference;

using network_test::c;
using network_test::fault_code;
using network_test::r;

ref::C to_double(Complex z) { return {z.re.value(), z.im.value()}; }

// The four parameters of any set, in the order 11, 12, 21, 22.
std::array<Complex, 4> parts(const HParams& h) { return {h.h11, h.h12, h.h21, h.h22}; }
std::array<Complex, 4> parts(const YParams& y) { return {y.y11, y.y12, y.y21, y.y22}; }
std::array<Complex, 4> parts(const SParams& s) { return {s.s11, s.s12, s.s21, s.s22}; }

ref::TwoPort to_reference(const std::array<Complex, 4>& p) {
  return {to_double(p[0]), to_double(p[1]), to_double(p[2]), to_double(p[3])};
}
std::array<ref::C, 4> parts(const ref::TwoPort& p) { return {p.p11, p.p12, p.p21, p.p22}; }

void expect_same_bits(const std::array<Complex, 4>& actual, const std::array<Complex, 4>& expected) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "parameter " << (i < 2 ? "1" : "2") << (i % 2 == 0 ? "1" : "2"));
    // == would let -0 stand for +0; both are zero in the model, so compare values.
    EXPECT_EQ(actual[i].re, expected[i].re);
    EXPECT_EQ(actual[i].im, expected[i].im);
  }
}

// Each parameter within `relative` of the reference, measured against the
// parameter's own magnitude.
void expect_close(const std::array<Complex, 4>& actual, const ref::TwoPort& expected, double relative) {
  const std::array<ref::C, 4> e = parts(expected);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "parameter " << (i < 2 ? "1" : "2") << (i % 2 == 0 ? "1" : "2"));
    EXPECT_LE(std::abs(to_double(actual[i]) - e[i]), relative * std::abs(e[i]))
        << "got " << to_double(actual[i]) << ", want " << e[i];
  }
}

// Non-reciprocal sets: S12 and S21 differ in magnitude and phase.
const SParams non_reciprocal_s[] = {
    {network::PHASOR(r(0.6f), r(-120.0f)), network::PHASOR(r(0.05f), r(40.0f)),
     network::PHASOR(r(4.0f), r(100.0f)), network::PHASOR(r(0.5f), r(-30.0f))},
    {c(0.3f, -0.7f), c(0.08f, 0.02f), c(-2.5f, 1.25f), c(0.45f, 0.15f)},
    {c(-0.81f, 0.11f), c(-0.013f, -0.17f), c(0.9f, -6.3f), c(0.2f, -0.74f)},
};

TEST(TwoPort, ThroughTransmissionIsExact) {
  // All zero: D = 1 and h = (1, 0, 0, 1).
  expect_same_bits(parts(network::S_TO_H({c(0, 0), c(0, 0), c(0, 0), c(0, 0)})),
                   {c(1, 0), c(0, 0), c(0, 0), c(1, 0)});

  // Only S21: h21 = -2 S21 exactly, and the set survives H_TO_Y and Y_TO_S
  // unchanged (doublings, and quotients by (1, 0) and (4, 0), are exact).
  for (const Complex s21 : {c(4.0f, 0.0f), c(-1.2345678f, 3.2109876f), c(0.1f, -7.77f)}) {
    SCOPED_TRACE(testing::Message() << "S21 = " << to_double(s21));
    const Complex minus_two_s21{-(s21.re * network::TWO), -(s21.im * network::TWO)};
    const HParams h = network::S_TO_H({c(0, 0), c(0, 0), s21, c(0, 0)});
    expect_same_bits(parts(h), {c(1, 0), c(0, 0), minus_two_s21, c(1, 0)});
    const YParams y = network::H_TO_Y(h);
    expect_same_bits(parts(y), {c(1, 0), c(0, 0), minus_two_s21, c(1, 0)});
    expect_same_bits(parts(network::Y_TO_S(y)), {c(0, 0), c(0, 0), s21, c(0, 0)});
  }
}

TEST(TwoPort, EachStageMatchesTheDoubleFormulas) {
  // Single stages on well-conditioned sets: a few float roundings apart.
  constexpr double tolerance = 2e-6;
  for (const SParams& s : non_reciprocal_s) {
    SCOPED_TRACE(testing::Message() << "S11 = " << to_double(s.s11));
    const HParams h = network::S_TO_H(s);
    expect_close(parts(h), ref::s_to_h(to_reference(parts(s))), tolerance);
    const HParams b = network::CE_TO_CB(h);
    expect_close(parts(b), ref::ce_to_cb(to_reference(parts(h))), tolerance);
    const YParams y = network::H_TO_Y(b);
    expect_close(parts(y), ref::h_to_y(to_reference(parts(b))), tolerance);
    expect_close(parts(network::Y_TO_S(y)), ref::y_to_s(to_reference(parts(y))), tolerance);
  }
}

TEST(TwoPort, CommonBaseUsesTheFirstOrderRelations) {
  // The exact transformation would give h11b = 0.0099990; the first-order
  // relations give 0.01 (1 / 100 and the products round a few times).
  const HParams b = network::CE_TO_CB({c(1, 0), c(0, 0), c(99, 0), c(0.01f, 0)});
  struct Expected {
    Complex actual;
    double value;
  };
  const Expected expected[] = {{b.h11, 0.01}, {b.h12, 0.0001}, {b.h21, -0.99}, {b.h22, 0.0001}};
  for (const Expected& e : expected) {
    EXPECT_NEAR(e.actual.re.value(), e.value, 4 * 0x1p-24 * std::abs(e.value));
    EXPECT_EQ(e.actual.im.value(), 0.0f);
  }
}

TEST(TwoPort, ZeroDivisorsAreTheDivideByZeroFault) {
  const Complex zero = c(0, 0);
  struct Case {
    const char* what;
    std::function<void()> computation;
  };
  const Case cases[] = {
      {"S_TO_H with S11 = 1 and S12 S21 = 0",
       [&] {
         network::S_TO_H({c(1, 0), zero, c(3, 1), c(0.5f, 0.5f)});
       }},
      {"CE_TO_CB with h21e = -1",
       [&] {
         network::CE_TO_CB({c(1, 0), c(0.001f, 0), c(-1, 0), c(0.01f, 0)});
       }},
      {"H_TO_Y with h11 = 0",
       [&] {
         network::H_TO_Y({zero, c(0.1f, 0), c(-0.9f, 0.1f), c(0.01f, 0)});
       }},
      {"Y_TO_S with y11 = y22 = -1",
       [&] {
         network::Y_TO_S({c(-1, 0), zero, c(2, 2), c(-1, 0)});
       }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(fault_code(t.computation), 2100);
  }
}

// A uniform float in [low, high) from 24 random bits, the same on every
// standard library.
float uniform(std::mt19937& bits, float low, float high) {
  return low + (high - low) * static_cast<float>(bits() >> 8) * 0x1p-24f;
}

float_model::Set to_model(const std::array<Complex, 4>& p) {
  float_model::Set m;
  for (int i = 0; i < 4; ++i) m[i] = {p[i].re.value(), p[i].im.value()};
  return m;
}

void expect_model_bits(const std::array<Complex, 4>& actual, const float_model::Set& model, const char* stage,
                       int trial) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(actual[i].re.bits(), std::bit_cast<std::uint32_t>(model[i].re))
        << stage << " trial " << trial << " part " << i;
    EXPECT_EQ(actual[i].im.bits(), std::bit_cast<std::uint32_t>(model[i].im))
        << stage << " trial " << trial << " part " << i;
  }
}

// Every stage, fed the same values, gives the bits of the float model that
// follows the formulas operation by operation.
TEST(TwoPort, EachStageMatchesTheFloatModelBitForBit) {
  std::mt19937 bits(31337);
  for (int trial = 0; trial < 2000 && !testing::Test::HasFailure(); ++trial) {
    auto draw = [&](float low, float high) {
      return network::PHASOR(r(uniform(bits, low, high)), r(uniform(bits, -180.0f, 180.0f)));
    };
    const SParams s{draw(0.1f, 0.95f), draw(0.01f, 0.2f), draw(1.0f, 10.0f), draw(0.1f, 0.95f)};
    const HParams h = network::S_TO_H(s);
    expect_model_bits(parts(h), float_model::s_to_h(to_model(parts(s))), "S_TO_H", trial);
    HParams b = network::CE_TO_CB(h);
    expect_model_bits(parts(b), float_model::ce_to_cb(to_model(parts(h))), "CE_TO_CB", trial);
    b.h11.re = b.h11.re + r(uniform(bits, 0.0f, 2.0f));  // as RE would
    const YParams y = network::H_TO_Y(b);
    expect_model_bits(parts(y), float_model::h_to_y(to_model(parts(b))), "H_TO_Y", trial);
    expect_model_bits(parts(network::Y_TO_S(y)), float_model::y_to_s(to_model(parts(y))), "Y_TO_S", trial);
  }
}

double cancellation(double terms, ref::C sum) { return terms / std::abs(sum); }

// Y_TO_S(H_TO_Y(S_TO_H(s))) is s again up to rounding. The rounding errors
// grow where a sum nearly cancels: D and the numerator of h11 in S_TO_H, and
// DY. Each parameter is held to a fixed number of ulps of its own magnitude
// times kappa, the sum of the three cancellation factors (at least 3).
TEST(TwoPort, RoundTripReturnsTheSParameters) {
  constexpr double ulp = 0x1p-24;
  constexpr double allowed_ulps = 64;  // the worst of these 4000 cases needs 21
  std::mt19937 bits(20240611);
  double worst = 0;
  int worst_trial = -1;
  for (int trial = 0; trial < 4000; ++trial) {
    auto draw = [&](float low, float high) {
      return network::PHASOR(r(uniform(bits, low, high)), r(uniform(bits, -180.0f, 180.0f)));
    };
    const SParams s{draw(0.1f, 0.95f), draw(0.01f, 0.2f), draw(1.0f, 10.0f), draw(0.1f, 0.95f)};
    const SParams back = network::Y_TO_S(network::H_TO_Y(network::S_TO_H(s)));

    const ref::TwoPort sd = to_reference(parts(s));
    const ref::TwoPort y = ref::h_to_y(ref::s_to_h(sd));
    const double kappa = cancellation(std::abs((1.0 + sd.p22) * (1.0 - sd.p11)) + std::abs(sd.p21 * sd.p12),
                                      (1.0 + sd.p22) * (1.0 - sd.p11) + sd.p21 * sd.p12) +
                         cancellation(std::abs((1.0 + sd.p22) * (1.0 + sd.p11)) + std::abs(sd.p21 * sd.p12),
                                      (1.0 + sd.p22) * (1.0 + sd.p11) - sd.p21 * sd.p12) +
                         cancellation(std::abs((1.0 + y.p22) * (1.0 + y.p11)) + std::abs(y.p21 * y.p12),
                                      (1.0 + y.p22) * (1.0 + y.p11) - y.p21 * y.p12);
    const std::array<Complex, 4> got = parts(back), want = parts(s);
    for (int i = 0; i < 4; ++i) {
      const double ulps =
          std::abs(to_double(got[i]) - to_double(want[i])) / (ulp * std::abs(to_double(want[i])) * kappa);
      if (ulps > worst) worst = ulps, worst_trial = trial;
    }
  }
  EXPECT_LE(worst, allowed_ulps) << "trial " << worst_trial;
}

}  // namespace
