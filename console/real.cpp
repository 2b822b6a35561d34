#include "console/real.hpp"

#include "console/run_time_error.hpp"

namespace console {

// Math faults carry no status.
void raise_overflow() { throw RunTimeError("REAL math overflow ", 2101, 0); }
void raise_divide_by_zero() { throw RunTimeError("REAL divide by zero ", 2100, 0); }
void raise_sqrt_negative() { throw RunTimeError("SQRT of negative argument ", 2104, 0); }
void raise_trig_range() { throw RunTimeError("SIN or COS argument range ", 2102, 0); }
void raise_arctan_zero() { throw RunTimeError("ARCTAN argument zero ", 2131, 0); }

namespace {
constexpr std::uint32_t exponent_field(Real x) noexcept { return (x.bits() >> 23) & 0xFFu; }
constexpr float trig_limit = 134217728.0f;  // 2^27
}  // namespace

// The elementary functions are evaluated in double precision and rounded
// once to float. glibc's double functions are accurate to within one double
// ulp, so the float result is the correctly rounded one unless the true value
// lies within about 2^-29 float ulps of a rounding midpoint; the verification
// program in tools/ checks every argument the model can pass and finds where
// that margin would matter, so the bits do not depend on the machine.
float sine_rounded(float x) noexcept { return static_cast<float>(std::sin(static_cast<double>(x))); }
float cosine_rounded(float x) noexcept { return static_cast<float>(std::cos(static_cast<double>(x))); }
float arctan_rounded(float q) noexcept { return static_cast<float>(std::atan(static_cast<double>(q))); }

Real sqrt(Real x) {
  if (x.is_zero()) return Real{};
  if (x.is_negative()) raise_sqrt_negative();
  return Real::rounded(std::sqrt(x.value()));
}

Real sin(Real x) {
  if (exponent_field(x) <= 115) return x;  // |x| < 2^-11: sin x is x
  if (!(std::fabs(x.value()) < trig_limit)) raise_trig_range();
  return Real::rounded(sine_rounded(x.value()));
}

Real cos(Real x) {
  if (exponent_field(x) <= 115) return Real::of(1.0f);  // |x| < 2^-11: exactly 1
  if (!(std::fabs(x.value()) < trig_limit)) raise_trig_range();
  return Real::rounded(cosine_rounded(x.value()));
}

Real ATAN2(Real y, Real x) {
  if (y.is_zero()) y = Real{};  // a zero y counts as +0, whatever its sign bit
  if (x.is_zero()) {
    if (y.is_zero()) raise_arctan_zero();
    return y.is_negative() ? -ATAN2_HALF_PI : ATAN2_HALF_PI;
  }
  const Real q = y / x;
  Real a = abs(Real::rounded(arctan_rounded(q.value())));
  if (x.is_negative()) a = ATAN2_PI - a;
  return y.is_negative() ? -a : a;
}

}  // namespace console
