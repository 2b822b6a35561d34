// The arithmetic model: one rounding per operation, the ends of the range,
// the conversions, the functions, and the faults that end a run.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "arithmetic/real.hpp"
#include "arithmetic/run_time_error.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define RFSTAGE_TEST_MXCSR 1
#endif

namespace arithmetic {
namespace {

constexpr std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
constexpr float largest = std::numeric_limits<float>::max();
constexpr std::uint16_t no_fault = 0;
constexpr std::uint16_t overflow = 2101;
constexpr std::uint16_t divide_by_zero = 2100;
constexpr std::uint16_t sqrt_negative = 2104;
constexpr std::uint16_t trig_range = 2102;
constexpr std::uint16_t arctan_zero = 2131;

// Operands pass through a volatile so that each operation runs on the
// processor, in whatever mode it is in, instead of being folded at compile
// time.
Real opaque(float x) {
  volatile float v = x;
  return Real::of(v);
}

// The bits of a result, or the code of the fault raised instead.
struct Outcome {
  std::uint32_t bits = 0;
  std::uint16_t fault = no_fault;
  std::string message;
  std::uint16_t status = 0;
};
Outcome outcome_of(const std::function<Real()>& operation) {
  try {
    return {operation().bits(), no_fault, "", 0};
  } catch (const RunTimeError& error) {
    return {0, error.code(), error.message(), error.status()};
  }
}

enum class Op { add, subtract, multiply, divide };
const char* name(Op op) {
  switch (op) {
    case Op::add: return "+";
    case Op::subtract: return "-";
    case Op::multiply: return "*";
    case Op::divide: return "/";
  }
  return "?";
}
Real apply(Op op, Real a, Real b) {
  switch (op) {
    case Op::add: return a + b;
    case Op::subtract: return a - b;
    case Op::multiply: return a * b;
    case Op::divide: return a / b;
  }
  return Real{};
}

struct ArithmeticCase {
  float a;
  Op op;
  float b;
  float result;  // ignored when a fault is expected
  std::uint16_t fault;
};

// 2^-126 - 2^-150 is the midpoint between the largest subnormal and 2^-126;
// with gradual underflow an exact result from there up to 2^-126 rounds to
// 2^-126 (a tie goes to it, the even neighbour) and stays; anything smaller
// rounds to a subnormal or zero and becomes +0.
const ArithmeticCase arithmetic_cases[] = {
    {16777216.0f, Op::add, 1.0f, 16777216.0f, no_fault},  // a tie, to the even neighbour
    {16777216.0f, Op::add, 2.0f, 16777218.0f, no_fault},
    {16777216.0f, Op::add, 3.0f, 16777220.0f, no_fault},       // 16777219 is a tie, to the even 16777220
    {16777218.0f, Op::subtract, 1.0f, 16777216.0f, no_fault},  // 16777217 likewise
    {1.0f, Op::divide, 3.0f, 0x1.555556p-2f, no_fault},
    {1.0E-20f, Op::multiply, 1.0E-20f, 0.0f, no_fault},
    {-1.0E-20f, Op::multiply, 1.0E-20f, 0.0f, no_fault},  // +0, never -0
    {1.0E20f, Op::multiply, 1.0E20f, 0.0f, overflow},
    {largest, Op::add, 1.0E31f, largest, no_fault},  // rounds back
    {largest, Op::add, 2.0E31f, 0.0f, overflow},     // rounds up to 2^128
    {-largest, Op::subtract, 2.0E31f, 0.0f, overflow},
    {largest, Op::multiply, 1.0f, largest, no_fault},
    {0x1.fffffcp127f, Op::multiply, 0x1.000002p0f, 0.0f, overflow},  // exact 2^128 - 2^82 rounds up
    {largest, Op::divide, 0.5f, 0.0f, overflow},
    {1.0E30f, Op::divide, 1.0E-30f, 0.0f, overflow},
    {1.0f, Op::divide, 0.0f, 0.0f, divide_by_zero},
    {0.0f, Op::divide, 0.0f, 0.0f, divide_by_zero},  // the divisor is examined first
    {0.0f, Op::divide, 5.0f, 0.0f, no_fault},
    {0.0f, Op::divide, -5.0f, 0.0f, no_fault},
    {1.0E-30f, Op::divide, 1.0E30f, 0.0f, no_fault},
    {1.5f, Op::subtract, 1.5f, 0.0f, no_fault},
    {-1.5f, Op::add, 1.5f, 0.0f, no_fault},
    {0x1p-63f, Op::multiply, 0x1p-63f, 0x1p-126f, no_fault},
    {0x1.000002p-126f, Op::subtract, 0x1p-126f, 0.0f, no_fault},      // 2^-149, a subnormal
    {0x1.ffep-1f, Op::multiply, 0x1.001p-126f, 0x1p-126f, no_fault},  // exactly 2^-126 - 2^-150
    {-0x1.ffep-1f, Op::multiply, 0x1.001p-126f, -0x1p-126f, no_fault},
    {0x1.ffep-1f, Op::multiply, 0x1.000ffep-126f, 0.0f, no_fault},  // just below the midpoint
    {std::bit_cast<float>(0x3F0005A9u), Op::multiply, std::bit_cast<float>(0x00FFF4AEu), 0x1p-126f,
     no_fault},  // 2^-126 - 0.5006 * 2^-150: rounds to 2^-126, though not at 24 bits and an unbounded
                 // exponent
    {0x1.fffffep0f, Op::divide, 0x1p127f, 0x1p-126f, no_fault},  // 2^-126 - 2^-150 as a quotient
    {-0x1.fffffep0f, Op::divide, 0x1p127f, -0x1p-126f, no_fault},
    {0x1.fffffcp0f, Op::divide, 0x1p127f, 0.0f, no_fault},  // the largest subnormal
};

void check_arithmetic_cases(const char* mode) {
  for (const auto& c : arithmetic_cases) {
    const Outcome got = outcome_of([&] { return apply(c.op, opaque(c.a), opaque(c.b)); });
    SCOPED_TRACE(testing::Message() << mode << ": " << std::hexfloat << c.a << " " << name(c.op) << " "
                                    << c.b);
    EXPECT_EQ(got.fault, c.fault);
    if (c.fault == no_fault) {
      EXPECT_EQ(got.bits, bits_of(c.result)) << std::hexfloat << c.result;
    }
  }
}

TEST(RealArithmetic, RoundsOnceAndFaultsAtTheEnds) { check_arithmetic_cases("default modes"); }

#ifdef RFSTAGE_TEST_MXCSR
// The processor may flush tiny results (FTZ) and read subnormal operands as
// zero (DAZ); with FTZ the window just below 2^-126 would give 0. The model
// must not care.
TEST(RealArithmetic, SameResultsWithFlushToZeroModes) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040u);  // FTZ and DAZ
  check_arithmetic_cases("FTZ and DAZ");
  _mm_setcsr(saved);
}
#endif

