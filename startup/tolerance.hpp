#pragma once
// Tolerance trials: the stage built N times with each part off its value by
// a random fraction of its tolerance, and how many of those stages start
// near the intended frequency.
//
// A trial draws, for every part with a tolerance, its own u in [-1, 1] and
// builds the part at value * (1 + t u); a part without a tolerance, or of
// value 0, keeps its value. uniform: u uniform on (-1, 1). normal: u normal
// with sigma = 1/3 restricted to [-1, 1] (a draw beyond +-1 is drawn again).
// A trial starts where a starting mode (|loop| >= 1) lies within
// f0 / (1 + W) ... f0 (1 + W), ends included; its f_osc and loop_mag are
// those of the starting mode nearest f0.
//
// The generator: the k-th 64-bit word (k = 0, 1, ...) of part p in trial i
// is output k + 1 of SplitMix64 started from the state
// key = mix(mix(mix(seed) ^ i) ^ p), mix being SplitMix64's step (add
// 0x9e3779b97f4a7c15, then its finaliser) and p the part's number in Part.
// A uniform u is (2 (w >> 11) + 1 - 2^53) / 2^53 from one word w; a normal
// one takes words in pairs (x uniform as above, v = ((w >> 11) + 0.5) / 2^53)
// and keeps x when v < exp(-x^2 / (2 sigma^2)), the exponential a fixed
// polynomial so that no library's last bit decides a draw. So the samples
// depend on (seed, trial index, part) only: the same on every machine and
// however the trials are shared out, and a tolerance given to one part
// leaves every other part's draws as they were.
//
// Worked example (examples/bjt-hybrid-pi.s2p at 300 MHz, RE 10, C1 2,
// RL 1000; 5 % on every part, 1000 trials, seed 1, uniform, capture 10 %):
//   the design at margin 1 (L 108.897, C2 158.203) gives yield 0.478; built
//   with the nearest E24 parts (110 nH, 160 pF) 0.400; the design at margin
//   1.5 built with E24 parts (180 nH, 51 pF) gives yield 1 (Wilson interval
//   0.9962 ... 1), f_osc p5 / p50 / p95 = 293.79 / 302.17 / 310.84 MHz.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "startup/stage.hpp"

namespace startup {

// The parts, numbered for the generator's key.
enum class Part : std::uint8_t { re = 0, c1 = 1, l = 2, ct = 3, rl = 4, c2 = 5 };

// Relative tolerances (0.05 is 5 %); 0 for a part that keeps its value.
struct Tolerances {
  double re = 0, c1 = 0, l = 0, ct = 0, rl = 0, c2 = 0;
};

enum class Distribution : std::uint8_t { uniform, normal };
const char* distribution_name(Distribution d);  // "uniform", "normal"

inline constexpr double normal_sigma = 1.0 / 3.0;
inline constexpr double wilson_z = 1.959964;

struct TrialSettings {
  Tolerances tolerance;
  std::size_t trials = 1000;  // N >= 1
  std::uint64_t seed = 1;
  Distribution distribution = Distribution::uniform;
  double capture = 0.1;  // W, as a fraction
};

// u in [-1, 1] for part p of trial i. Example: seed 1, trial 0, Part::l,
// uniform gives 0.087687147602865778 on every machine; seed 1, trial 999,
// Part::c2, normal gives -0.60064625450505471.
double part_draw(std::uint64_t seed, std::uint64_t trial, Part part, Distribution distribution);

// The stage of trial i: each part with a tolerance at value * (1 + t u).
Stage trial_stage(const Stage& nominal, const TrialSettings& settings, std::uint64_t trial);

struct Trial {
  Stage stage;  // the parts this trial built
  bool starts = false;
  double f_osc_mhz = 0;  // NaN for a trial that does not start
  double loop_mag = 0;   // NaN for a trial that does not start
};

struct ToleranceResult {
  std::vector<Trial> trials;  // in trial order, numbered from 0
  std::size_t starting = 0;
  double yield = 0;  // starting / N
  // The 95 % Wilson score interval for the yield (z = 1.959964).
  double yield_low = 0, yield_high = 0;
  // Percentiles of the starting trials' f_osc, linear between order
  // statistics (position (n - 1) p); absent when none starts.
  std::optional<double> f_osc_p5_mhz, f_osc_p50_mhz, f_osc_p95_mhz;
};

// N trials of the stage around f0. The trials run through `parallel` when
// given (one task per trial), else in order; the result is the same.
ToleranceResult tolerance_trials(Band band, const Stage& nominal, double f0_mhz,
                                 const TrialSettings& settings, const ParallelFor& parallel = nullptr);

// The pieces of the result, for checking it from the trials alone.
struct Interval {
  double low = 0, high = 0;
};
// Example: 50 of 100 gives 0.4038 ... 0.5962; 0 of 10 gives 0 ... 0.2775.
Interval wilson_interval(std::size_t successes, std::size_t trials);
// The p-quantile (0 <= p <= 1) of values sorted increasing, linear between
// order statistics at position (n - 1) p. Example: {1, 2, 3, 4} at 0.5
// gives 2.5. NaN for no values.
double percentile(const std::vector<double>& sorted, double p);

}  // namespace startup
