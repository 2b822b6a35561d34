#pragma once
// One pass of the inductor search, written once over the lane type R: the
// checked single-precision Real of the model itself, eight AVX2 floats of the
// block scan, the enclosures of the range prover, or plain float (the
// benchmark's yardstick). Every formula is evaluated operation by operation
// in the order the model fixes; each lane type decides what one operation
// means (rounded once and checked, rounded once in hardware, or enclosed over
// a range of trials).
//
// The values that every pass shares (the Shared struct) are formed by the
// same formulas once per search, or once per pass by the checked model, which
// forms each at the start of the step that first uses it, so that a fault is
// raised where a pass would raise it.
//
// Each lane type R provides +, -, * and / and a specialisation of
// lane_constant<R>.

#include <type_traits>

#include "arithmetic/real.hpp"
#include "network/complex.hpp"

namespace tuning::pass {

using arithmetic::Real;

// A constant of the model as a value of the lane type.
template <class R>
struct lane_constant;

template <>
struct lane_constant<Real> {
  static Real of(Real c) noexcept { return c; }
};
template <>
struct lane_constant<float> {
  static float of(Real c) noexcept { return c.value(); }
};

template <class R>
inline R constant(Real c) noexcept {
  return lane_constant<R>::of(c);
}

// The zero part of a real constant (c, 0.0) and of jX = (0.0, XL), known
// when the code is written. A product with it is +0 exactly and cannot
// fault (the other factor is finite), and adding it to a value or taking it
// from one gives that value (no value of a pass is -0), so those operations
// need no instruction. 0.0 - x is a real operation and is computed.
struct Zero {};

template <class R>
concept NonZeroLane = !std::is_same_v<R, Zero>;

constexpr Zero operator*(Zero, Zero) noexcept { return {}; }
template <NonZeroLane R>
constexpr Zero operator*(Zero, const R&) noexcept {
  return {};
}
template <NonZeroLane R>
constexpr Zero operator*(const R&, Zero) noexcept {
  return {};
}
constexpr Zero operator+(Zero, Zero) noexcept { return {}; }
constexpr Zero operator-(Zero, Zero) noexcept { return {}; }
template <NonZeroLane R>
constexpr R operator+(const R& x, Zero) noexcept {
  return x;
}
template <NonZeroLane R>
constexpr R operator+(Zero, const R& x) noexcept {
  return x;
}
template <NonZeroLane R>
constexpr R operator-(const R& x, Zero) noexcept {
  return x;
}
template <NonZeroLane R>
inline R operator-(Zero, const R& x) {
  return constant<R>(network::ZERO) - x;
}

// A complex value whose parts may be of different lane types (one may be
// Zero).
template <class Re, class Im>
struct Cx {
  Re re;
  Im im;
};
template <class Re, class Im>
Cx(Re, Im) -> Cx<Re, Im>;

template <class R>
using Complex = Cx<R, R>;

template <class A, class B, class C, class D>
inline auto operator+(const Cx<A, B>& x, const Cx<C, D>& y) {
  return Cx{x.re + y.re, x.im + y.im};
}
template <class A, class B, class C, class D>
inline auto operator-(const Cx<A, B>& x, const Cx<C, D>& y) {
  return Cx{x.re - y.re, x.im - y.im};
}
// (a, b) (c, d) = (a c - b d, a d + b c).
template <class A, class B, class C, class D>
inline auto operator*(const Cx<A, B>& x, const Cx<C, D>& y) {
  return Cx{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
// The dividend (c, d) over the divisor (a, b) with n = a a + b b given:
// (a c + b d) / n and (a d - b c) / n, unscaled.
template <class A, class B, class C, class D, class N>
inline auto quotient(const Cx<C, D>& dividend, const Cx<A, B>& divisor, const N& n) {
  const auto& a = divisor.re;
  const auto& b = divisor.im;
  const auto& c = dividend.re;
  const auto& d = dividend.im;
  return Cx{(a * c + b * d) / n, (a * d - b * c) / n};
}
template <class A, class B, class C, class D>
inline auto operator/(const Cx<C, D>& dividend, const Cx<A, B>& divisor) {
  return quotient(dividend, divisor, divisor.re * divisor.re + divisor.im * divisor.im);
}

// What every pass of one search shares, formed from the inputs alone.
template <class R>
struct Shared {
  R omega;         // (2.0 PI) FREQ
  R rl;            // RL
  R rl_squared;    // (RL + 0.0)(RL + 0.0): the square of the real part of the load divisor
  Complex<R> t;    // S21' S12'
  Complex<R> s11;  // S11'
  Complex<R> s22;  // S22'
  R susceptance;   // (((PI 2.0) FREQ) CT) 1.0E-6: the susceptance of CT in siemens
  R ohms_per_nh;   // ((2.0 PI) FREQ) 0.001: the divisor that turns XLP into nH
};

template <class R>
inline R omega_of(const R& freq) {
  return (constant<R>(network::TWO) * constant<R>(arithmetic::PI)) * freq;
}
template <class R>
inline R rl_squared_of(const R& rl) {
  const R a = rl + Zero{};
  return a * a;
}
template <class R>
inline Complex<R> cross_transmission_of(const Complex<R>& s21, const Complex<R>& s12) {
  return s21 * s12;
}
template <class R>
inline R susceptance_of(const R& freq, const R& ct) {
  return (((constant<R>(arithmetic::PI) * constant<R>(network::TWO)) * freq) * ct) *
         constant<R>(arithmetic::MICRO);
}
template <class R>
inline R ohms_per_nh_of(const R& freq) {
  return omega_of(freq) * constant<R>(arithmetic::MILLI);
}

// XL = (((2.0 PI) FREQ) LTRIAL) 0.001: the reactance of LTRIAL nH at FREQ MHz.
template <class R>
inline R reactance(const R& omega, const R& ltrial) {
  return (omega * ltrial) * constant<R>(arithmetic::MILLI);
}

// ZL = (jX R) / (RL + 0.0, 0.0 + XL), jX = (0.0, XL), R = (RL, 0.0): LTRIAL in
// parallel with RL. The divisor's n is (RL + 0.0)^2 + XL XL, its first
// square shared by all passes.
template <class R>
inline Complex<R> load_impedance(const R& xl, const R& rl, const R& rl_squared) {
  const Cx jx{Zero{}, xl};
  const Cx r{rl, Zero{}};
  const Cx divisor{rl + Zero{}, Zero{} + xl};
  return quotient(jx * r, divisor, rl_squared + xl * xl);
}

// GAMMAL = (ZL - Z0) / (ZL + Z0), Z0 = (50.0, 0.0).
template <class R>
inline Complex<R> load_reflection(const Complex<R>& zl) {
  const Cx z0{constant<R>(network::Z0_OHMS), Zero{}};
  return (zl - z0) / (zl + z0);
}

// GAMMAIN = S11' + u / (1.0 - v), u = GAMMAL t, v = GAMMAL S22', t = S21' S12'.
template <class R>
inline Complex<R> input_reflection(const Complex<R>& gammal, const Complex<R>& t, const Complex<R>& s11,
                                   const Complex<R>& s22) {
  const Complex<R> u = gammal * t;
  const Complex<R> v = gammal * s22;
  const Complex<R> q = u / (Cx{constant<R>(network::ONE), Zero{}} - v);
  return s11 + q;
}

// XLP = 1.0 / (1.0 / XL + susceptance of CT): the inductor that in parallel
// with CT presents XL.
template <class R>
inline R parallel_reactance(const R& xl, const R& susceptance) {
  const R one = constant<R>(network::ONE);
  return one / (one / xl + susceptance);
}

// XLP in nH, before TRUNC_INT drops the fraction.
template <class R>
inline R inductor_nh(const R& xlp, const R& ohms_per_nh) {
  return xlp / ohms_per_nh;
}

// The values of one pass up to the success test.
template <class R>
struct TrialValues {
  R xl;
  Complex<R> zl;
  Complex<R> gammal;
  Complex<R> gammain;
};

// XL, ZL, GAMMAL and GAMMAIN of one trial from shared values formed once:
// what the block scan, the range prover and the benchmark evaluate.
template <class R>
inline TrialValues<R> trial_values(const Shared<R>& shared, const R& ltrial) {
  TrialValues<R> values{};
  values.xl = reactance(shared.omega, ltrial);
  values.zl = load_impedance(values.xl, shared.rl, shared.rl_squared);
  values.gammal = load_reflection(values.zl);
  values.gammain = input_reflection(values.gammal, shared.t, shared.s11, shared.s22);
  return values;
}

}  // namespace tuning::pass