// Every zero an operation produces is +0, whatever the signs involved.
TEST(RealArithmetic, ZeroResultsArePositive) {
  const Real minus_zero = -opaque(0.0f);
  const struct {
    const char* what;
    std::function<Real()> operation;
  } cases[] = {
      {"-0 + -0", [&] { return minus_zero + minus_zero; }},
      {"-0 - 0", [&] { return minus_zero - opaque(0.0f); }},
      {"-0 * 5", [&] { return minus_zero * opaque(5.0f); }},
      {"-2 * 0", [&] { return opaque(-2.0f) * opaque(0.0f); }},
      {"-0 / 5", [&] { return minus_zero / opaque(5.0f); }},
      {"-1e-30 / 1e30", [&] { return opaque(-1.0E-30f) / opaque(1.0E30f); }},
      {"sqrt(-0)", [&] { return sqrt(minus_zero); }},
      {"sin(-0)", [&] { return sin(minus_zero); }},
      {"abs(-0)", [&] { return abs(minus_zero); }},
      {"-1e-20 * -1e-20", [&] { return opaque(-1.0E-20f) * opaque(-1.0E-20f); }},
      {"to_real(0)", [&] { return to_real(0); }},
      {"ATAN2(-1e-30, 1e30)", [&] { return ATAN2(opaque(-1.0E-30f), opaque(1.0E30f)); }},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_of(c.operation).bits, 0u) << c.what;
}

