#pragma once
// A slow reference of the network stages, written formula by formula over the
// checked reals and nothing else of rfstage: its own complex operations,
// PHASOR, CMAG, POLAR, the four conversions, OVERALL_S with every
// intermediate and KFACTOR. Each expression is written in the order in which
// rfstage must evaluate it, one rounding per operation, so that the product
// code can be held to it bit for bit; a fault of the arithmetic raises here
// exactly where it must raise in the product.
//
// It is deliberately plain: no shared helpers with the product, constants
// written from their values, and the divisor n of a quotient formed afresh
// for each part.

#include <cstdint>

#include "arithmetic/faults.hpp"
#include "arithmetic/real.hpp"

namespace stage_reference {

using arithmetic::Real;

struct Cx {
  Real re;
  Real im;
};

inline constexpr Real zero = Real::of(0.0f);
inline constexpr Real one = Real::of(1.0f);
inline constexpr Real two = Real::of(2.0f);
inline constexpr Real degrees_in_pi = Real::of(180.0f);
inline constexpr Real fifty_ohms = Real::of(50.0f);
inline constexpr Real short_pi = Real::of_bits(0x40490FDAu);          // 3.1415925
inline constexpr Real milli = Real::of(0.001f);                       // ohms from MHz times nH
inline constexpr Real micro = Real::of(1.0E-6f);                      // siemens from MHz times pF
inline constexpr Real normalised_micro = Real::of_bits(0x3851B717u);  // 5e-05, MHz times pF times 50 ohms

// Where the reference is, in the units and steps of the fault location line,
// so that a fault can be compared with where the product raised it. The
// tests run on one thread.
struct Where {
  std::uint16_t unit = 0;
  std::uint16_t step = 0;
};
inline Where where;
inline void at(std::uint16_t unit, std::uint16_t step) { where = {unit, step}; }

// ---- Complex values ----

inline Cx cx(Real c) { return {c, zero}; }  // a real constant c is (c, 0)
inline Cx add(Cx x, Cx y) { return {x.re + y.re, x.im + y.im}; }
inline Cx sub(Cx x, Cx y) { return {x.re - y.re, x.im - y.im}; }
inline Cx neg(Cx x) { return {-x.re, -x.im}; }

// (a, b) times (c, d) = (a c - b d, a d + b c).
inline Cx mul(Cx x, Cx y) {
  const Real a = x.re, b = x.im, c = y.re, d = y.im;
  const Real re = (a * c) - (b * d);
  const Real im = (a * d) + (b * c);
  return {re, im};
}

// The dividend (c, d) over the divisor (a, b), textbook and unscaled.
inline Cx quo(Cx dividend, Cx divisor) {
  const Real c = dividend.re, d = dividend.im, a = divisor.re, b = divisor.im;
  const Real n_re = (a * a) + (b * b);
  const Real re = ((a * c) + (b * d)) / n_re;
  const Real n_im = (a * a) + (b * b);
  const Real im = ((a * d) - (b * c)) / n_im;
  return {re, im};
}

inline Real cmag(Cx z) {
  const Real a = arithmetic::abs(z.re);
  const Real b = arithmetic::abs(z.im);
  Real m;
  Real r;
  if (a > b) {
    m = a;
    r = b / a;
  } else {
    m = b;
    if (b == zero)
      r = zero;
    else
      r = z.re / b;
  }
  const Real root = arithmetic::sqrt(one + (r * r));
  return m * root;
}

inline Cx phasor(Real magnitude, Real degrees) {
  const Real theta = (short_pi * degrees) / degrees_in_pi;
  const Cx unit_vector{arithmetic::cos(theta), arithmetic::sin(theta)};
  return mul(unit_vector, Cx{magnitude, zero});
}

struct MagnitudeAngle {
  Real magnitude;
  Real degrees;
};
inline MagnitudeAngle polar(Cx z) {
  MagnitudeAngle p;
  p.magnitude = arithmetic::sqrt((z.re * z.re) + (z.im * z.im));
  p.degrees = (arithmetic::ATAN2(z.im, z.re) * degrees_in_pi) / short_pi;
  return p;
}

// ---- Two-port conversions ----

struct Set {
  Cx p11, p12, p21, p22;
};

inline Set s_to_h(const Set& s) {
  const Cx d = add(mul(add(cx(one), s.p22), sub(cx(one), s.p11)), mul(s.p21, s.p12));
  Set h;
  h.p11 = quo(sub(mul(add(cx(one), s.p22), add(cx(one), s.p11)), mul(s.p21, s.p12)), d);
  h.p12 = quo(mul(s.p12, cx(two)), d);
  h.p21 = quo(neg(mul(s.p21, cx(two))), d);
  h.p22 = quo(sub(mul(sub(cx(one), s.p22), sub(cx(one), s.p11)), mul(s.p21, s.p12)), d);
  return h;
}

// First-order relations, denominator 1 + h21e; h12b from the divided values.
inline Set ce_to_cb(const Set& e) {
  const Cx a = add(cx(one), e.p21);
  Set b;
  b.p11 = quo(e.p11, a);
  b.p21 = neg(quo(e.p21, a));
  b.p22 = quo(e.p22, a);
  const Cx inner = mul(b.p22, b.p11);
  b.p12 = sub(mul(a, inner), e.p12);
  return b;
}

inline Set h_to_y(const Set& h) {
  const Cx delta_h = sub(mul(h.p22, h.p11), mul(h.p21, h.p12));
  Set y;
  y.p11 = quo(cx(one), h.p11);
  y.p12 = neg(quo(h.p12, h.p11));
  y.p21 = quo(h.p21, h.p11);
  y.p22 = quo(delta_h, h.p11);
  return y;
}

inline Set y_to_s(const Set& y) {
  const Cx dy = sub(mul(add(cx(one), y.p22), add(cx(one), y.p11)), mul(y.p21, y.p12));
  Set s;
  s.p11 = quo(add(mul(add(cx(one), y.p22), sub(cx(one), y.p11)), mul(y.p21, y.p12)), dy);
  s.p12 = quo(neg(mul(y.p12, cx(two))), dy);
  s.p21 = quo(neg(mul(y.p21, cx(two))), dy);
  s.p22 = quo(add(mul(sub(cx(one), y.p22), add(cx(one), y.p11)), mul(y.p21, y.p12)), dy);
  return s;
}

// ---- The whole stage with RE and C1 ----

struct Typed {
  Real magnitude;
  Real degrees;
};
struct TypedSet {
  Typed p11, p12, p21, p22;
};

// Every value the embedding computes, in the order it computes them.
struct Embedding {
  Set common_emitter_s;  // the phasors
  Set common_emitter_h;  // S_TO_H
  Set common_base_h;     // CE_TO_CB
  Real re_normalised;    // RE / 50
  Set with_re;           // h11' = h11b + rE
  Set y;                 // H_TO_Y
  Real b1;               // susceptance of C1, normalised
  Set y_with_c1;         // Y11' .. Y22'
  Set overall;           // S11' .. S22', Y_TO_S
};

inline Embedding overall_s(const TypedSet& typed, Real freq, Real re, Real c1) {
  namespace unit = arithmetic::unit;
  namespace step = arithmetic::step::overall_s;
  Embedding e;
  at(unit::overall_s, step::phasors);
  e.common_emitter_s.p11 = phasor(typed.p11.magnitude, typed.p11.degrees);
  e.common_emitter_s.p12 = phasor(typed.p12.magnitude, typed.p12.degrees);
  e.common_emitter_s.p21 = phasor(typed.p21.magnitude, typed.p21.degrees);
  e.common_emitter_s.p22 = phasor(typed.p22.magnitude, typed.p22.degrees);
  at(unit::overall_s, step::s_to_h);
  e.common_emitter_h = s_to_h(e.common_emitter_s);
  at(unit::overall_s, step::ce_to_cb);
  e.common_base_h = ce_to_cb(e.common_emitter_h);
  at(unit::overall_s, step::add_re);
  e.re_normalised = re / fifty_ohms;
  e.with_re = e.common_base_h;
  e.with_re.p11 = {e.common_base_h.p11.re + e.re_normalised, e.common_base_h.p11.im};
  at(unit::overall_s, step::h_to_y);
  e.y = h_to_y(e.with_re);
  at(unit::overall_s, step::c1_susceptance);
  e.b1 = (((two * short_pi) * freq) * c1) * normalised_micro;
  at(unit::overall_s, step::add_c1);
  e.y_with_c1.p11 = {e.y.p11.re, e.b1 + e.y.p11.im};
  e.y_with_c1.p12 = {e.y.p12.re, e.y.p12.im - e.b1};
  e.y_with_c1.p21 = {e.y.p21.re, e.y.p21.im - e.b1};
  e.y_with_c1.p22 = {e.y.p22.re, e.y.p22.im + e.b1};
  at(unit::overall_s, step::y_to_s);
  e.overall = y_to_s(e.y_with_c1);
  return e;
}

// ---- Stability factor ----

struct Stability {
  Real m11, m22;
  Cx delta;
  Real m_delta, m21, m12;
  Real delta_squared, m22_squared, m11_squared;
  Real numerator, denominator;
  Real k;
};

inline Stability kfactor(const Set& s) {
  namespace unit = arithmetic::unit;
  namespace step = arithmetic::step::kfactor;
  Stability k;
  at(unit::kfactor, step::magnitudes_11_22);
  k.m11 = cmag(s.p11);
  k.m22 = cmag(s.p22);
  at(unit::kfactor, step::determinant);
  k.delta = sub(mul(s.p11, s.p22), mul(s.p12, s.p21));
  at(unit::kfactor, step::determinant_magnitude);
  k.m_delta = cmag(k.delta);
  at(unit::kfactor, step::magnitudes_21_12);
  k.m21 = cmag(s.p21);
  k.m12 = cmag(s.p12);
  at(unit::kfactor, step::squares);
  k.delta_squared = k.m_delta * k.m_delta;
  k.m22_squared = k.m22 * k.m22;
  k.m11_squared = k.m11 * k.m11;
  at(unit::kfactor, step::numerator);
  k.numerator = (k.delta_squared - (k.m11_squared + k.m22_squared)) + one;
  at(unit::kfactor, step::denominator);
  k.denominator = (k.m21 * k.m12) * two;
  at(unit::kfactor, step::quotient);
  k.k = k.numerator / k.denominator;
  return k;
}

}  // namespace stage_reference
