#pragma once
// An independent reference for the exact model, written apart from it: the
// stage solved by nodal analysis. The transistor's common-emitter Y matrix
// (from S by matrix algebra, not through h-parameters) becomes its indefinite
// admittance matrix; with the base grounded, RE and C1 are stamped as branch
// admittances, the internal emitter node is eliminated (Kron reduction), and
// the two-port Y matrix is turned back into S by matrix algebra.

#include <cmath>
#include <complex>
#include <random>

namespace nodal {

using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

struct Matrix2 {
  Complex a11, a12, a21, a22;
};

inline Matrix2 operator+(const Matrix2& x, const Matrix2& y) {
  return {x.a11 + y.a11, x.a12 + y.a12, x.a21 + y.a21, x.a22 + y.a22};
}
inline Matrix2 operator-(const Matrix2& x, const Matrix2& y) {
  return {x.a11 - y.a11, x.a12 - y.a12, x.a21 - y.a21, x.a22 - y.a22};
}
inline Matrix2 operator*(const Matrix2& x, const Matrix2& y) {
  return {x.a11 * y.a11 + x.a12 * y.a21, x.a11 * y.a12 + x.a12 * y.a22, x.a21 * y.a11 + x.a22 * y.a21,
          x.a21 * y.a12 + x.a22 * y.a22};
}
inline Matrix2 inverse(const Matrix2& x) {
  const Complex det = x.a11 * x.a22 - x.a12 * x.a21;
  return {x.a22 / det, -x.a12 / det, -x.a21 / det, x.a11 / det};
}
inline const Matrix2 identity{1.0, 0.0, 0.0, 1.0};

// Normalised to 50 ohms: Y = (I - S)(I + S)^-1 and S = (I - Y)(I + Y)^-1.
inline Matrix2 s_to_y(const Matrix2& s) { return (identity - s) * inverse(identity + s); }
inline Matrix2 y_to_s(const Matrix2& y) { return (identity - y) * inverse(identity + y); }

struct Stage {
  Matrix2 s;  // common-emitter S of the device
  double freq_mhz = 0;
  double re_ohm = 0;  // RE between the input terminal and the emitter
  double c1_pf = 0;   // C1 between the input terminal and the collector
};

// The stage's two-port Y matrix (port 1 the input terminal, port 2 the
// collector, both against the grounded base), normalised.
inline Matrix2 stage_y(const Stage& stage) {
  const Matrix2 y = s_to_y(stage.s);  // ports base-emitter, collector-emitter
  // Indefinite admittance matrix over (base, collector, emitter); with the
  // base grounded only the emitter and collector rows remain.
  const Complex yee = y.a11 + y.a12 + y.a21 + y.a22;
  const Complex yec = -(y.a12 + y.a22);
  const Complex yce = -(y.a21 + y.a22);
  const Complex ycc = y.a22;
  // Nodes: 0 input, 1 collector, 2 emitter.
  Complex n[3][3] = {};
  n[2][2] = yee;
  n[2][1] = yec;
  n[1][2] = yce;
  n[1][1] = ycc;
  const auto stamp = [&](int p, int q, Complex g) {
    n[p][p] += g;
    n[q][q] += g;
    n[p][q] -= g;
    n[q][p] -= g;
  };
  const Complex jb1(0.0, 2.0 * pi * stage.freq_mhz * 1e6 * stage.c1_pf * 1e-12 * 50.0);
  if (stage.re_ohm == 0.0) {
    // The input terminal is the emitter: merge nodes 0 and 2.
    Matrix2 m{n[2][2], n[2][1], n[1][2], n[1][1]};
    m.a11 += jb1;
    m.a22 += jb1;
    m.a12 -= jb1;
    m.a21 -= jb1;
    return m;
  }
  stamp(0, 2, 50.0 / stage.re_ohm);
  stamp(0, 1, jb1);
  // Kron reduction of node 2.
  Matrix2 m{};
  const int ports[2] = {0, 1};
  Complex* out[2][2] = {{&m.a11, &m.a12}, {&m.a21, &m.a22}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      *out[i][j] = n[ports[i]][ports[j]] - n[ports[i]][2] * n[2][ports[j]] / n[2][2];
  return m;
}

inline Matrix2 stage_s(const Stage& stage) { return y_to_s(stage_y(stage)); }

// Input reflection with a load admittance (siemens) at the collector, from
// the input admittance of the loaded two-port.
inline Complex input_reflection(const Matrix2& y, Complex load_siemens) {
  const Complex yl = load_siemens * 50.0;
  const Complex yin = y.a11 - y.a12 * y.a21 / (y.a22 + yl);
  return (1.0 - yin) / (1.0 + yin);
}
inline Complex output_reflection(const Matrix2& y, Complex source_siemens) {
  const Complex ys = source_siemens * 50.0;
  const Complex yout = y.a22 - y.a12 * y.a21 / (y.a11 + ys);
  return (1.0 - yout) / (1.0 + yout);
}

// The load: an inductance (nH) in parallel with RL (ohms), in siemens.
inline Complex inductor_with_resistor(double freq_mhz, double l_nh, double rl_ohm) {
  const double omega = 2.0 * pi * freq_mhz * 1e6;
  return Complex(1.0 / rl_ohm, -1.0 / (omega * l_nh * 1e-9));
}

// Random realistic common-emitter data of a bipolar transistor between
// 100 MHz and 2 GHz: non-reciprocal, |S12| and |S21| and their phases apart.
// The generator's raw bits are used directly so that the cases are the same
// with every standard library.
class DeviceGenerator {
 public:
  explicit DeviceGenerator(std::uint64_t seed) : bits_(seed) {}
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(bits_() >> 11) * 0x1p-53;
  }
  Complex polar(double mag_lo, double mag_hi, double deg_lo, double deg_hi) {
    return std::polar(uniform(mag_lo, mag_hi), uniform(deg_lo, deg_hi) * pi / 180.0);
  }
  Matrix2 device() {
    const Complex s11 = polar(0.2, 0.85, -180.0, -30.0);
    const Complex s12 = polar(0.02, 0.2, 10.0, 80.0);
    const Complex s21 = polar(1.0, 12.0, 40.0, 170.0);
    const Complex s22 = polar(0.2, 0.9, -90.0, -10.0);
    return {s11, s12, s21, s22};
  }

 private:
  std::mt19937_64 bits_;
};

}  // namespace nodal