TEST(RealArithmetic, NegationFlipsTheSignOnly) {
  const Real zero = opaque(0.0f);
  const Real minus_zero = -zero;
  EXPECT_EQ(minus_zero.bits(), 0x80000000u);
  EXPECT_TRUE(minus_zero == zero);
  EXPECT_FALSE(minus_zero < zero);
  EXPECT_FALSE(minus_zero.is_negative());
  EXPECT_TRUE(minus_zero.is_zero());
  EXPECT_EQ((-minus_zero).bits(), 0u);
  EXPECT_EQ((-opaque(largest)).value(), -largest);
  EXPECT_EQ((-opaque(0x1p-126f)).value(), -0x1p-126f);
}

// a * b - c with a = b = 1 + 2^-12 and c = 1 + 2^-11: the product
// 1 + 2^-11 + 2^-24 is a tie that rounds to c, so the difference is 0; a
// fused multiply-add keeps the 2^-24. The functions below may use FMA
// instructions, so only the build's refusal to contract keeps them apart.
#ifdef RFSTAGE_TEST_MXCSR
[[gnu::target("fma")]] Real checked_product_less(Real a, Real b, Real c) { return a * b - c; }
[[gnu::target("fma")]] float plain_product_less(float a, float b, float c) { return a * b - c; }
#endif
Real checked_product_less_portable(Real a, Real b, Real c) { return a * b - c; }
float plain_product_less_portable(float a, float b, float c) { return a * b - c; }

TEST(RealArithmetic, NoFusedMultiplyAdd) {
  const Real a = opaque(0x1.001p0f), c = opaque(0x1.002p0f);
  ASSERT_EQ(std::fma(a.value(), a.value(), -c.value()), 0x1p-24f);  // what fusing would give
  EXPECT_EQ(checked_product_less_portable(a, a, c).bits(), 0u);
  EXPECT_EQ(plain_product_less_portable(a.value(), a.value(), c.value()), 0.0f);
#ifdef RFSTAGE_TEST_MXCSR
  if (__builtin_cpu_supports("fma")) {
    EXPECT_EQ(checked_product_less(a, a, c).bits(), 0u);
    EXPECT_EQ(plain_product_less(a.value(), a.value(), c.value()), 0.0f);
  }
#endif
}

TEST(RealConversions, TruncIntTowardZeroWithinThe32BitRange) {
  const struct {
    float x;
    std::int32_t result;
    std::uint16_t fault;
  } cases[] = {
      {2.75f, 2, no_fault},
      {-2.75f, -2, no_fault},
      {0.75f, 0, no_fault},
      {-0.75f, 0, no_fault},
      {-0.999f, 0, no_fault},
      {-0.0f, 0, no_fault},
      {16777217.0f, 16777216, no_fault},
      {2147483520.0f, 2147483520, no_fault},  // the largest real below 2^31
      {2147483648.0f, 0, overflow},
      {-2147483648.0f, -2147483647 - 1, no_fault},
      {-2147483904.0f, 0, overflow},  // the next real below -2^31
      {largest, 0, overflow},
      {-largest, 0, overflow},
  };
  for (const auto& c : cases) {
    std::int32_t got = 0;
    std::uint16_t fault = no_fault;
    try {
      got = TRUNC_INT(opaque(c.x));
    } catch (const RunTimeError& error) {
      fault = error.code();
    }
    EXPECT_EQ(fault, c.fault) << c.x;
    if (c.fault == no_fault) {
      EXPECT_EQ(got, c.result) << c.x;
    }
  }
}

TEST(RealConversions, IntegerToRealRoundsAbove2To24) {
  const struct {
    std::int32_t n;
    float result;
  } cases[] = {
      {0, 0.0f},
      {16777216, 16777216.0f},
      {16777217, 16777216.0f},  // a tie, to the even neighbour
      {16777219, 16777220.0f},  // a tie, to the even neighbour
      {16777221, 16777220.0f},
      {-16777217, -16777216.0f},
      {2147483647, 2147483648.0f},
      {-2147483647 - 1, -2147483648.0f},
  };
  for (const auto& c : cases) {
    volatile std::int32_t n = c.n;
    EXPECT_EQ(to_real(n).bits(), bits_of(c.result)) << c.n;
  }
}

