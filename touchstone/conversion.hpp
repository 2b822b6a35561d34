#pragma once
// Two-port parameter conversions to S at 50 ohms, in double precision.
// A result that is not finite (a singular matrix on the way) is returned as
// std::nullopt.

#include <complex>
#include <optional>

namespace touchstone {

using Complex = std::complex<double>;

// A two-port matrix, row by row.
struct Matrix2 {
  Complex m11, m12, m21, m22;
};

inline constexpr double system_ohms = 50.0;

// S referred to the real references r1, r2 (ohms) -> S at 50 ohms (power
// waves; for real references pseudo and power waves agree).
std::optional<Matrix2> renormalise_to_50(const Matrix2& s, double r1, double r2);
// A reflection coefficient referred to r ohms -> referred to 50 ohms.
std::optional<Complex> renormalise_reflection_to_50(Complex gamma, double r);

// Absolute parameters (ohms, siemens; H11 in ohms and H22 in siemens, G11 in
// siemens and G22 in ohms) -> S at 50 ohms.
std::optional<Matrix2> z_to_s50(const Matrix2& z);
std::optional<Matrix2> y_to_s50(const Matrix2& y);
std::optional<Matrix2> h_to_s50(const Matrix2& h);
std::optional<Matrix2> g_to_s50(const Matrix2& g);

}  // namespace touchstone
