#pragma once
// Enclosures of the checked single-precision results of one operation over a
// whole range of trials: the lane type of the range prover. An Enclosure
// holds every value that the operation yields, in the checked model, for any
// trial of the range, and says whether the operation (or one before it) may
// have faulted for one of them.
//
// Its bounds are the model's own results: each operation of the model is its
// exact result rounded once (to nearest, below 2^-126 to +0 or up to
// 2^-126), and that rounding never decreases as the exact result grows. Over
// operands anywhere in two enclosures, the exact result of +, -, * or / is
// largest and smallest at a pair of bounds, so the model's results lie
// between the model's results at those pairs. The bounds are therefore
// single-precision values, as tight as one operation at a time allows, and
// an operation on single values gives exactly the model's value: where
// consecutive trials give identical bits (a load that flushes to the same ZL,
// GAMMAL = -1 exactly), a whole range collapses to the value of one pass,
// however close to 1 its |GAMMAIN| lies.
// A result that may overflow, or a divisor that may be zero, marks the
// enclosure as possibly faulted; the prover then proves nothing.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "network/complex.hpp"
#include "tuning/search_pass.hpp"

namespace tuning::proof {

using arithmetic::Real;

struct Enclosure {
  float lo = 0.0f;
  float hi = 0.0f;
  bool may_fault = false;

