#pragma once
// Complex values over the checked reals. Every formula is evaluated in the
// order written, one rounding per operation: the printed digits depend on it.

#include "arithmetic/real.hpp"

namespace network {

using arithmetic::Real;

struct Complex {
  Real re;
  Real im;
};

inline constexpr Real ZERO = Real::of(0.0f);
inline constexpr Real ONE = Real::of(1.0f);
inline constexpr Real TWO = Real::of(2.0f);
inline constexpr Real HALF_TURN_DEGREES = Real::of(180.0f);
inline constexpr Real Z0_OHMS = Real::of(50.0f);

// A real constant c stands for (c, 0).
constexpr Complex real_constant(Real c) noexcept { return {c, ZERO}; }

inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator-(Complex a) noexcept { return {-a.re, -a.im}; }

// (a, b) * (c, d) = (a*c - b*d, a*d + b*c).
inline Complex operator*(Complex x, Complex y) {
  const Real a = x.re, b = x.im, c = y.re, d = y.im;
  return {a * c - b * d, a * d + b * c};
}

// The dividend (c, d) over the divisor (a, b), unscaled: n = a*a + b*b, then
// (a*c + b*d) / n and (a*d - b*c) / n. n is the same for both parts, so it is
// formed once; a zero n is the divide-by-zero fault.
inline Complex operator/(Complex dividend, Complex divisor) {
  const Real c = dividend.re, d = dividend.im, a = divisor.re, b = divisor.im;
  const Real n = a * a + b * b;
  const Real re = (a * c + b * d) / n;
  const Real im = (a * d - b * c) / n;
  return {re, im};
}

// Scaled magnitude: no square of a large part is formed.
inline Real CMAG(Complex z) {
  const Real a = arithmetic::abs(z.re);
  const Real b = arithmetic::abs(z.im);
  Real m, r;
  if (a > b) {
    m = a;
    r = b / a;
  } else {
    m = b;
    r = b.is_zero() ? ZERO : z.re / b;
  }
  return m * arithmetic::sqrt(ONE + r * r);
}

// A magnitude and a phase in degrees to a Complex.
inline Complex PHASOR(Real magnitude, Real degrees) {
  const Real theta = (arithmetic::PI * degrees) / HALF_TURN_DEGREES;
  // (cos, sin) * (mag, 0): the terms with the zero imaginary part are dropped.
  return {magnitude * arithmetic::cos(theta), magnitude * arithmetic::sin(theta)};
}

struct Polar {
  Real magnitude;
  Real degrees;
};

// The printed form of a Complex: unscaled magnitude, angle in degrees.
inline Polar POLAR(Complex z) {
  Polar p;
  p.magnitude = arithmetic::sqrt(z.re * z.re + z.im * z.im);
  p.degrees = (arithmetic::ATAN2(z.im, z.re) * HALF_TURN_DEGREES) / arithmetic::PI;
  return p;
}

}  // namespace network
