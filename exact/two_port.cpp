// Two-port conversions and stability factors in double precision.

#include <cmath>
#include <limits>

#include "exact/exact.hpp"

namespace exact {

namespace {

// A denominator that is zero, or so large or small that the quotients are not
// finite, makes the conversion singular.
bool usable_divisor(Complex d) {
  // isfinite is false for NaN as well, so NaN parameters stop here. A tiny non-zero divisor
  // passes; checked() catches any quotient that it makes overflow.
  return d != Complex(0.0) && std::isfinite(d.real()) && std::isfinite(d.imag());
}

bool finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

bool all_finite(const SParams& p) { return finite(p.s11) && finite(p.s12) && finite(p.s21) && finite(p.s22); }
bool all_finite(const HParams& p) { return finite(p.h11) && finite(p.h12) && finite(p.h21) && finite(p.h22); }
bool all_finite(const YParams& p) { return finite(p.y11) && finite(p.y12) && finite(p.y21) && finite(p.y22); }

template <typename Params>
Converted<Params> checked(const Params& p, const char* failure) {
  if (!all_finite(p)) return {{}, true, failure};
  return {p, false, ""};
}

}  // namespace

// The h-parameters are normalised to z0_ohms. With all four S at zero, d = 1 and h11 = h22 = 1: an
// input impedance of z0_ohms and an output admittance of 1 / z0_ohms.
Converted<HParams> s_to_h(const SParams& s) {
  const Complex d = (1.0 + s.s22) * (1.0 - s.s11) + s.s21 * s.s12;
  if (!usable_divisor(d)) return {{}, true, "S to h: (1 + S22)(1 - S11) + S21 S12 is zero"};
  return checked(HParams{((1.0 + s.s22) * (1.0 + s.s11) - s.s21 * s.s12) / d, 2.0 * s.s12 / d,
                         -2.0 * s.s21 / d, ((1.0 - s.s22) * (1.0 - s.s11) - s.s21 * s.s12) / d},
                 "S to h: (1 + S22)(1 - S11) + S21 S12 is zero");
}

Converted<SParams> h_to_s(const HParams& h) {
  const Complex d = (h.h11 + 1.0) * (h.h22 + 1.0) - h.h12 * h.h21;
  if (!usable_divisor(d)) return {{}, true, "h to S: (1 + h11)(1 + h22) - h12 h21 is zero"};
  return checked(SParams{((h.h11 - 1.0) * (h.h22 + 1.0) - h.h12 * h.h21) / d, 2.0 * h.h12 / d,
                         -2.0 * h.h21 / d, ((1.0 + h.h11) * (1.0 - h.h22) + h.h12 * h.h21) / d},
                 "h to S: (1 + h11)(1 + h22) - h12 h21 is zero");
}

// A network with h11 = 0 can still have S-parameters, but it has no finite Y matrix, so this step
// can fail where h_to_s succeeds.
Converted<YParams> h_to_y(const HParams& h) {
  if (!usable_divisor(h.h11)) return {{}, true, "h to Y: h11 is zero"};
  const Complex det_h = h.h11 * h.h22 - h.h12 * h.h21;
  return checked(YParams{1.0 / h.h11, -h.h12 / h.h11, h.h21 / h.h11, det_h / h.h11}, "h to Y: h11 is zero");
}

Converted<SParams> y_to_s(const YParams& y) {
  const Complex d = (1.0 + y.y11) * (1.0 + y.y22) - y.y12 * y.y21;
  if (!usable_divisor(d)) return {{}, true, "Y to S: (1 + y11)(1 + y22) - y12 y21 is zero"};
  return checked(SParams{((1.0 - y.y11) * (1.0 + y.y22) + y.y12 * y.y21) / d, -2.0 * y.y12 / d,
                         -2.0 * y.y21 / d, ((1.0 + y.y11) * (1.0 - y.y22) + y.y12 * y.y21) / d},
                 "Y to S: (1 + y11)(1 + y22) - y12 y21 is zero");
}

// With h12e = h22e = 0 and h21e = 99, d = 100: h11 falls to a hundredth and h21 becomes -0.99.
Converted<HParams> common_base_h_exact(const HParams& e) {
  const Complex d = (1.0 + e.h21) * (1.0 - e.h12) + e.h11 * e.h22;
  if (!usable_divisor(d))
    return {{}, true, "common-emitter to common-base: (1 + h21e)(1 - h12e) + h11e h22e is zero"};
  return checked(HParams{e.h11 / d, (e.h11 * e.h22 - e.h12 * (1.0 + e.h21)) / d,
                         -(e.h21 * (1.0 - e.h12) + e.h11 * e.h22) / d, e.h22 / d},
                 "common-emitter to common-base: (1 + h21e)(1 - h12e) + h11e h22e is zero");
}

// Leaves h12e and h11e h22e out of the divisor and out of the h21 numerator. When h12e and h22e
// are both zero it agrees with the exact form.
Converted<HParams> common_base_h_first_order(const HParams& e) {
  const Complex a = 1.0 + e.h21;
  if (!usable_divisor(a)) return {{}, true, "common-emitter to common-base: 1 + h21e is zero"};
  return checked(HParams{e.h11 / a, e.h11 * e.h22 / a - e.h12, -e.h21 / a, e.h22 / a},
                 "common-emitter to common-base: 1 + h21e is zero");
}

namespace {

// Runs S to h, the chosen base conversion, then h to S; the first step that fails supplies the
// message.
Converted<SParams> common_base_with(const SParams& ce, Converted<HParams> (*to_base)(const HParams&)) {
  const Converted<HParams> he = s_to_h(ce);
  if (he.singular) return {{}, true, he.failure};
  const Converted<HParams> hb = to_base(he.value);
  if (hb.singular) return {{}, true, hb.failure};
  return h_to_s(hb.value);
}

}  // namespace

Converted<SParams> common_base_exact(const SParams& ce) { return common_base_with(ce, common_base_h_exact); }
Converted<SParams> common_base_first_order(const SParams& ce) {
  return common_base_with(ce, common_base_h_first_order);
}

// The exact divisor equals (1 + h21e)(1 - x) with x = h12e - h11e h22e / (1 + h21e). This returns
// |x|, the relative size of what the first-order divisor drops, or NaN when the device has no
// h-parameters.
double cb_epsilon(const SParams& ce) {
  const Converted<HParams> h = s_to_h(ce);
  if (h.singular) return std::numeric_limits<double>::quiet_NaN();
  const HParams& e = h.value;
  return std::abs(e.h12 - e.h11 * e.h22 / (1.0 + e.h21));
}

// The first-order h21 differs from the exact one by h11e h22e / ((1 + h21e) d). Putting 1 + h21e
// for d gives this estimate; std::norm is the squared magnitude.
double cb_delta(const SParams& ce) {
  const Converted<HParams> h = s_to_h(ce);
  if (h.singular) return std::numeric_limits<double>::quiet_NaN();
  const HParams& e = h.value;
  return std::abs(e.h11 * e.h22) / std::norm(1.0 + e.h21);
}

namespace {
Complex determinant(const SParams& s) { return s.s11 * s.s22 - s.s12 * s.s21; }
}  // namespace

// With S11 = S22 = 0, S12 = 0.1 and S21 = 5, the determinant is -0.5 and K = 1.25 / 1 = 1.25. K
// above 1 proves unconditional stability only together with a determinant magnitude below 1.
double stability_k(const SParams& s) {
  const double numerator = 1.0 - std::norm(s.s11) - std::norm(s.s22) + std::norm(determinant(s));
  return numerator / (2.0 * std::abs(s.s12 * s.s21));
}

// Above 1 this alone means unconditional stability, with no second condition as K needs. The
// example given for K yields 1 / 0.5 = 2.
double mu(const SParams& s) {
  const Complex d = determinant(s);
  return (1.0 - std::norm(s.s11)) / (std::abs(s.s22 - d * std::conj(s.s11)) + std::abs(s.s12 * s.s21));
}

double mu_prime(const SParams& s) {
  const Complex d = determinant(s);
  return (1.0 - std::norm(s.s22)) / (std::abs(s.s11 - d * std::conj(s.s22)) + std::abs(s.s12 * s.s21));
}

double delta_mag(const SParams& s) { return std::abs(determinant(s)); }

// Each part is added in the form where it is a plain sum: RE to h11, C1 to the Y matrix. RE must
// go in first, because C1 connects to the input terminal outside RE, not to the emitter itself.
Converted<SParams> overall_s(const SParams& device_ce, double freq_mhz, double re_ohm, double c1_pf) {
  const Converted<HParams> he = s_to_h(device_ce);
  if (he.singular) return {{}, true, he.failure};
  Converted<HParams> hb = common_base_h_exact(he.value);
  if (hb.singular) return {{}, true, hb.failure};
  // RE in series with the emitter, the input branch of the common-base stage.
  hb.value.h11 += re_ohm / z0_ohms;
  Converted<YParams> y = h_to_y(hb.value);
  if (y.singular) return {{}, true, y.failure};
  // C1 bridges input and output: a two-terminal admittance jB1, normalised.
  // f in MHz and C1 in pF: omega C1 = 2 pi f C1 1e-6 siemens.
  const Complex jb1(0.0, 2.0 * pi * freq_mhz * c1_pf * 1e-6 * z0_ohms);
  // Equal voltages at both ports drive no current through C1, so it adds zero to each row's sum.
  // At 1000 MHz, 1 pF is about 0.00628 siemens before normalising. A zero C1 changes nothing here,
  // yet the path still needs a non-zero h11.
  y.value.y11 += jb1;
  y.value.y12 -= jb1;
  y.value.y21 -= jb1;
  y.value.y22 += jb1;
  return y_to_s(y.value);
}

}  // namespace exact
