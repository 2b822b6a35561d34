#pragma once
// A slow, obvious reference for the start-up engine, sharing nothing with the
// product: the built stage solved as a circuit by nodal analysis (Gaussian
// elimination of the node equations with 1 A driven into the input), modes
// found on a uniform grid made finer until the angle moves by less than a
// degree between neighbours and refined by bisection, and the slope taken
// by a plain finite difference of the angle.

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <vector>

namespace reference {

using Cx = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

struct Record {
  double mhz = 0;
  Cx s[2][2] = {};  // s[i][j] = S(i+1)(j+1), 50 ohms, common emitter
};

struct Parts {
  double re = 0, c1 = 0, l = 0, ct = 0, rl = 0, c2 = 0;  // ohm, pF, nH, pF, ohm, pF
};

// Solves a x = b for a square complex system by elimination with partial
// pivoting; a and b are overwritten.
inline std::vector<Cx> solve(std::vector<std::vector<Cx>> a, std::vector<Cx> b) {
  const std::size_t n = b.size();
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < n; ++r) {
      const Cx factor = a[r][col] / a[col][col];
      for (std::size_t c = col; c < n; ++c) a[r][c] -= factor * a[col][c];
      b[r] -= factor * b[col];
    }
  }
  std::vector<Cx> x(n);
  for (std::size_t i = n; i-- > 0;) {
    Cx sum = b[i];
    for (std::size_t c = i + 1; c < n; ++c) sum -= a[i][c] * x[c];
    x[i] = sum / a[i][i];
  }
  return x;
}

// The device's S at f: the straight line between the records around f, a
// record's own S at its frequency; with `snap`, also within 1e-9 relative of
// it (as for a single frequency asked for).
inline std::optional<Record> device(const std::vector<Record>& band, double mhz, bool snap = false) {
  for (std::size_t i = 0; i < band.size(); ++i)
    if (mhz == band[i].mhz || (snap && std::abs(mhz - band[i].mhz) <= 1e-9 * band[i].mhz)) return band[i];
  for (std::size_t i = 0; i + 1 < band.size(); ++i) {
    if (!(mhz > band[i].mhz && mhz < band[i + 1].mhz)) continue;
    const double t = (mhz - band[i].mhz) / (band[i + 1].mhz - band[i].mhz);
    Record r;
    r.mhz = mhz;
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q) r.s[p][q] = (1.0 - t) * band[i].s[p][q] + t * band[i + 1].s[p][q];
    return r;
  }
  return std::nullopt;
}

// The device's common-emitter admittances in siemens: (I + S) Y50 = (I - S).
inline void admittances(const Record& r, Cx y[2][2]) {
  for (int col = 0; col < 2; ++col) {
    std::vector<std::vector<Cx>> a(2, std::vector<Cx>(2));
    std::vector<Cx> b(2);
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) a[i][j] = (i == j ? 1.0 : 0.0) + r.s[i][j];
      b[i] = (i == col ? 1.0 : 0.0) - r.s[i][col];
    }
    const std::vector<Cx> x = solve(a, b);
    for (int i = 0; i < 2; ++i) y[i][col] = x[i] / 50.0;
  }
}

// The stage at f: nodes input (the outer input terminal), emitter and
// collector, the base grounded. Returns the loop Gamma_S Gamma_in.
inline std::optional<Cx> loop(const std::vector<Record>& band, const Parts& p, double mhz,
                              bool snap = false) {
  const std::optional<Record> r = device(band, mhz, snap);
  if (!r) return std::nullopt;
  Cx y[2][2];
  admittances(*r, y);
  const double w = 2.0 * pi * mhz * 1e6;
  const Cx j(0.0, 1.0);
  // Node numbers; -1 is ground. RE = 0 joins the emitter to the input; a
  // short at the collector grounds it.
  const int in = 0;
  const int em = p.re == 0.0 ? 0 : 1;
  const bool collector_shorted = p.l == 0.0 || p.rl == 0.0;
  const int co = collector_shorted ? -1 : (p.re == 0.0 ? 1 : 2);
  const std::size_t n = p.re == 0.0 ? 1 + (co >= 0) : 2 + (co >= 0);
  std::vector<std::vector<Cx>> m(n, std::vector<Cx>(n, 0.0));
  const auto add = [&](int a, int b, Cx v) {
    if (a >= 0 && b >= 0) m[a][b] += v;
  };
  const auto branch = [&](int a, int b, Cx g) {  // an admittance between two nodes
    add(a, a, g);
    add(b, b, g);
    add(a, b, -g);
    add(b, a, -g);
  };
  // The transistor: port 1 base-emitter, port 2 collector-emitter, base at 0 V.
  // Currents into the collector and the emitter in terms of Vc, Ve.
  add(co, co, y[1][1]);
  add(co, em, -(y[1][0] + y[1][1]));
  add(em, co, -(y[0][1] + y[1][1]));
  add(em, em, y[0][0] + y[0][1] + y[1][0] + y[1][1]);
  if (p.re != 0.0) branch(in, em, 1.0 / p.re);
  branch(in, co, j * w * p.c1 * 1e-12);
  if (!collector_shorted) {
    const Cx load = 1.0 / p.rl + 1.0 / (j * w * p.l * 1e-9) + j * w * p.ct * 1e-12;
    add(co, co, load);
  }
  std::vector<Cx> drive(n, 0.0);
  drive[in] = 1.0;
  const Cx z_in = solve(m, drive)[in];
  const Cx gamma_in = (z_in - 50.0) / (z_in + 50.0);
  const Cx y_source = j * w * p.c2 * 1e-12;
  const Cx gamma_source = (1.0 / 50.0 - y_source) / (1.0 / 50.0 + y_source);
  return gamma_source * gamma_in;
}

