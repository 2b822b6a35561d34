#pragma once
// Real: the single-precision value of every computation. Only zero and normal
// numbers exist; each operation rounds once to nearest-even, results below
// the normal range become +0, and an overflow, a zero divisor or a bad
// function argument raises its math fault. No computation code can reach the
// float inside without going through these checks.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace console {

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
    Real r;
    r.value_ = (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) == 0 ? 0.0f : value;
    return r;
  }
  static constexpr Real of_bits(std::uint32_t bits) noexcept { return of(std::bit_cast<float>(bits)); }

  constexpr float value() const noexcept { return value_; }
  constexpr std::uint32_t bits() const noexcept { return std::bit_cast<std::uint32_t>(value_); }
  constexpr bool is_zero() const noexcept { return value_ == 0.0f; }
  constexpr bool is_negative() const noexcept { return value_ < 0.0f; }

  friend Real operator+(Real a, Real b) { return rounded(a.value_ + b.value_); }
  friend Real operator-(Real a, Real b) { return rounded(a.value_ - b.value_); }
  friend Real operator*(Real a, Real b) { return rounded(a.value_ * b.value_); }
  friend Real operator/(Real a, Real b) {
    if (b.value_ == 0.0f) [[unlikely]]
      raise_divide_by_zero();
    return rounded(a.value_ / b.value_);
  }
  // Negation flips the sign bit and never fails (so -0 can exist; it is zero).
  friend constexpr Real operator-(Real a) noexcept {
    Real r;
    r.value_ = -a.value_;
    return r;
  }

  // Exact comparisons; +0 and -0 are equal.
  friend constexpr bool operator==(Real a, Real b) noexcept { return a.value_ == b.value_; }
  friend constexpr bool operator<(Real a, Real b) noexcept { return a.value_ < b.value_; }
  friend constexpr bool operator>(Real a, Real b) noexcept { return a.value_ > b.value_; }
  friend constexpr bool operator<=(Real a, Real b) noexcept { return a.value_ <= b.value_; }
  friend constexpr bool operator>=(Real a, Real b) noexcept { return a.value_ >= b.value_; }

  // The result of one IEEE operation (rounded to nearest-even, gradual
  // underflow included) brought into the model: below 2^-126 it becomes +0,
  // at 2^128 (an infinity) it is the overflow fault. Both sit behind one
  // rarely taken branch.
  static Real rounded(float ieee_result) {
    const float magnitude = std::fabs(ieee_result);
    Real r;
    r.value_ = ieee_result;
    if (!(magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max()))
        [[unlikely]] {
      if (magnitude > std::numeric_limits<float>::max()) raise_overflow();
      r.value_ = 0.0f;
    }
    return r;
  }

 private:
  float value_ = 0.0f;
};

// The square of x is the single product x * x.
inline Real square(Real x) { return x * x; }
inline Real abs(Real x) noexcept { return x.is_negative() ? -x : x; }

// Real to signed 32-bit integer, toward zero; outside the range: overflow.
inline std::int32_t TRUNC_INT(Real x) {
  const float v = x.value();
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) [[unlikely]]
    raise_overflow();
  return static_cast<std::int32_t>(v);
}

// Integer to real: exact up to 2^24, nearest-even above.
inline Real to_real(std::int32_t n) noexcept { return Real::of(static_cast<float>(n)); }

Real sqrt(Real x);
Real sin(Real x);
Real cos(Real x);
Real ATAN2(Real y, Real x);

// Arctangent of a real already known to lie in range, as ATAN2 uses it.
float arctan_rounded(float q) noexcept;
float sine_rounded(float x) noexcept;
float cosine_rounded(float x) noexcept;

// Constants of the model, each an exact float, defined once.
inline constexpr Real PI = Real::of_bits(0x40490FDAu);                // 3.1415925, one ulp below pi
inline constexpr Real ATAN2_PI = Real::of_bits(0x40490FDBu);          // 3.14159274, ATAN2's own pi
inline constexpr Real ATAN2_HALF_PI = Real::of_bits(0x3FC90FDBu);     // 1.57079637
inline constexpr Real MILLI = Real::of(0.001f);                       // ohms from MHz * nH
inline constexpr Real MICRO = Real::of(1.0E-6f);                      // siemens from MHz * pF
inline constexpr Real NORMALISED_MICRO = Real::of_bits(0x3851B717u);  // 5e-05: MHz * pF * 50 ohms

}  // namespace console
