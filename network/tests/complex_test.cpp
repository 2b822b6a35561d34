// Complex arithmetic, PHASOR, CMAG and POLAR at the points that pin the
// conventions: the axes, zero, the two different pi constants, scaling.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "arithmetic/run_time_error.hpp"
#include "network/complex.hpp"
#include "network/tests/network_test_support.hpp"

namespace {

using network::CMAG;
using network::Complex;
using network::PHASOR;
using network::POLAR;
using network::Real;

using network_test::c;
using network_test::fault_code;
using network_test::r;
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(Phasor, ZeroAndSmallAnglesAreExact) {
  struct Case {
    float magnitude, degrees, re, im;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 1.0f, 0.0f},
      {0.6f, 0.0f, 0.6f, 0.0f},
      {-2.5f, 0.0f, -2.5f, 0.0f},  // a negative magnitude is the opposite phasor
      // theta below 2^-11: the sine is theta itself, the cosine exactly 1.
      {1.0f, 0.001f, 1.0f, (3.1415925f * 0.001f) / 180.0f},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.magnitude << " at " << t.degrees);
    const Complex z = PHASOR(r(t.magnitude), r(t.degrees));
    EXPECT_EQ(bits(z.re.value()), bits(t.re));
    EXPECT_EQ(bits(z.im.value()), bits(t.im));
  }
}

// PI = 3.1415925 is one ulp below pi, so the axes are missed by a little.
TEST(Phasor, AxesAreMissedByTheShortPi) {
  const Complex half_turn = PHASOR(r(1.0f), r(180.0f));
  EXPECT_EQ(half_turn.re.value(), -1.0f);
  EXPECT_NEAR(half_turn.im.value(), 1.509958e-7f, 1e-12f);

  const Complex quarter_turn = PHASOR(r(1.0f), r(90.0f));
  EXPECT_NEAR(quarter_turn.re.value(), 7.549790e-8f, 1e-12f);
  EXPECT_EQ(quarter_turn.im.value(), 1.0f);

  const Complex minus_quarter = PHASOR(r(2.0f), r(-90.0f));
  EXPECT_NEAR(minus_quarter.re.value(), 2 * 7.549790e-8f, 1e-12f);
  EXPECT_EQ(minus_quarter.im.value(), -2.0f);
}

TEST(Phasor, HugePhaseIsTheTrigRangeFault) {
  EXPECT_EQ(fault_code([] { PHASOR(r(1.0f), r(7.7e9f)); }), 2102);
  EXPECT_EQ(fault_code([] { PHASOR(r(1.0f), r(7.6e9f)); }), 0);
}

TEST(Cmag, ScaledMagnitude) {
  struct Case {
    float re, im, magnitude;
  };
  const Case cases[] = {
      {3.0f, 4.0f, 5.0f},
      {4.0f, -3.0f, 5.0f},
      {0.0f, 0.0f, 0.0f},
      {-0.0f, -0.0f, 0.0f},
      {-3.0f, 0.0f, 3.0f},
      {0.0f, -2.0f, 2.0f},
      // Squares of these parts would leave the range; the ratio does not.
      {std::ldexp(3.0f, 100), std::ldexp(4.0f, 100), std::ldexp(5.0f, 100)},
      {std::ldexp(-4.0f, -100), std::ldexp(3.0f, -100), std::ldexp(5.0f, -100)},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "(" << t.re << ", " << t.im << ")");
    const Real m = CMAG(c(t.re, t.im));
    EXPECT_EQ(bits(m.value()), bits(t.magnitude));
  }
}