struct Mode {
  double mhz = 0, mag = 0, slope_deg_per_mhz = 0, q = 0;
};

// d arg loop / df in radians per MHz at f, from differences that stay in
// one record interval: central inside it, one-sided of second order at its
// ends (into the interval above, or below at the last record).
inline double angle_rate(const std::vector<Record>& band, const Parts& p, double f) {
  double lo = band.front().mhz, hi = band.back().mhz;
  for (std::size_t i = 0; i + 1 < band.size(); ++i)
    if (f >= band[i].mhz && f < band[i + 1].mhz) lo = band[i].mhz, hi = band[i + 1].mhz;
  if (f >= band.back().mhz) lo = band[band.size() - 2].mhz;
  const double h = 1e-7 * f;
  const auto turn = [&](double a, double b) { return std::arg(*loop(band, p, b) / *loop(band, p, a)); };
  if (f - h > lo && f + h < hi) return turn(f - h, f + h) / (2.0 * h);
  const double d = f + 2.0 * h < hi ? h : -h;
  return (4.0 * turn(f, f + d) - turn(f, f + 2.0 * d)) / (2.0 * d);
}

// The modes on the band's whole range, in increasing frequency.
inline std::vector<Mode> modes(const std::vector<Record>& band, const Parts& p) {
  std::vector<Mode> found;
  const auto add_mode = [&](double f) {
    Mode m;
    m.mhz = f;
    m.mag = std::abs(*loop(band, p, f));
    // On a record, the slope is taken at the record.
    double at = f;
    for (const Record& r : band)
      if (std::abs(f - r.mhz) <= 1e-9 * r.mhz) at = r.mhz;
    const double rate = angle_rate(band, p, at);
    m.slope_deg_per_mhz = rate * 180.0 / pi;
    m.q = f / 2.0 * std::abs(rate);
    found.push_back(m);
  };
  // A grid over each record interval, fine enough that the angle moves by
  // under a degree per step.
  std::vector<double> f{band.front().mhz};
  std::vector<Cx> v{*loop(band, p, band.front().mhz)};
  for (std::size_t i = 0; i + 1 < band.size(); ++i) {
    const double a = band[i].mhz, b = band[i + 1].mhz;
    for (std::size_t points = 64;; points *= 2) {
      std::vector<double> fi;
      std::vector<Cx> vi;
      double worst = 0.0;
      Cx previous = v.back();
      for (std::size_t k = 1; k <= points; ++k) {
        fi.push_back(k == points ? b : a + (b - a) * static_cast<double>(k) / static_cast<double>(points));
        vi.push_back(*loop(band, p, fi.back()));
        worst = std::max(worst, std::abs(std::arg(vi.back() / previous)));
        previous = vi.back();
      }
      if (worst < pi / 180.0 || points >= (1u << 16)) {
        f.insert(f.end(), fi.begin(), fi.end());
        v.insert(v.end(), vi.begin(), vi.end());
        break;
      }
    }
  }
  const std::size_t n = f.size();
  const auto right = [&](std::size_t k) { return v[k].real() > 0.0; };
  const auto sign = [&](std::size_t k) { return v[k].imag() > 0.0 ? 1 : (v[k].imag() < 0.0 ? -1 : 0); };
  // The ends: on angle 0 and moving away from it.
  const auto end_mode = [&](std::size_t e, std::size_t next) {
    if (right(e) && right(next) && std::abs(std::arg(v[e])) <= 1e-12 && sign(next) != 0 &&
        (sign(e) == 0 || sign(e) == sign(next)))
      add_mode(f[e]);
  };
  if (n >= 2) end_mode(0, 1);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (!right(k) || !right(k + 1)) continue;
    if (sign(k + 1) == 0 && k + 2 < n && right(k + 2) && sign(k) * sign(k + 2) < 0) add_mode(f[k + 1]);
    if (sign(k) * sign(k + 1) >= 0) continue;
    double lo = f[k], hi = f[k + 1];
    const int lo_sign = sign(k);
    for (int it = 0; it < 200 && hi - lo > 1e-14 * hi; ++it) {
      const double mid = 0.5 * (lo + hi);
      const double im = loop(band, p, mid)->imag();
      if ((im > 0.0 ? 1 : -1) == lo_sign)
        lo = mid;
      else
        hi = mid;
    }
    add_mode(0.5 * (lo + hi));
  }
  if (n >= 2) end_mode(n - 1, n - 2);
  std::sort(found.begin(), found.end(), [](const Mode& a, const Mode& b) { return a.mhz < b.mhz; });
  // Two crossings within 1e-9 relative are a touch of 0, not two modes.
  std::vector<Mode> kept;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i + 1 < found.size() && found[i + 1].mhz - found[i].mhz <= 1e-9 * found[i + 1].mhz)
      ++i;
    else
      kept.push_back(found[i]);
  }
  return kept;
}

}  // namespace reference
