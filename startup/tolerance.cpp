// Tolerance trials: the counter-based generator, the stage of each trial,
// and the yield with its interval and the spread of f_osc.

#include "startup/tolerance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "startup/modes.hpp"

namespace startup {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// SplitMix64's step: the golden-ratio increment, then its finaliser.
constexpr std::uint64_t golden_gamma = 0x9e3779b97f4a7c15ULL;
std::uint64_t mix(std::uint64_t z) {
  z += golden_gamma;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The words of one part in one trial: a SplitMix64 stream of its own.
class PartStream {
 public:
  PartStream(std::uint64_t seed, std::uint64_t trial, Part part)
      : state_(mix(mix(mix(seed) ^ trial) ^ static_cast<std::uint64_t>(part))) {}
  std::uint64_t next() {
    const std::uint64_t word = mix(state_);
    state_ += golden_gamma;
    return word;
  }

 private:
  std::uint64_t state_;
};

constexpr double two_to_53 = 9007199254740992.0;

// Symmetric about 0 in (-1, 1), in steps of 2^-52; every operation exact.
double symmetric_uniform(std::uint64_t word) {
  return (2.0 * static_cast<double>(word >> 11) + 1.0 - two_to_53) / two_to_53;
}
double open_unit(std::uint64_t word) { return (static_cast<double>(word >> 11) + 0.5) / two_to_53; }

// exp(-y) for 0 <= y <= 4.5 from + - * / alone, within a few ulps: a library
// exp may differ in its last bit between machines, which would move a draw.
double exp_negative(double y) {
  constexpr double ln2 = 0.69314718055994530942;
  const double k = std::floor(y / ln2);
  const double r = y - k * ln2;  // in [0, ln 2)
  // Taylor series of exp(-r) to r^20 / 20!, below 1e-22 on [0, ln 2).
  double sum = 1.0;
  for (int n = 20; n >= 1; --n) sum = 1.0 - r * sum / n;
  return std::ldexp(sum, -static_cast<int>(k));
}

double part_value(double nominal, double tolerance, std::uint64_t seed, std::uint64_t trial, Part part,
                  Distribution distribution) {
  if (tolerance == 0.0 || nominal == 0.0) return nominal;
  return nominal * (1.0 + tolerance * part_draw(seed, trial, part, distribution));
}

}  // namespace

const char* distribution_name(Distribution d) { return d == Distribution::normal ? "normal" : "uniform"; }

double part_draw(std::uint64_t seed, std::uint64_t trial, Part part, Distribution distribution) {
  PartStream stream(seed, trial, part);
  if (distribution == Distribution::uniform) return symmetric_uniform(stream.next());
  // The normal law with sigma 1/3 on [-1, 1], by rejection from the uniform:
  // accepted with probability exp(-x^2 / (2 sigma^2)), about 0.42 a pair.
  constexpr double half_inverse_variance = 0.5 / (normal_sigma * normal_sigma);
  while (true) {
    const double x = symmetric_uniform(stream.next());
    const double v = open_unit(stream.next());
    if (v < exp_negative(half_inverse_variance * x * x)) return x;
  }
}

Stage trial_stage(const Stage& nominal, const TrialSettings& settings, std::uint64_t trial) {
  const Tolerances& t = settings.tolerance;
  const auto value = [&](double v, double tolerance, Part part) {
    return part_value(v, tolerance, settings.seed, trial, part, settings.distribution);
  };
  Stage s;
  s.re_ohm = value(nominal.re_ohm, t.re, Part::re);
  s.c1_pf = value(nominal.c1_pf, t.c1, Part::c1);
  s.l_nh = value(nominal.l_nh, t.l, Part::l);
  s.ct_pf = value(nominal.ct_pf, t.ct, Part::ct);
  s.rl_ohm = value(nominal.rl_ohm, t.rl, Part::rl);
  s.c2_pf = value(nominal.c2_pf, t.c2, Part::c2);
  return s;
}

Interval wilson_interval(std::size_t successes, std::size_t trials) {
  if (trials == 0) return {nan, nan};
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(successes) / n;
  const double z2 = wilson_z * wilson_z;
  const double denominator = 1.0 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / denominator;
  const double half = wilson_z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / denominator;
  // At 0 and N the interval ends on 0 and 1 exactly (rounding aside).
  return {successes == 0 ? 0.0 : std::max(0.0, centre - half),
          successes == trials ? 1.0 : std::min(1.0, centre + half)};
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return nan;
  const double position = static_cast<double>(sorted.size() - 1) * p;
  const double below = std::floor(position);
  const auto i = static_cast<std::size_t>(below);
  if (i + 1 >= sorted.size()) return sorted.back();
  return sorted[i] + (position - below) * (sorted[i + 1] - sorted[i]);
}

ToleranceResult tolerance_trials(Band band, const Stage& nominal, double f0_mhz,
                                 const TrialSettings& settings, const ParallelFor& parallel) {
  ToleranceResult result;
  result.trials.resize(settings.trials);
  const double lo = f0_mhz / (1.0 + settings.capture), hi = f0_mhz * (1.0 + settings.capture);
  const auto run = [&](std::size_t i) {
    Trial& trial = result.trials[i];
    trial.stage = trial_stage(nominal, settings, i);
    trial.f_osc_mhz = trial.loop_mag = nan;
    // Only modes inside the window can make the trial start.
    const BandScan scan = scan_range(band, trial.stage, lo, hi);
    for (const Mode& m : scan.modes) {
      if (!m.starts || m.f_mhz < lo || m.f_mhz > hi) continue;
      if (!trial.starts || std::abs(m.f_mhz - f0_mhz) < std::abs(trial.f_osc_mhz - f0_mhz)) {
        trial.starts = true;
        trial.f_osc_mhz = m.f_mhz;
        trial.loop_mag = m.loop_mag;
      }
    }
  };
  if (parallel) {
    parallel(settings.trials, run);
  } else {
    for (std::size_t i = 0; i < settings.trials; ++i) run(i);
  }

  std::vector<double> f_osc;
  for (const Trial& t : result.trials)
    if (t.starts) f_osc.push_back(t.f_osc_mhz);
  result.starting = f_osc.size();
  result.yield = settings.trials == 0
                     ? nan
                     : static_cast<double>(result.starting) / static_cast<double>(settings.trials);
  const Interval interval = wilson_interval(result.starting, settings.trials);
  result.yield_low = interval.low;
  result.yield_high = interval.high;
  if (!f_osc.empty()) {
    std::sort(f_osc.begin(), f_osc.end());
    result.f_osc_p5_mhz = percentile(f_osc, 0.05);
    result.f_osc_p50_mhz = percentile(f_osc, 0.5);
    result.f_osc_p95_mhz = percentile(f_osc, 0.95);
  }
  return result;
}

}  // namespace startup
