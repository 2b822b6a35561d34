#pragma once
// Real: the single-precision value of every computation. Only zero and normal
// numbers exist; each operation rounds once to nearest-even, results below
// the normal range become +0, and an overflow, a zero divisor or a bad
// function argument raises its math fault. No computation code can reach the
// float inside without going through these checks.
//
// The normal path of every operation is the one hardware instruction plus one
// rarely taken branch; whatever falls outside the normal range is settled out
// of line, from exact double arithmetic, so that the results do not depend on
// the processor's flush-to-zero or denormals-are-zero modes.

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace arithmetic {

// The five math faults; each raises a RunTimeError (message, code, no status).
[[noreturn]] void raise_overflow();        // "REAL math overflow ", 2101
[[noreturn]] void raise_divide_by_zero();  // "REAL divide by zero ", 2100
[[noreturn]] void raise_sqrt_negative();   // "SQRT of negative argument ", 2104
[[noreturn]] void raise_trig_range();      // "SIN or COS argument range ", 2102
[[noreturn]] void raise_arctan_zero();     // "ARCTAN argument zero ", 2131

class Real {
 public:
  constexpr Real() noexcept = default;

  // A float that came from outside the arithmetic (typed input, constants):
  // an exponent field of 0 counts as zero. Infinities and NaNs never reach
  // here; the callers reject them first.
  static constexpr Real of(float value) noexcept {
    return exponent_field(std::bit_cast<std::uint32_t>(value)) == 0 ? Real{} : Real(value);
  }
  static constexpr Real of_bits(std::uint32_t bits) noexcept { return of(std::bit_cast<float>(bits)); }

  constexpr float value() const noexcept { return value_; }
  constexpr std::uint32_t bits() const noexcept { return std::bit_cast<std::uint32_t>(value_); }
  constexpr bool is_zero() const noexcept { return value_ == 0.0f; }
  constexpr bool is_negative() const noexcept { return value_ < 0.0f; }

  // A sum or difference of two normal numbers that lands below 2^-126 is
  // exact (both are multiples of 2^-149), so the IEEE result alone decides.
  friend Real operator+(Real a, Real b) { return rounded(a.value_ + b.value_); }
  friend Real operator-(Real a, Real b) { return rounded(a.value_ - b.value_); }
  // A zero factor is common (the zero part of jX or of a real constant) and
  // its exact product is +0, so it stays on the fast path; only a product
  // of two nonzero numbers can leave the normal range.
  friend Real operator*(Real a, Real b) {
    const float product = a.value_ * b.value_;
    if (is_normal_magnitude(product)) [[likely]]
      return Real(product);
    if (a.value_ == 0.0f || b.value_ == 0.0f) return Real{};
    return product_outside_normal_range(a.value_, b.value_);
  }
  // A zero divisor gives an infinity or a NaN (IEEE division, which the
  // compilers define), neither of them normal; the out-of-line path examines
  // the divisor before anything else, so 0 / 0 is the divide-by-zero fault.
  friend Real operator/(Real a, Real b) {
    const float quotient = a.value_ / b.value_;
    if (!is_normal_magnitude(quotient)) [[unlikely]]
      return quotient_outside_normal_range(a.value_, b.value_);
    return Real(quotient);
  }
  // Negation flips the sign bit and never fails (so -0 can exist; it is zero).
  friend constexpr Real operator-(Real a) noexcept { return Real(-a.value_); }

  // Exact comparisons; +0 and -0 are equal.
  friend constexpr bool operator==(Real a, Real b) noexcept { return a.value_ == b.value_; }
  friend constexpr bool operator<(Real a, Real b) noexcept { return a.value_ < b.value_; }
  friend constexpr bool operator>(Real a, Real b) noexcept { return a.value_ > b.value_; }
  friend constexpr bool operator<=(Real a, Real b) noexcept { return a.value_ <= b.value_; }
  friend constexpr bool operator>=(Real a, Real b) noexcept { return a.value_ >= b.value_; }

  // A float already rounded once (an IEEE sum or difference, a converted
  // typed value, a function result) brought into the model: below 2^-126 it
  // becomes +0, at 2^128 (an infinity) it is the overflow fault.
  // Exact cancellation (x - x) is common and stays on the fast path.
  static Real rounded(float ieee_result) {
    if (is_normal_magnitude(ieee_result)) [[likely]]
      return Real(ieee_result);
    if (std::isinf(ieee_result)) [[unlikely]]
      raise_overflow();
    return Real{};
  }

 private:
  constexpr explicit Real(float value) noexcept : value_(value) {}

  static constexpr std::uint32_t exponent_field(std::uint32_t bits) noexcept { return (bits >> 23) & 0xFFu; }

  // 2^-126 <= |x| < 2^128 as one unsigned comparison: the shift drops the
  // sign, exponent fields 1 to 254 map to 0 to 0xFDFFFFFE, and 0 (zero,
  // subnormals) and 255 (infinities, NaNs) land above. Shift and subtraction
  // make a single address computation.
  static constexpr bool is_normal_magnitude(float x) noexcept {
    return (std::bit_cast<std::uint32_t>(x) << 1) - 0x01000000u < 0xFE000000u;
  }

  friend constexpr Real abs(Real x) noexcept;
  friend Real sqrt(Real x);
  [[gnu::cold]] static Real sqrt_outside_positive_range(Real x);

  [[gnu::cold]] static Real product_outside_normal_range(float a, float b);
  [[gnu::cold]] static Real quotient_outside_normal_range(float a, float b);

  float value_ = 0.0f;
};

// |x| clears the sign bit, so the magnitude of a -0 is +0.
inline constexpr Real abs(Real x) noexcept { return Real(std::bit_cast<float>(x.bits() & 0x7FFFFFFFu)); }

// The root of a positive normal number is normal; zero and negative
// arguments are settled out of line.
inline Real sqrt(Real x) {
  if (!(x.value_ > 0.0f)) [[unlikely]]
    return Real::sqrt_outside_positive_range(x);
  return Real(std::sqrt(x.value_));
}

// Real to signed 32-bit integer, toward zero; outside the range: overflow.
// The bounds are -2^31 (a whole value in range) and 2^31 (the first one out).
inline std::int32_t TRUNC_INT(Real x) {
  const float v = x.value();
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) [[unlikely]]
    raise_overflow();
  return static_cast<std::int32_t>(v);
}

