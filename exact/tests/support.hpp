/*
 * Moves parameter sets between the exact model's types and the nodal reference's, measures how far
 * two results differ, and draws complete design inputs from a seeded generator, so that both
 * calculations can be run on the same case.
 */
#pragma once
// Small helpers shared by the exact model's tests.

#include <algorithm>
#include <cmath>

#include "exact/exact.hpp"
#include "exact/tests/nodal_reference.hpp"

namespace exact_test {

inline exact::SParams to_sparams(const nodal::Matrix2& m) { return {m.a11, m.a12, m.a21, m.a22}; }
inline nodal::Matrix2 to_matrix(const exact::SParams& s) { return {s.s11, s.s12, s.s21, s.s22}; }

// The difference is scaled by the second argument, so the order matters; a zero reference gives
// infinity or NaN.
inline double relative_error(std::complex<double> value, std::complex<double> reference) {
  return std::abs(value - reference) / std::abs(reference);
}
inline double relative_error(double value, double reference) {
  return std::abs(value - reference) / std::abs(reference);
}
inline double worst_relative_error(const exact::SParams& a, const exact::SParams& b) {
  return std::max({relative_error(a.s11, b.s11), relative_error(a.s12, b.s12), relative_error(a.s21, b.s21),
                   relative_error(a.s22, b.s22)});
}

// A random realistic stage design around a generated device.
inline exact::Inputs random_inputs(nodal::DeviceGenerator& g) {
  exact::Inputs in;
  in.device_ce = to_sparams(g.device());
  in.freq_mhz = g.uniform(100.0, 2000.0);
  in.lmax_nh = g.uniform(20.0, 1000.0);
  // About three cases in ten have no CT. The second draw happens only otherwise, so reordering
  // draws changes all later cases of a seed.
  in.ct_pf = g.uniform(0.0, 1.0) < 0.3 ? 0.0 : g.uniform(0.1, 5.0);
  in.rl_ohm = g.uniform(50.0, 2000.0);
  in.re_ohm = g.uniform(0.0, 1.0) < 0.2 ? 0.0 : g.uniform(1.0, 50.0);
  in.c1_pf = g.uniform(0.0, 1.0) < 0.2 ? 0.0 : g.uniform(0.1, 5.0);
  return in;
}

}  // namespace exact_test
