#include "tuning/range_proof.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tuning::proof {

namespace {

// Below this magnitude a value of ZL's formula might come near the flush
// (2^-126 after a few roundings); the narrowed form then stands aside.
constexpr double clear_of_flush = 0x1p-90;

// The relative error of ZL's parts in the model against the exact real
// function of the rounded XL: three roundings in the dividend, two in n (a
// sum of two nonnegative terms), so the quotient lies within
// (1 + 2^-24)^3 / (1 - 2^-24)^2 < 1 + 6 2^-24 of the exact one, and within
// (1 - 2^-24)^3 / (1 + 2^-24)^2 > 1 - 6 2^-24; the margin also covers the
// double arithmetic that forms the bounds.
constexpr double zl_error = 6.0 * 0x1p-24;

// The floats between two doubles, both included: every float of the model
// that lies between them. The bounds lie far from the flush and within the
// range of floats.
Enclosure floats_within(double lo, double hi) noexcept {
  float lo_float = static_cast<float>(lo), hi_float = static_cast<float>(hi);
  if (double{lo_float} < lo) lo_float = std::nextafter(lo_float, std::numeric_limits<float>::infinity());
  if (double{hi_float} > hi) hi_float = std::nextafter(hi_float, -std::numeric_limits<float>::infinity());
  return Enclosure::between(lo_float, hi_float);
}

pass::Complex<Enclosure> points(const pass::Complex<Real>& z) {
  return {Enclosure::point(z.re.value()), Enclosure::point(z.im.value())};
}

pass::Shared<Enclosure> points(const pass::Shared<Real>& s) {
  return {Enclosure::point(s.omega.value()),
          Enclosure::point(s.rl.value()),
          Enclosure::point(s.rl_squared.value()),
          points(s.t),
          points(s.s11),
          points(s.s22),
          Enclosure::point(s.susceptance.value()),
          Enclosure::point(s.ohms_per_nh.value())};
}

}  // namespace

// The model forms ZL.re = (XL (XL RL)) / n and ZL.im = (RL (XL RL)) / n with
// n = RL^2 + XL XL. XL is in both dividend and divisor, so an enclosure from
// one operation at a time is as wide as the range of XL^2 in both, while ZL
// itself barely moves once XL is far above RL. For each XL of the range,
// with A = fl(RL^2) as the model holds it, and no result near the flush,
//   ZL.re = RL h(XL) (1 + e),    h(x) = x^2 / (A + x^2), increasing in x > 0;
//   ZL.im = RL^2 k(XL) (1 + e),  k(x) = x / (A + x^2), increasing up to
//                                 sqrt(A) and decreasing from there,
// with |e| < zl_error. The bounds of h and k over the range of XL give an
// enclosure that narrows as XL grows; it is intersected with the other.
pass::Complex<Enclosure> load_impedance_enclosure(const Enclosure& xl, Real rl, Real rl_squared,
                                                  const pass::Complex<Enclosure>& per_operation) noexcept {
  const double r = rl.value(), a = rl_squared.value();
  const double x_lo = xl.lo, x_hi = xl.hi;
  if (!(x_lo > 0.0) || per_operation.re.may_fault || per_operation.im.may_fault) return per_operation;
  // The smallest magnitude of each rounded value: XL RL, XL (XL RL), XL XL,
  // RL (XL RL), and the two quotients (h and k at least at an end).
  const double h_lo = x_lo * x_lo / (a + x_lo * x_lo), h_hi = x_hi * x_hi / (a + x_hi * x_hi);
  const double k_lo_end = x_lo / (a + x_lo * x_lo), k_hi_end = x_hi / (a + x_hi * x_hi);
  const double k_lo = std::min(k_lo_end, k_hi_end);
  const double smallest = std::min({std::fabs(r) * x_lo, std::fabs(r) * x_lo * x_lo, x_lo * x_lo,
                                    r * r * x_lo, std::fabs(r) * h_lo, r * r * k_lo});
  if (!(smallest >= clear_of_flush)) return per_operation;

  const double root = std::sqrt(a);
  const double k_hi = (x_lo <= root && root <= x_hi) ? 1.0 / (2.0 * root) : std::max(k_lo_end, k_hi_end);
  const double below = 1.0 - zl_error, above = 1.0 + zl_error;
  const pass::Complex<Enclosure> narrowed =
      r > 0.0 ? pass::Complex<Enclosure>{floats_within(r * h_lo * below, r * h_hi * above),
                                         floats_within(r * r * k_lo * below, r * r * k_hi * above)}
              : pass::Complex<Enclosure>{floats_within(r * h_hi * above, r * h_lo * below),
                                         floats_within(r * r * k_lo * below, r * r * k_hi * above)};
  const pass::Complex<Enclosure> zl{intersection(per_operation.re, narrowed.re),
                                    intersection(per_operation.im, narrowed.im)};
  // Both hold every value of the model; an empty intersection would mean a
  // bound is wrong, and the per-operation one is the simpler to trust.
  if (!(zl.re.lo <= zl.re.hi && zl.im.lo <= zl.im.hi)) return per_operation;
  return zl;
}

// Flattened: the operations on enclosures, each a few instructions, are
// inlined into one body rather than called and returned one by one.
__attribute__((flatten)) bool uneventful(const fast_search::Plan& plan, std::int32_t first,
                                         std::int32_t last) noexcept {
  const pass::Shared<Enclosure> shared = points(plan.shared);
  const Enclosure ltrial = Enclosure::between(static_cast<float>(first), static_cast<float>(last));

  const Enclosure xl = pass::reactance(shared.omega, ltrial);
  const pass::Complex<Enclosure> zl = load_impedance_enclosure(
      xl, plan.shared.rl, plan.shared.rl_squared, pass::load_impedance(xl, shared.rl, shared.rl_squared));
  const pass::Complex<Enclosure> gammal = pass::load_reflection(zl);
  const pass::Complex<Enclosure> gammain = pass::input_reflection(gammal, shared.t, shared.s11, shared.s22);
  // No success: CMAG(GAMMAIN) below 1 for every trial.
  if (gammain.re.may_fault || gammain.im.may_fault || !(largest_magnitude(gammain) < 1.0)) return false;

  const Enclosure xlp = pass::parallel_reactance(xl, shared.susceptance);
  const Enclosure nh = pass::inductor_nh(xlp, shared.ohms_per_nh);
  // TRUNC_INT takes every value in range, and the largest L is at most LMAX
  // (truncation and the conversion back to a real never decrease).
  if (nh.may_fault || !(nh.lo >= -2147483648.0 && nh.hi < 2147483648.0)) return false;
  const auto largest_inductor = static_cast<std::int32_t>(nh.hi);
  return !(arithmetic::to_real(largest_inductor) > plan.lmax);
}

}  // namespace tuning::proof