// Integer to real: exact up to 2^24, nearest-even above.
inline Real to_real(std::int32_t n) noexcept { return Real::of(static_cast<float>(n)); }

// A double (the nearest double of a typed decimal, or a value of a device
// file) to the nearest real, below the normal range +0; nothing when it lies
// beyond the range. The bound is the double just under the half-ulp tie above
// the largest float: every double beyond it would round to infinity.
inline std::optional<Real> nearest_real_of(double x) {
  if (!(std::fabs(x) <= 3.4028235677973362E38)) return std::nullopt;
  return Real::rounded(static_cast<float>(x));
}

Real sin(Real x);
Real cos(Real x);
Real ATAN2(Real y, Real x);

// The elementary functions on floats already known to lie in range: the sine
// and cosine for 2^-11 <= |x| < 2^27, the arctangent for any finite q. Each
// result is the float nearest to the true value, the same on every machine.
float sine_rounded(float x) noexcept;
float cosine_rounded(float x) noexcept;
float arctan_rounded(float q) noexcept;

// For the verification programs: the arguments (|x| or |q|, as bits) whose
// true function value lies so close to a midpoint between two floats that a
// double-precision library could round either way, and their float results.
struct HardCase {
  std::uint32_t argument_bits;
  std::uint32_t result_bits;
};
struct HardCaseTable {
  const HardCase* begin;
  const HardCase* end;
};
HardCaseTable sine_hard_cases() noexcept;
HardCaseTable cosine_hard_cases() noexcept;
HardCaseTable arctan_hard_cases() noexcept;
// A double result nearer than this to a float midpoint (in units of its last
// place) is looked up among the hard cases; the tables hold every argument
// whose true value lies within hard_case_width of a midpoint. The difference
// is the error a double-precision library may make without changing a result.
inline constexpr std::uint32_t hard_case_width = 16;
inline constexpr std::uint32_t hard_case_lookup_width = 32;

// Constants of the model, each an exact float, defined once.
inline constexpr Real PI = Real::of_bits(0x40490FDAu);                // 3.1415925, one ulp below pi
inline constexpr Real ATAN2_PI = Real::of_bits(0x40490FDBu);          // 3.14159274, ATAN2's own pi
inline constexpr Real ATAN2_HALF_PI = Real::of_bits(0x3FC90FDBu);     // 1.57079637
inline constexpr Real MILLI = Real::of(0.001f);                       // ohms from MHz * nH
inline constexpr Real MICRO = Real::of(1.0E-6f);                      // siemens from MHz * pF
inline constexpr Real NORMALISED_MICRO = Real::of_bits(0x3851B717u);  // 5e-05: MHz * pF * 50 ohms

}  // namespace arithmetic