TEST(Polar, MagnitudeAndAngleOnTheAxes) {
  struct Case {
    float re, im, magnitude, degrees;
  };
  // ATAN2 uses pi = 3.14159274, the conversion divides by 3.1415925: the
  // negative real axis is 180 + 2^-16 degrees, the imaginary axis 90 + 2^-17.
  const Case cases[] = {
      {1.0f, 0.0f, 1.0f, 0.0f},
      {-1.0f, 0.0f, 1.0f, 180.0000152587890625f},
      {-1.0f, -0.0f, 1.0f, 180.0000152587890625f},
      {0.0f, 1.0f, 1.0f, 90.00000762939453f},
      {0.0f, -1.0f, 1.0f, -90.00000762939453f},
      {-0.0f, 2.0f, 2.0f, 90.00000762939453f},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "(" << t.re << ", " << t.im << ")");
    const network::Polar p = POLAR(c(t.re, t.im));
    EXPECT_EQ(bits(p.magnitude.value()), bits(t.magnitude));
    EXPECT_EQ(bits(p.degrees.value()), bits(t.degrees));
  }
}

// POLAR squares the parts (no scaling): tiny parts print as magnitude 0, and
// a part above about 1.8e19 overflows, where CMAG has no trouble.
TEST(Polar, UnscaledMagnitudeAtTheEndsOfTheRange) {
  const network::Polar tiny = POLAR(c(1e-20f, 1e-20f));
  EXPECT_EQ(tiny.magnitude.value(), 0.0f);
  EXPECT_NEAR(tiny.degrees.value(), 45.0f, 1e-5f);
  EXPECT_GT(CMAG(c(1e-20f, 1e-20f)).value(), 1.4e-20f);

  EXPECT_EQ(fault_code([] { POLAR(c(2e19f, 0.0f)); }), 2101);
  EXPECT_EQ(fault_code([] { CMAG(c(2e19f, 0.0f)); }), 0);
}

TEST(Polar, FaultsOfTheArctangent) {
  struct Case {
    float re, im;
    int code;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 2131},
      {-0.0f, -0.0f, 2131},
      {1e-30f, 1e10f, 2101},  // im / re overflows inside ATAN2, magnitude is fine
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "(" << t.re << ", " << t.im << ")");
    EXPECT_EQ(fault_code([&] { POLAR(c(t.re, t.im)); }), t.code);
  }
}

TEST(ComplexArithmetic, ProductAndQuotientRoles) {
  struct Case {
    Complex x, y, product;
  };
  // Exact cases in which swapping dividend and divisor, or the sign of an
  // imaginary term, gives a different answer.
  const Case cases[] = {
      {c(1, 2), c(3, 4), c(-5, 10)},
      {c(3, 4), c(3, -4), c(25, 0)},
      {c(-2, 0.5f), c(0, 4), c(-2, -8)},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "(" << t.x.re.value() << ", " << t.x.im.value() << ") * ("
                                    << t.y.re.value() << ", " << t.y.im.value() << ")");
    for (const Complex product : {t.x * t.y, t.y * t.x}) {
      EXPECT_EQ(product.re, t.product.re);
      EXPECT_EQ(product.im, t.product.im);
    }
    const Complex quotient = t.product / t.y;
    EXPECT_EQ(quotient.re, t.x.re);
    EXPECT_EQ(quotient.im, t.x.im);
  }
}

TEST(ComplexArithmetic, QuotientEdges) {
  const Complex one = c(3, 4) / c(3, 4);
  EXPECT_EQ(bits(one.re.value()), bits(1.0f));
  EXPECT_EQ(bits(one.im.value()), bits(0.0f));

  struct Case {
    Complex divisor;
    int code;
  };
  // Unscaled: a divisor whose squared parts underflow is as zero as (0, 0).
  const Case cases[] = {
      {c(0, 0), 2100},
      {c(-0.0f, 0), 2100},
      {c(1e-20f, -1e-20f), 2100},
      {c(2e-19f, 0), 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "(" << t.divisor.re.value() << ", " << t.divisor.im.value() << ")");
    EXPECT_EQ(fault_code([&] { (void)(c(0, 0) / t.divisor); }), t.code);
    EXPECT_EQ(fault_code([&] { (void)(c(1, 1) / t.divisor); }), t.code);
  }
}

}  // namespace
