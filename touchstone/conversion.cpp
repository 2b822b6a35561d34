#include "touchstone/conversion.hpp"

#include <cmath>

namespace touchstone {
namespace {

bool finite(Complex value) { return std::isfinite(value.real()) && std::isfinite(value.imag()); }

std::optional<Matrix2> checked(const Matrix2& m) {
  if (finite(m.m11) && finite(m.m12) && finite(m.m21) && finite(m.m22)) return m;
  return std::nullopt;
}

// a * b^-1 for 2x2 matrices.
Matrix2 times_inverse(const Matrix2& a, const Matrix2& b) {
  const Complex det = b.m11 * b.m22 - b.m12 * b.m21;
  const Matrix2 inv{b.m22 / det, -b.m12 / det, -b.m21 / det, b.m11 / det};
  return {a.m11 * inv.m11 + a.m12 * inv.m21, a.m11 * inv.m12 + a.m12 * inv.m22,
          a.m21 * inv.m11 + a.m22 * inv.m21, a.m21 * inv.m12 + a.m22 * inv.m22};
}

// (n - I)(n + I)^-1 for a matrix n normalised to 50 ohms.
std::optional<Matrix2> cayley(const Matrix2& n) {
  const Matrix2 minus{n.m11 - 1.0, n.m12, n.m21, n.m22 - 1.0};
  const Matrix2 plus{n.m11 + 1.0, n.m12, n.m21, n.m22 + 1.0};
  return checked(times_inverse(minus, plus));
}

}  // namespace

std::optional<Matrix2> renormalise_to_50(const Matrix2& s, double r1, double r2) {
  // With g_i = (50 - R_i)/(50 + R_i) the new waves are a' = K(a - G b) and
  // b' = K(b - G a), K_i = (R_i + 50)/(2 sqrt(50 R_i)), so
  // S' = K (S - G)(I - G S)^-1 K^-1. Unlike the route through Z this has no
  // pole where I - S is singular (an open circuit, for one).
  const double g1 = (system_ohms - r1) / (system_ohms + r1);
  const double g2 = (system_ohms - r2) / (system_ohms + r2);
  const Matrix2 s_minus_g{s.m11 - g1, s.m12, s.m21, s.m22 - g2};
  const Matrix2 i_minus_gs{1.0 - g1 * s.m11, -g1 * s.m12, -g2 * s.m21, 1.0 - g2 * s.m22};
  Matrix2 result = times_inverse(s_minus_g, i_minus_gs);
  if (r1 != r2) {
    // K only scales the off-diagonal terms: K_1/K_2 and its inverse.
    const double k1 = (r1 + system_ohms) / (2.0 * std::sqrt(system_ohms * r1));
    const double k2 = (r2 + system_ohms) / (2.0 * std::sqrt(system_ohms * r2));
    result.m12 *= k1 / k2;
    result.m21 *= k2 / k1;
  }
  return checked(result);
}

std::optional<Complex> renormalise_reflection_to_50(Complex gamma, double r) {
  const double g = (system_ohms - r) / (system_ohms + r);
  const Complex result = (gamma - g) / (1.0 - g * gamma);
  if (!finite(result)) return std::nullopt;
  return result;
}

std::optional<Matrix2> z_to_s50(const Matrix2& z) {
  return cayley({z.m11 / system_ohms, z.m12 / system_ohms, z.m21 / system_ohms, z.m22 / system_ohms});
}

std::optional<Matrix2> y_to_s50(const Matrix2& y) {
  const Matrix2 n{y.m11 * system_ohms, y.m12 * system_ohms, y.m21 * system_ohms, y.m22 * system_ohms};
  return checked(
      times_inverse({1.0 - n.m11, -n.m12, -n.m21, 1.0 - n.m22}, {n.m11 + 1.0, n.m12, n.m21, n.m22 + 1.0}));
}

std::optional<Matrix2> h_to_s50(const Matrix2& h) {
  const Complex h11 = h.m11 / system_ohms;
  const Complex h22 = h.m22 * system_ohms;
  const Complex h12h21 = h.m12 * h.m21;
  const Complex delta = (h11 + 1.0) * (h22 + 1.0) - h12h21;
  return checked({((h11 - 1.0) * (h22 + 1.0) - h12h21) / delta, 2.0 * h.m12 / delta, -2.0 * h.m21 / delta,
                  ((1.0 + h11) * (1.0 - h22) + h12h21) / delta});
}

std::optional<Matrix2> g_to_s50(const Matrix2& g) {
  // G of a two-port is H of the same two-port with its ports swapped
  // (h'11 = g22, h'12 = g21, h'21 = g12, h'22 = g11): convert that and swap
  // back, which needs no matrix inverse.
  const auto swapped = h_to_s50({g.m22, g.m21, g.m12, g.m11});
  if (!swapped) return std::nullopt;
  return Matrix2{swapped->m22, swapped->m21, swapped->m12, swapped->m11};
}

}  // namespace touchstone