// Values from outside the arithmetic: an exponent field of 0 is zero, and an
// IEEE result beyond the largest float is the overflow fault.
TEST(RealConversions, OutsideValuesEnterTheModel) {
  EXPECT_EQ(Real::of_bits(0x00000001u).bits(), 0u);
  EXPECT_EQ(Real::of_bits(0x807FFFFFu).bits(), 0u);
  EXPECT_EQ(Real::of_bits(0x80000000u).bits(), 0u);
  EXPECT_EQ(Real::of_bits(0x00800000u).bits(), 0x00800000u);
  const struct {
    float ieee;
    std::uint32_t bits;
    std::uint16_t fault;
  } cases[] = {
      {0x1p-149f, 0u, no_fault},
      {-0x1.fffffcp-127f, 0u, no_fault},
      {0x1p-126f, 0x00800000u, no_fault},
      {largest, bits_of(largest), no_fault},
      {std::numeric_limits<float>::infinity(), 0u, overflow},
      {-std::numeric_limits<float>::infinity(), 0u, overflow},
  };
  for (const auto& c : cases) {
    volatile float ieee = c.ieee;
    const Outcome got = outcome_of([&] { return Real::rounded(ieee); });
    EXPECT_EQ(got.fault, c.fault) << std::hexfloat << c.ieee;
    EXPECT_EQ(got.bits, c.bits) << std::hexfloat << c.ieee;
  }
}

enum class Fn { sqrt, sin, cos };
struct FunctionCase {
  Fn fn;
  float x;
  std::uint32_t result_bits;
  std::uint16_t fault;
};

TEST(RealFunctions, SquareRootSineAndCosine) {
  const FunctionCase cases[] = {
      {Fn::sqrt, 4.0f, bits_of(2.0f), no_fault},
      {Fn::sqrt, 2.0f, 0x3FB504F3u, no_fault},
      {Fn::sqrt, 0x1p-126f, bits_of(0x1p-63f), no_fault},
      {Fn::sqrt, largest, 0x5F7FFFFFu, no_fault},
      {Fn::sqrt, 0.0f, 0u, no_fault},
      {Fn::sqrt, -0.0f, 0u, no_fault},
      {Fn::sqrt, -1.0E-30f, 0u, sqrt_negative},
      {Fn::sqrt, -largest, 0u, sqrt_negative},
      // Below 2^-11 the sine is x and the cosine exactly 1.
      {Fn::sin, 1.0E-4f, bits_of(1.0E-4f), no_fault},
      {Fn::cos, 1.0E-4f, bits_of(1.0f), no_fault},
      {Fn::sin, -0x1.fffffep-12f, bits_of(-0x1.fffffep-12f), no_fault},
      {Fn::cos, 0x1.fffffep-12f, bits_of(1.0f), no_fault},
      {Fn::sin, 0.0f, 0u, no_fault},
      {Fn::cos, -0.0f, bits_of(1.0f), no_fault},
      // From 2^-11 they are evaluated: 2^-11 - 2^-33/6 and 1 - 2^-23.
      {Fn::sin, 0x1p-11f, bits_of(0x1.fffffep-12f), no_fault},
      {Fn::cos, 0x1p-11f, bits_of(0x1.fffffcp-1f), no_fault},
      // PHASOR at 180 and 90 degrees.
      {Fn::sin, std::bit_cast<float>(0x40490FDAu), 0x34222169u, no_fault},
      {Fn::cos, std::bit_cast<float>(0x3FC90FDAu), 0x33A22169u, no_fault},
      // Hard arguments: the double library rounds the first wrongly.
      {Fn::sin, 9830.39844f, 0xBEB1FA5Du, no_fault},
      {Fn::sin, -9830.39844f, 0x3EB1FA5Du, no_fault},
      {Fn::cos, 49.8914108f, 0x3F6E4C01u, no_fault},
      // The range ends at 2^27.
      {Fn::sin, 134217720.0f, 0xBF072942u, no_fault},
      {Fn::cos, -134217720.0f, 0xBF59692Bu, no_fault},
      {Fn::sin, 134217728.0f, 0u, trig_range},
      {Fn::sin, -134217728.0f, 0u, trig_range},
      {Fn::cos, 134217728.0f, 0u, trig_range},
      {Fn::cos, largest, 0u, trig_range},
  };
  for (const auto& c : cases) {
    const Real x = opaque(c.x);
    const Outcome got = outcome_of([&] {
      switch (c.fn) {
        case Fn::sqrt: return sqrt(x);
        case Fn::sin: return sin(x);
        case Fn::cos: return cos(x);
      }
      return Real{};
    });
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.fn) << "(" << std::hexfloat << c.x << ")");
    EXPECT_EQ(got.fault, c.fault);
    EXPECT_EQ(got.bits, c.result_bits);
  }
}

