/*
 * Builds complex operations from four checked scalar ones, then stacks the S to H, common-base, H
 * to Y and Y to S conversions on them. overall_s runs that chain from typed magnitudes and phases,
 * and its Set feeds polar and kfactor. Since results are compared by their bits, regrouping a
 * formula can break a match even when the algebra is unchanged.
 */
#pragma once
// A float model of the network chain, written from the formulas with plain
// float operations and no code of the model under test: each operation
// rounds once (SSE, no contraction), results below 2^-126 become +0, and the
// elementary functions are rounded from long double. Where it meets an
// overflow or a zero divisor it reports a test failure (its callers avoid
// them). The bits of the model under test must equal these.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>

namespace float_model {

struct Z {
  float re, im;
};
using Set = std::array<Z, 4>;  // 11, 12, 21, 22

// Two neighbouring values of pi are needed: the degree conversions use this one, arctan2 the next
// float up. Their mismatch makes the negative real axis come out as 180.0000152587890625 degrees.
inline constexpr float pi_short = std::bit_cast<float>(0x40490FDAu);
inline constexpr float atan2_pi = std::bit_cast<float>(0x40490FDBu);
inline constexpr float atan2_half_pi = std::bit_cast<float>(0x3FC90FDBu);
inline constexpr float normalised_micro = std::bit_cast<float>(0x3851B717u);

// A negative result that is too small, or a negative zero, also becomes +0. An overflow is
// recorded as a failure but the value is still returned, so the calculation runs on.
inline float kept(float v) {
  if (!std::isfinite(v)) ADD_FAILURE() << "the float model overflowed";
  return std::fabs(v) < FLT_MIN ? 0.0f : v;
}
inline float add(float a, float b) { return kept(a + b); }
inline float sub(float a, float b) { return kept(a - b); }
inline float mul(float a, float b) { return kept(a * b); }
inline float quo(float a, float b) {
  if (b == 0.0f) ADD_FAILURE() << "the float model divided by zero";
  return kept(a / b);
}

inline Z add(Z a, Z b) { return {add(a.re, b.re), add(a.im, b.im)}; }
inline Z sub(Z a, Z b) { return {sub(a.re, b.re), sub(a.im, b.im)}; }
// Negation bypasses kept, so a zero part can leave here as -0.
inline Z neg(Z a) { return {-a.re, -a.im}; }
inline Z mul(Z x, Z y) {
  return {sub(mul(x.re, y.re), mul(x.im, y.im)), add(mul(x.re, y.im), mul(x.im, y.re))};
}
inline Z quo(Z dividend, Z divisor) {
  const float a = divisor.re, b = divisor.im, c = dividend.re, d = dividend.im;
  return {quo(add(mul(a, c), mul(b, d)), add(mul(a, a), mul(b, b))),
          quo(sub(mul(a, d), mul(b, c)), add(mul(a, a), mul(b, b)))};
}
inline constexpr Z one{1.0f, 0.0f};
inline constexpr Z two{2.0f, 0.0f};

inline bool tiny(float x) { return std::fabs(x) < 0x1p-11f; }
inline float sine(float x) {
  return tiny(x) ? x : kept(static_cast<float>(std::sin(static_cast<long double>(x))));
}
// The cut-off decides bits: just under 2^-11 the true cosine is near 1 - 2^-23, two float steps
// below 1, yet 1 is returned.
inline float cosine(float x) {
  return tiny(x) ? 1.0f : kept(static_cast<float>(std::cos(static_cast<long double>(x))));
}
inline float root(float x) { return x == 0.0f ? 0.0f : std::sqrt(x); }
inline float arctan2(float y, float x) {
  // Drops the sign of a negative zero, so (-1, -0) lands on +180 degrees and not -180.
  if (y == 0.0f) y = 0.0f;
  if (x == 0.0f) return std::copysign(atan2_half_pi, y);
  // Only the size of the angle is kept; the quadrant comes from x and the sign from y. For (-1, 1)
  // the arctangent is -45 degrees, its size 45, reflected to 135.
  float a = std::fabs(kept(static_cast<float>(std::atan(static_cast<long double>(quo(y, x))))));
  if (x < 0.0f) a = sub(atan2_pi, a);
  return std::copysign(a, y);
}

inline Z phasor(float magnitude, float degrees) {
  const float theta = quo(mul(pi_short, degrees), 180.0f);
  // The terms with the zero imaginary part add nothing, so nonzero parts equal the direct
  // products.
  return mul(Z{cosine(theta), sine(theta)}, Z{magnitude, 0.0f});
}
inline float cmag(Z z) {
  const float a = std::fabs(z.re), b = std::fabs(z.im);
  const float m = a > b ? a : b;
  // Equal parts take the second branch. The sign of z.re vanishes in the square: (3, 4) gives 4 *
  // sqrt(1 + 0.75 * 0.75) = 5.
  const float ratio = a > b ? quo(b, a) : (b == 0.0f ? 0.0f : quo(z.re, b));
  return mul(m, root(add(1.0f, mul(ratio, ratio))));
}
inline std::array<float, 2> polar(Z z) {
  return {root(add(mul(z.re, z.re), mul(z.im, z.im))), quo(mul(arctan2(z.im, z.re), 180.0f), pi_short)};
}

inline Set s_to_h(const Set& s) {
  const auto& [s11, s12, s21, s22] = s;
  const Z d = add(mul(add(one, s22), sub(one, s11)), mul(s21, s12));
  return {quo(sub(mul(add(one, s22), add(one, s11)), mul(s21, s12)), d), quo(mul(s12, two), d),
          quo(neg(mul(s21, two)), d), quo(sub(mul(sub(one, s22), sub(one, s11)), mul(s21, s12)), d)};
}

inline Set ce_to_cb(const Set& e) {
  const auto& [h11e, h12e, h21e, h22e] = e;
  const Z a = add(one, h21e);
  const Z h11 = quo(h11e, a);
  const Z h21 = neg(quo(h21e, a));
  const Z h22 = quo(h22e, a);
  // h11 and h22 are already divided by a, so one multiplication by a restores h11e * h22e / a.
  return {h11, sub(mul(a, mul(h22, h11)), h12e), h21, h22};
}

inline Set h_to_y(const Set& h) {
  const auto& [h11, h12, h21, h22] = h;
  const Z delta_h = sub(mul(h22, h11), mul(h21, h12));
  return {quo(one, h11), neg(quo(h12, h11)), quo(h21, h11), quo(delta_h, h11)};
}

inline Set y_to_s(const Set& y) {
  const auto& [y11, y12, y21, y22] = y;
  // For y = (1, -1, 0, 1) this is 2 * 2 - 0 = 4, and S12 becomes 2 / 4 = 0.5.
  const Z dy = sub(mul(add(one, y22), add(one, y11)), mul(y21, y12));
  return {quo(add(mul(add(one, y22), sub(one, y11)), mul(y21, y12)), dy), quo(neg(mul(y12, two)), dy),
          quo(neg(mul(y21, two)), dy), quo(add(mul(sub(one, y22), add(one, y11)), mul(y21, y12)), dy)};
}

inline Set overall_s(const std::array<std::array<float, 2>, 4>& typed, float freq, float re_ohms, float c1) {
  Set s;
  for (int i = 0; i < 4; ++i) s[i] = phasor(typed[i][0], typed[i][1]);
  Set h = ce_to_cb(s_to_h(s));
  h[0].re = add(h[0].re, quo(re_ohms, 50.0f));
  Set y = h_to_y(h);
  // Multiplied strictly left to right; at 2400 MHz and 2.2 pF any other grouping rounds
  // differently.
  const float b1 = mul(mul(mul(mul(2.0f, pi_short), freq), c1), normalised_micro);
  y[0].im = add(b1, y[0].im);
  y[1].im = sub(y[1].im, b1);
  y[2].im = sub(y[2].im, b1);
  y[3].im = add(y[3].im, b1);
  return y_to_s(y);
}

inline float kfactor(const Set& s) {
  const float m11 = cmag(s[0]), m22 = cmag(s[3]);
  const Z delta = sub(mul(s[0], s[3]), mul(s[1], s[2]));
  const float m_delta = cmag(delta);
  const float m21 = cmag(s[2]), m12 = cmag(s[1]);
  // The two squares are summed before the subtraction. With all four parameters 0.5, delta is 0,
  // the numerator (0 - 0.5) + 1 = 0.5 and the divisor 0.25 * 2 = 0.5, so K is 1.
  const float numerator = add(sub(mul(m_delta, m_delta), add(mul(m11, m11), mul(m22, m22))), 1.0f);
  return quo(numerator, mul(mul(m21, m12), 2.0f));
}

}  // namespace float_model
