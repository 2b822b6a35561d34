#pragma once
// A double-precision model of the network chain, written from the textbook
// formulas with std::complex and the true pi. It shares no code with the
// single-precision model, so agreement to about 1e-5 checks the physics and
// the parameter indices rather than the rounding.

#include <cmath>
#include <complex>
#include <numbers>

namespace network_reference {

using C = std::complex<double>;

struct TwoPort {
  C p11, p12, p21, p22;
};

inline C phasor(double magnitude, double degrees) {
  return std::polar(1.0, degrees * std::numbers::pi / 180.0) * magnitude;
}

inline double degrees_of(C z) { return std::arg(z) * 180.0 / std::numbers::pi; }

inline TwoPort s_to_h(const TwoPort& s) {
  const C d = (1.0 + s.p22) * (1.0 - s.p11) + s.p21 * s.p12;
  return {((1.0 + s.p22) * (1.0 + s.p11) - s.p21 * s.p12) / d, 2.0 * s.p12 / d, -2.0 * s.p21 / d,
          ((1.0 - s.p22) * (1.0 - s.p11) - s.p21 * s.p12) / d};
}

// The first-order common-emitter to common-base relations the stage uses.
inline TwoPort ce_to_cb(const TwoPort& e) {
  const C a = 1.0 + e.p21;
  return {e.p11 / a, e.p11 * e.p22 / a - e.p12, -e.p21 / a, e.p22 / a};
}

inline TwoPort h_to_y(const TwoPort& h) {
  const C det = h.p11 * h.p22 - h.p12 * h.p21;
  return {1.0 / h.p11, -h.p12 / h.p11, h.p21 / h.p11, det / h.p11};
}

inline TwoPort y_to_s(const TwoPort& y) {
  const C det = (1.0 + y.p11) * (1.0 + y.p22) - y.p12 * y.p21;
  return {((1.0 - y.p11) * (1.0 + y.p22) + y.p12 * y.p21) / det, -2.0 * y.p12 / det, -2.0 * y.p21 / det,
          ((1.0 + y.p11) * (1.0 - y.p22) + y.p12 * y.p21) / det};
}

// The stage: RE (ohms) in series with the emitter, C1 (pF) from emitter to
// collector at FREQ (MHz), everything normalised to 50 ohms.
// The Y-parameters of the stage, with RE and C1 in place.
inline TwoPort embedded_y(const TwoPort& common_emitter_s, double freq_mhz, double re_ohms, double c1_pf) {
  TwoPort h = ce_to_cb(s_to_h(common_emitter_s));
  h.p11 += re_ohms / 50.0;
  TwoPort y = h_to_y(h);
  const C jb(0.0, 2.0 * std::numbers::pi * freq_mhz * 1e6 * c1_pf * 1e-12 * 50.0);
  y.p11 += jb;
  y.p12 -= jb;
  y.p21 -= jb;
  y.p22 += jb;
  return y;
}

inline TwoPort overall_s(const TwoPort& common_emitter_s, double freq_mhz, double re_ohms, double c1_pf) {
  return y_to_s(embedded_y(common_emitter_s, freq_mhz, re_ohms, c1_pf));
}

inline double k_factor(const TwoPort& s) {
  const C delta = s.p11 * s.p22 - s.p12 * s.p21;
  return (1.0 - std::norm(s.p11) - std::norm(s.p22) + std::norm(delta)) /
         (2.0 * std::abs(s.p12) * std::abs(s.p21));
}

}  // namespace network_reference
