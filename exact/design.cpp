// The design of one point in the exact model: overall S-parameters, the search
// for the load inductor, the input resonance with C2 and S22 PRIME.
//
// The search keeps the classic rule so that outcomes compare between models:
// trials n = 1, 2, 3, ... nH (the trial is the net inductance of L with CT);
// it succeeds at the first n with |Gamma_in(n)| >= M (the margin, 1 unless
// asked otherwise) and gives up at the first n before that whose inductor, in
// nH truncated toward zero, exceeds LMAX; it ends as no_inductor after the
// trial at 2^24 nH. It does not step: Gamma_in is a bilinear function of the
// load's susceptance, so |Gamma_in|^2 - M^2 is (times a positive factor) a
// real quadratic in the trial inductance, whose roots give every stretch
// with |Gamma_in| >= M; the
// inductor is monotone on each side of any resonance of a negative CT, so the
// first trial past LMAX is a binary search. The direct evaluation of the
// circuit decides every trial the quadratic points at.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "exact/exact.hpp"
#include "exact/first_true.hpp"

namespace exact {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double last_trial = static_cast<double>(last_trial_nh);

// Reactance in ohms of 1 nH at f MHz.
double ohms_per_nh(double freq_mhz) { return 2.0 * pi * freq_mhz * 1e-3; }

// (2 pi f)^2 CT 1e-9: the inductor L stands with CT for the trial inductance
// l where 1/L = 1/l + kappa (f in MHz, CT in pF, inductances in nH).
double ct_susceptance_per_nh(double freq_mhz, double ct_pf) {
  const double omega = 2.0 * pi * freq_mhz;
  return omega * omega * ct_pf * 1e-9;
}

// Numerator and denominator of Gamma_in = S11 + S12 S21 GL / (1 - S22 GL).
struct InputFraction {
  Complex numerator, denominator;
};
InputFraction input_fraction(const SParams& s, Complex gamma_load) {
  const Complex denominator = 1.0 - s.s22 * gamma_load;
  return {s.s11 * denominator + s.s12 * s.s21 * gamma_load, denominator};
}

// Positive exactly where |Gamma_in| > M, zero where it is M; continuous in the
// trial inductance, and free of the division (a pole of Gamma_in is simply a
// large excess). M = 1 multiplies exactly, so the classic rule is unchanged.
double reflection_excess(const SParams& s, const Inputs& in, double l_trial_nh) {
  const InputFraction f = input_fraction(s, load_reflection(in.freq_mhz, in.rl_ohm, l_trial_nh));
  return std::abs(f.numerator) - in.margin * std::abs(f.denominator);
}

// |Gamma_in(l)|^2 - M^2 times |C s - D|^2 / (positive constant): the quadratic
// q2 l^2 + q1 l + q0. With rho = RL/50 and s = XL/50 the normalised load
// admittance is 1/rho - j/s, and Gamma_in = (A s - B) / (C s - D) with
//   A = S11 (rho + 1) - Det (rho - 1),  B = j rho (S11 + Det),
//   C = (rho + 1) - S22 (rho - 1),      D = j rho (1 + S22).
// Scaling by rho keeps RL = 0 (a short, Gamma_in constant) in the same form.
struct Quadratic {
  double q2, q1, q0;
  double at(double l) const { return (q2 * l + q1) * l + q0; }
};
// M^2 = 1 leaves every product exact, as without a margin.
Quadratic excess_quadratic(const SParams& s, double freq_mhz, double rl_ohm, double margin) {
  const double m2 = margin * margin;
  const double rho = rl_ohm / z0_ohms;
  const Complex det = s.s11 * s.s22 - s.s12 * s.s21;
  const Complex j(0.0, 1.0);
  const Complex a = s.s11 * (rho + 1.0) - det * (rho - 1.0);
  const Complex b = j * rho * (s.s11 + det);
  const Complex c = (rho + 1.0) - s.s22 * (rho - 1.0);
  const Complex d = j * rho * (1.0 + s.s22);
  const double k = ohms_per_nh(freq_mhz) / z0_ohms;  // s = k l
  const double cross = (a * std::conj(b) - m2 * (c * std::conj(d))).real();
  return {(std::norm(a) - m2 * std::norm(c)) * k * k, -2.0 * cross * k, std::norm(b) - m2 * std::norm(d)};
}

// At most N values, kept in place: a point's roots and stretches are few,
// and a vector's allocations took 4 % of the model's time.
template <typename T, std::size_t N>
class Few {
 public:
  void push_back(const T& value) { items_.at(size_++) = value; }
  T& back() { return items_[size_ - 1]; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T* begin() { return items_.data(); }
  T* end() { return items_.data() + size_; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + size_; }

 private:
  std::array<T, N> items_{};
  std::size_t size_ = 0;
};

// The positive roots of the quadratic, in increasing order (a double root,
// where the curve only touches zero, is no change of sign and is left out).
Few<double, 2> positive_roots(const Quadratic& q) {
  Few<double, 2> found;
  if (q.q2 == 0.0) {
    if (q.q1 != 0.0) found.push_back(-q.q0 / q.q1);
  } else {
    const double discriminant = q.q1 * q.q1 - 4.0 * q.q2 * q.q0;
    if (discriminant > 0.0) {
      // The stable pair: no cancellation in either root.
      const double t = -0.5 * (q.q1 + std::copysign(std::sqrt(discriminant), q.q1));
      found.push_back(t / q.q2);
      if (t != 0.0) found.push_back(q.q0 / t);
    }
  }
  Few<double, 2> roots;
  for (const double r : found)
    if (r > 0.0 && std::isfinite(r)) roots.push_back(r);
  if (roots.size() == 2 && roots[1] < roots[0]) std::swap(roots[0], roots[1]);
  return roots;
}

// Stretches [from, to] of trial inductance (l > 0) with |Gamma_in| >= M.
struct Stretch {
  double from, to;
};
using Stretches = Few<Stretch, 3>;
Stretches stretches_at_or_above_margin(const Quadratic& q) {
  Few<double, 4> edges;
  edges.push_back(0.0);
  for (const double root : positive_roots(q)) edges.push_back(root);
  edges.push_back(std::numeric_limits<double>::infinity());
  Stretches stretches;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    const double lo = edges[i], hi = edges[i + 1];
    const double inside = std::isinf(hi) ? (lo == 0.0 ? 1.0 : 2.0 * lo) : 0.5 * (lo + hi);
    if (q.at(inside) < 0.0) continue;
    if (!stretches.empty() && stretches.back().to == lo)
      stretches.back().to = hi;
    else
      stretches.push_back({lo, hi});
  }
  return stretches;
}

// The first trial of the stretch, decided by the circuit itself: the
// quadratic's rounding can put an edge a hair to either side of a whole nH.
std::optional<std::int32_t> first_trial_in(const Stretch& stretch, const SParams& s, const Inputs& in) {
  const double slack = 1e-9 * std::max(1.0, stretch.to);
  const auto inside = [&](double n) { return n >= 1.0 && n <= last_trial && n <= stretch.to + slack; };
  double n = std::max(1.0, std::ceil(stretch.from));
  if (!inside(n)) return std::nullopt;
  if (reflection_excess(s, in, n) < 0.0) {
    if (!inside(n + 1.0) || reflection_excess(s, in, n + 1.0) < 0.0) return std::nullopt;
    return static_cast<std::int32_t>(n + 1.0);
  }
  if (n - 1.0 >= std::max(1.0, stretch.from - slack) && reflection_excess(s, in, n - 1.0) >= 0.0) n -= 1.0;
  return static_cast<std::int32_t>(n);
}

// True where the inductor for trial n, truncated to whole nH, exceeds LMAX.
bool inductor_beyond_lmax(const Inputs& in, double n) {
  return std::trunc(inductor_for_trial(in.freq_mhz, in.ct_pf, n)) > in.lmax_nh;
}

// The first trial whose inductor exceeds LMAX. 1 + n kappa changes sign at
// most once (only a negative CT makes it fall), and the inductor
// n / (1 + n kappa) rises with n on each side of that place, so each side is
// monotone (the rounded operations keep it so). Below the sign change the
// inductor reaches the next whole nH above LMAX, T, where n >= T / (1 - T
// kappa): the guess that spares most of the binary search.
std::optional<std::int32_t> first_trial_beyond_lmax(const Inputs& in) {
  const double kappa = ct_susceptance_per_nh(in.freq_mhz, in.ct_pf);
  const auto susceptance_not_positive = [&](double n) { return 1.0 + n * kappa <= 0.0; };
  const double sign_change =
      first_true(1.0, last_trial, susceptance_not_positive, -1.0 / kappa).value_or(last_trial + 1.0);
  const auto beyond = [&](double n) { return inductor_beyond_lmax(in, n); };
  const double next_whole = std::floor(in.lmax_nh) + 1.0;
  std::optional<double> n =
      first_true(1.0, sign_change - 1.0, beyond, std::ceil(next_whole / (1.0 - next_whole * kappa)));
  if (!n) n = first_true(sign_change, last_trial, beyond);
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

// The crossing inside (lo, hi] where the excess rises through zero, from the
// quadratic's root as first guess, polished on the circuit itself with a
// bracketing secant (Illinois) to about 1e-13 relative.
double refine_crossing(const SParams& s, const Inputs& in, double lo, double hi, double guess) {
  const auto excess = [&](double l) { return reflection_excess(s, in, l); };
  double f_lo = excess(lo), f_hi = excess(hi);
  if (!(f_lo < 0.0) || !(f_hi >= 0.0)) return guess;  // no usable bracket: the closed form stands
  double x = guess > lo && guess < hi ? guess : 0.5 * (lo + hi);
  int side = 0;
  for (int iteration = 0; iteration < 100; ++iteration) {
    const double f = excess(x);
    if (f >= 0.0) {
      hi = x;
      f_hi = f;
      if (side == 1) f_lo *= 0.5;
      side = 1;
    } else {
      lo = x;
      f_lo = f;
      if (side == -1) f_hi *= 0.5;
      side = -1;
    }
    if (f == 0.0 || hi - lo <= 1e-13 * hi) break;
    x = hi - f_hi * (hi - lo) / (f_hi - f_lo);
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
  }
  return hi;
}

bool finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

void clear_tuning(Result& r) {
  r.l_crossing_nh = r.l_nh = r.c2_pf = nan;
  r.gamma_load = r.gamma_in = r.gamma_input = r.s22_prime = Complex(nan, nan);
}

Result failed(Result r, std::string message) {
  clear_tuning(r);
  r.outcome = Outcome::error;
  r.error = std::move(message);
  return r;
}

}  // namespace

Complex load_reflection(double freq_mhz, double rl_ohm, double l_trial_nh) {
  const double xl = ohms_per_nh(freq_mhz) * l_trial_nh;
  // Either element a short makes the parallel pair a short.
  if (rl_ohm == 0.0 || xl == 0.0) return -1.0;
  const Complex zl = Complex(0.0, xl) * rl_ohm / Complex(rl_ohm, xl);
  return (zl - z0_ohms) / (zl + z0_ohms);
}

Complex parts_load_reflection(double freq_mhz, double l_nh, double ct_pf, double rl_ohm) {
  if (rl_ohm == 0.0 || l_nh == 0.0) return -1.0;
  // One admittance in siemens: omega CT 1e-12 and 1/(omega L 1e-9) with
  // omega = 2 pi f 1e6 (f in MHz, CT in pF, L in nH).
  const double omega = 2.0 * pi * freq_mhz;
  const Complex y_tank(0.0, omega * ct_pf * 1e-6 - 1.0 / (omega * l_nh * 1e-3));
  const Complex y_load = 1.0 / rl_ohm + y_tank;
  return (1.0 / z0_ohms - y_load) / (1.0 / z0_ohms + y_load);
}

Complex capacitor_reflection(double freq_mhz, double c2_pf) {
  if (c2_pf == 0.0) return 1.0;
  const double omega = 2.0 * pi * freq_mhz;
  const Complex zs(0.0, -1.0 / (omega * c2_pf * 1e-6));
  return (zs - z0_ohms) / (zs + z0_ohms);
}

Complex input_reflection(const SParams& s, Complex gamma_load) {
  const InputFraction f = input_fraction(s, gamma_load);
  return f.numerator / f.denominator;
}

Complex output_reflection(const SParams& s, Complex gamma_source) {
  return s.s22 + s.s12 * s.s21 * gamma_source / (1.0 - s.s11 * gamma_source);
}

double inductor_for_trial(double freq_mhz, double ct_pf, double l_trial_nh) {
  // In this form a CT of 0 gives the trial inductance itself, exactly.
  return l_trial_nh / (1.0 + l_trial_nh * ct_susceptance_per_nh(freq_mhz, ct_pf));
}

Result design(const Inputs& in) {
  Result r;
  clear_tuning(r);
  const Converted<SParams> overall = overall_s(in.device_ce, in.freq_mhz, in.re_ohm, in.c1_pf);
  if (overall.singular) return failed(r, overall.failure);
  const SParams& s = overall.value;
  r.overall = s;
  r.k = stability_k(s);
  r.mu = mu(s);
  r.mu_prime = mu_prime(s);
  r.delta_mag = delta_mag(s);

  const Stretches stretches =
      stretches_at_or_above_margin(excess_quadratic(s, in.freq_mhz, in.rl_ohm, in.margin));
  std::optional<std::int32_t> success;
  const Stretch* success_stretch = nullptr;
  double gap_start = 0.0;  // where the stretch before the successful one ends
  for (const Stretch& stretch : stretches) {
    success = first_trial_in(stretch, s, in);
    if (success) {
      success_stretch = &stretch;
      break;
    }
    gap_start = stretch.to;
  }
  const std::optional<std::int32_t> give_up = first_trial_beyond_lmax(in);

  // A trial first tests |Gamma_in|, then its inductor: success wins a tie.
  const bool succeeded = success && (!give_up || *success <= *give_up);
  r.trial_nh = succeeded ? *success : give_up.value_or(last_trial_nh);
  for (const Stretch& stretch : stretches)
    if (&stretch != success_stretch && stretch.to < r.trial_nh) r.grid_stepped_over = true;
  if (!succeeded) {
    r.outcome = Outcome::no_inductor;
    return r;
  }

  // The crossing in (n - 1, n], or in (0, 1] for the first trial. If the
  // stretch reaches down to 0 (|Gamma_in| >= M already with the output
  // shorted by a vanishing inductance), there is no crossing: the limit
  // L -> 0 is the design, reported at l = 0 with the short as load.
  const double n = r.trial_nh;
  if (success_stretch->from <= 0.0 && n == 1.0) {
    r.l_crossing_nh = 0.0;
  } else {
    // Below the stretch and above the one before it, |Gamma_in| < M.
    const double lo = std::max(n - 1.0, 0.5 * (gap_start + std::max(success_stretch->from, 0.0)));
    r.l_crossing_nh = refine_crossing(s, in, lo, n, std::clamp(success_stretch->from, lo, n));
  }
  r.l_nh = inductor_for_trial(in.freq_mhz, in.ct_pf, r.l_crossing_nh);
  r.above_lmax = r.l_nh > in.lmax_nh;
  r.gamma_load = load_reflection(in.freq_mhz, in.rl_ohm, r.l_crossing_nh);
  r.gamma_in = input_reflection(s, r.gamma_load);
  if (!finite(r.gamma_in)) return failed(r, "the input reflection at the crossing is infinite");

  // Resonance: GAMMAS has unit magnitude and the opposite angle. A zero
  // imaginary part counts as positive (adding +0 turns -0 into +0), so the
  // negative real axis resonates. A negative angle needs an inductor.
  const double angle = std::atan2(r.gamma_in.imag() + 0.0, r.gamma_in.real());
  if (angle < 0.0) {
    r.outcome = Outcome::cannot_resonate;
    return r;
  }
  const double thetas = -angle;
  r.gamma_input = std::polar(1.0, thetas);
  // ZS = 50 (1 + GAMMAS) / (1 - GAMMAS) = j 50 cot(THETAS / 2), so |ZS| in
  // closed form: at angle 0 (GAMMAS = 1, an open) it is infinite and C2 is 0,
  // the open circuit, rather than a quotient by zero.
  const double half = 0.5 * thetas;
  const double zs_ohms = z0_ohms * std::abs(std::cos(half) / std::sin(half));
  r.c2_pf = 1.0 / (2.0 * pi * in.freq_mhz * zs_ohms * 1e-6);
  if (!std::isfinite(r.c2_pf))
    return failed(r, "C2 is infinite (the input reflection needs a short at this frequency)");
  r.s22_prime = output_reflection(s, r.gamma_input);
  if (!finite(r.s22_prime)) return failed(r, "S22 PRIME is infinite (1 - S11' GAMMAS is zero)");
  r.outcome = Outcome::oscillates;
  return r;
}

}  // namespace exact