  // Bounds as the model takes floats: one below 2^-126 is +0.
  static Enclosure point(float x) noexcept { return between(x, x); }
  static Enclosure between(float lo, float hi) noexcept {
    return {Real::of(lo).value(), Real::of(hi).value(), false};
  }
};

// The largest float.
inline constexpr float largest_float = 0x1.fffffep127f;

inline Enclosure possibly_faulted() noexcept { return {-largest_float, largest_float, true}; }

// 1 where an IEEE result is normal, 2^-126 <= |x| < 2^128, else 0: one
// unsigned comparison of its bits, without a branch, so that the tests of
// four results make one.
inline unsigned normal(float x) noexcept {
  return (std::bit_cast<std::uint32_t>(x) << 1) - 0x01000000u < 0xFE000000u ? 1u : 0u;
}

// The model's result of one operation on two model values, or nothing where
// it faults. A normal IEEE result is the model's own (each operation of the
// model is that one instruction, checked), an infinite one its overflow; a
// result below 2^-126 is settled by the model itself. The callers exclude
// zero divisors.
template <class Operation>
inline bool model_result(float a, float b, Operation operation, float& result) noexcept {
  const float ieee = operation(a, b);
  if (normal(ieee) != 0) {
    result = ieee;
    return true;
  }
  if (!std::isfinite(ieee)) return false;
  result = operation(Real::of(a), Real::of(b)).value();
  return true;
}

// The model's results at the pairs of bounds, one by one: where some IEEE
// result is not normal.
template <class Operation>
[[gnu::noinline]] Enclosure settled_at(std::initializer_list<std::pair<float, float>> pairs,
                                       Operation operation) noexcept {
  float lo = largest_float, hi = -largest_float;
  for (const auto& [x, y] : pairs) {
    float result = 0.0f;
    if (!model_result(x, y, operation, result)) return possibly_faulted();
    lo = std::min(lo, result);
    hi = std::max(hi, result);
  }
  return {lo, hi, false};
}

// The model's results of one operation at pairs of bounds: a sum takes its
// extremes at the lower and at the upper bounds, a product or quotient at
// two of the four pairs. Where every IEEE result is normal, they are the
// model's results.
template <class Operation>
inline Enclosure at_ends(float x_lo, float y_lo, float x_hi, float y_hi, Operation operation) noexcept {
  const float lo = operation(x_lo, y_lo), hi = operation(x_hi, y_hi);
  if ((normal(lo) & normal(hi)) != 0) [[likely]]
    return {lo, hi, false};
  return settled_at({{x_lo, y_lo}, {x_hi, y_hi}}, operation);
}
template <class Operation>
inline Enclosure at_pairs_of_bounds(const Enclosure& x, const Enclosure& y, Operation operation) noexcept {
  const float a = operation(x.lo, y.lo), b = operation(x.lo, y.hi);
  const float c = operation(x.hi, y.lo), d = operation(x.hi, y.hi);
  if ((normal(a) & normal(b) & normal(c) & normal(d)) != 0) [[likely]]
    return {std::min(std::min(a, b), std::min(c, d)), std::max(std::max(a, b), std::max(c, d)), false};
  return settled_at({{x.lo, y.lo}, {x.lo, y.hi}, {x.hi, y.lo}, {x.hi, y.hi}}, operation);
}

inline Enclosure operator+(const Enclosure& x, const Enclosure& y) noexcept {
  if (x.may_fault || y.may_fault) return possibly_faulted();
  return at_ends(x.lo, y.lo, x.hi, y.hi, [](auto a, auto b) { return a + b; });
}
inline Enclosure operator-(const Enclosure& x, const Enclosure& y) noexcept {
  if (x.may_fault || y.may_fault) return possibly_faulted();
  return at_ends(x.lo, y.hi, x.hi, y.lo, [](auto a, auto b) { return a - b; });
}
inline Enclosure operator*(const Enclosure& x, const Enclosure& y) noexcept {
  if (x.may_fault || y.may_fault) return possibly_faulted();
  return at_pairs_of_bounds(x, y, [](auto a, auto b) { return a * b; });
}
// A divisor that may be zero is a possible divide-by-zero fault.
inline Enclosure operator/(const Enclosure& x, const Enclosure& y) noexcept {
  if (x.may_fault || y.may_fault || !(y.lo > 0.0f || y.hi < 0.0f)) return possibly_faulted();
  return at_pairs_of_bounds(x, y, [](auto a, auto b) { return a / b; });
}

inline Enclosure intersection(const Enclosure& x, const Enclosure& y) noexcept {
  return {std::max(x.lo, y.lo), std::min(x.hi, y.hi), x.may_fault || y.may_fault};
}

// The smallest and largest magnitude of the values of an enclosure.
inline float smallest_magnitude(const Enclosure& x) noexcept {
  if (x.lo <= 0.0f && x.hi >= 0.0f) return 0.0f;
  return std::min(std::fabs(x.lo), std::fabs(x.hi));
}
inline float largest_magnitude(const Enclosure& x) noexcept {
  return std::max(std::fabs(x.lo), std::fabs(x.hi));
}

// The largest CMAG of the model over an enclosed complex value, the smaller
// of two bounds. With a = |re| and b = |im|, the model's CMAG is a
// sqrt(1 + r r) with r = b / a when a > b, else b sqrt(1 + r r) with
// r = |re| / b (0 when b is 0), every operation rounded.
// - Over a narrow enclosure: within a branch the larger part m is at most
//   its largest value and r at most the larger bound over the smaller one,
//   and at most 1 (the smaller part over the larger); each rounding keeps
//   those orders, so the model's CMAG is at most m sqrt(1 + r r) formed from
//   those bounds. For a single value it is the model's CMAG itself.
// - Over a wide one: each of the five roundings at most multiplies by
//   1 + 2^-23 (a result flushed to +0 only gets smaller), so CMAG is at most
//   sqrt(a a + b b) (1 + 2^-23)^5 < sqrt(a a + b b) (1 + 2^-20).
inline double largest_magnitude(const pass::Complex<Enclosure>& z) noexcept {
  const float huge = 0x1p126f;  // beyond it m sqrt(1 + r r) might overflow: no bound needed there
  const float a_lo = smallest_magnitude(z.re), a_hi = largest_magnitude(z.re);
  const float b_lo = smallest_magnitude(z.im), b_hi = largest_magnitude(z.im);
  if (z.re.may_fault || z.im.may_fault || a_hi >= huge || b_hi >= huge) return largest_float;
  // m sqrt(1 + r r) for the largest m and the bound of r.
  const auto branch_bound = [](float m, float smaller, float larger) {
    const Real r = smaller < larger ? Real::of(smaller) / Real::of(larger) : network::ONE;
    return (Real::of(m) * arithmetic::sqrt(network::ONE + r * r)).value();
  };
  float narrow = 0.0f;
  if (a_hi > b_lo) narrow = std::max(narrow, branch_bound(a_hi, b_hi, a_lo));   // a > b
  if (a_lo <= b_hi) narrow = std::max(narrow, branch_bound(b_hi, a_hi, b_lo));  // a <= b
  const double a = a_hi, b = b_hi;
  return std::min(double{narrow}, std::sqrt(a * a + b * b) * (1.0 + 0x1p-20));
}

}  // namespace tuning::proof

template <>
struct tuning::pass::lane_constant<tuning::proof::Enclosure> {
  static tuning::proof::Enclosure of(Real c) noexcept { return tuning::proof::Enclosure::point(c.value()); }
};
