#pragma once
// Enclosures of the checked single-precision results of one operation over a
// whole range of trials: the lane type of the range prover. An Enclosure
// holds every value that the operation yields, in the checked model, for any
// trial of the range, and says whether the operation (or one before it) may
// have faulted for one of them.
//
// An operation's exact result over the range lies between bounds formed in
// double from the operands' bounds; the single-precision result that the
// model rounds it to lies within one rounding of it (relative 2^-24), or,
// below 2^-126, within 2^-126 of it (the flush to +0, or the rounding up to
// 2^-126). Each bound is one double operation, off by at most 2^-52 relative
// (whatever the rounding direction, and under flush-to-zero at most 2^-1022
// absolute), so the widening below covers it with room to spare.
// A result that may reach the largest float, or a divisor that may be zero,
// marks the enclosure as possibly faulted; the prover then proves nothing.

#include <algorithm>
#include <cmath>

#include "tuning/search_pass.hpp"

namespace tuning::proof {

struct Enclosure {
  double lo = 0.0;
  double hi = 0.0;
  bool may_fault = false;

  static Enclosure point(float x) noexcept { return {x, x, false}; }
  static Enclosure between(float lo, float hi) noexcept { return {lo, hi, false}; }
};

// One rounding to single precision plus the error of the double bound.
inline constexpr double one_rounding = 0x1p-24 + 0x1p-46;
// The flush below 2^-126 (and the rounding up to it), doubled for the error
// of forming the widened bound.
inline constexpr double flush_width = 0x1p-125;
// Every exact result up to the largest float rounds to a float.
inline constexpr double largest_float = 0x1.fffffep127;

// The enclosure of the rounded results whose exact values lie in [lo, hi].
inline Enclosure rounded(double lo, double hi, bool may_fault) noexcept {
  may_fault = may_fault || !(std::fabs(lo) <= largest_float && std::fabs(hi) <= largest_float);
  return {lo - (std::fabs(lo) * one_rounding + flush_width),
          hi + (std::fabs(hi) * one_rounding + flush_width), may_fault};
}

inline Enclosure operator+(const Enclosure& x, const Enclosure& y) noexcept {
  return rounded(x.lo + y.lo, x.hi + y.hi, x.may_fault || y.may_fault);
}
inline Enclosure operator-(const Enclosure& x, const Enclosure& y) noexcept {
  return rounded(x.lo - y.hi, x.hi - y.lo, x.may_fault || y.may_fault);
}
inline Enclosure operator*(const Enclosure& x, const Enclosure& y) noexcept {
  const double a = x.lo * y.lo, b = x.lo * y.hi, c = x.hi * y.lo, d = x.hi * y.hi;
  return rounded(std::min(std::min(a, b), std::min(c, d)), std::max(std::max(a, b), std::max(c, d)),
                 x.may_fault || y.may_fault);
}
// A divisor that may be zero (its model value, or its flush) is a possible
// divide-by-zero fault.
inline Enclosure operator/(const Enclosure& x, const Enclosure& y) noexcept {
  if (!(y.lo > 0.0 || y.hi < 0.0)) return {-largest_float, largest_float, true};
  const double a = x.lo / y.lo, b = x.lo / y.hi, c = x.hi / y.lo, d = x.hi / y.hi;
  return rounded(std::min(std::min(a, b), std::min(c, d)), std::max(std::max(a, b), std::max(c, d)),
                 x.may_fault || y.may_fault);
}

inline Enclosure intersection(const Enclosure& x, const Enclosure& y) noexcept {
  return {std::max(x.lo, y.lo), std::min(x.hi, y.hi), x.may_fault || y.may_fault};
}

// The largest CMAG of the model over an enclosed complex value. With
// a = |re|, b = |im|, CMAG is m sqrt(1 + r r), m the larger of a and b and
// |r| the smaller over the larger; each of its five roundings at most
// multiplies by 1 + 2^-23 (a result flushed to +0 only gets smaller), so
// CMAG is at most sqrt(a a + b b) (1 + 2^-23)^5 < sqrt(a a + b b) (1 + 2^-20).
inline double largest_magnitude(const pass::Complex<Enclosure>& z) noexcept {
  const double a = std::max(std::fabs(z.re.lo), std::fabs(z.re.hi));
  const double b = std::max(std::fabs(z.im.lo), std::fabs(z.im.hi));
  return std::sqrt(a * a + b * b) * (1.0 + 0x1p-20);
}

}  // namespace tuning::proof

template <>
struct tuning::pass::lane_constant<tuning::proof::Enclosure> {
  static tuning::proof::Enclosure of(Real c) noexcept { return tuning::proof::Enclosure::point(c.value()); }
};