TEST(RealFunctions, Atan2) {
  constexpr std::uint32_t pi = 0x40490FDBu, half_pi = 0x3FC90FDBu, quarter_pi = 0x3F490FDBu;
  constexpr std::uint32_t three_quarters_pi = 0x4016CBE4u;  // 3.14159274 - 0.785398185
  constexpr std::uint32_t minus = 0x80000000u;
  const struct {
    float y, x;
    std::uint32_t result_bits;
    std::uint16_t fault;
  } cases[] = {
      {0.0f, -1.0f, pi, no_fault},
      {-0.0f, -1.0f, pi, no_fault},  // a zero y is +0
      {0.0f, 1.0f, 0u, no_fault},
      {-0.0f, 1.0f, 0u, no_fault},
      {1.0f, 0.0f, half_pi, no_fault},
      {1.0f, -0.0f, half_pi, no_fault},
      {-1.0f, 0.0f, half_pi | minus, no_fault},
      {0.0f, 0.0f, 0u, arctan_zero},
      {-0.0f, -0.0f, 0u, arctan_zero},
      {1.0E30f, 1.0E-30f, 0u, overflow},
      {1.0E30f, -1.0E-30f, 0u, overflow},
      {-1.0E-30f, -1.0E30f, pi | minus, no_fault},  // the quotient flushes to 0
      {1.0E-30f, -1.0E30f, pi, no_fault},
      {-1.0E-30f, 1.0E30f, 0u, no_fault},
      {1.0f, 1.0f, quarter_pi, no_fault},
      {1.0f, -1.0f, three_quarters_pi, no_fault},
      {-1.0f, -1.0f, three_quarters_pi | minus, no_fault},
      {-1.0f, 1.0f, quarter_pi | minus, no_fault},
      {1.0E30f, 1.0E-8f, half_pi, no_fault},
      {0.0690520033f, 1.0f, 0x3D8D31C3u, no_fault},  // a hard argument the double library rounds wrongly
      {-0.0690520033f, -1.0f, 0xC044A64Du, no_fault},
  };
  for (const auto& c : cases) {
    const Outcome got = outcome_of([&] { return ATAN2(opaque(c.y), opaque(c.x)); });
    SCOPED_TRACE(testing::Message() << "ATAN2(" << c.y << ", " << c.x << ")");
    EXPECT_EQ(got.fault, c.fault);
    EXPECT_EQ(got.bits, c.result_bits);
  }
}

TEST(MathFaults, MessagesAndCodesWithoutStatus) {
  const struct {
    std::function<Real()> operation;
    const char* message;
    std::uint16_t code;
  } cases[] = {
      {[] { return opaque(1.0E20f) * opaque(1.0E20f); }, "REAL math overflow ", overflow},
      {[] { return to_real(TRUNC_INT(opaque(3.0E9f))); }, "REAL math overflow ", overflow},
      {[] { return opaque(0.0f) / opaque(0.0f); }, "REAL divide by zero ", divide_by_zero},
      {[] { return sqrt(opaque(-1.0f)); }, "SQRT of negative argument ", sqrt_negative},
      {[] { return cos(opaque(-134217728.0f)); }, "SIN or COS argument range ", trig_range},
      {[] { return ATAN2(opaque(-0.0f), opaque(0.0f)); }, "ARCTAN argument zero ", arctan_zero},
  };
  for (const auto& c : cases) {
    const Outcome got = outcome_of(c.operation);
    EXPECT_EQ(got.fault, c.code) << c.message;
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.status, 0) << c.message;
  }
}

}  // namespace
}  // namespace arithmetic
