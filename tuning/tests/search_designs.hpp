#pragma once
// Designs made to end the inductor search, or to fault, at a chosen pass:
// what the fast engine's tests drive it with.

#include <bit>
#include <cstdint>
#include <functional>
#include <utility>

#include "tuning/tests/tuning_test_support.hpp"

namespace tuning_test {

// A stage whose |GAMMAIN| stays below 1 for every load.
inline SParams quiet_stage() { return {c(0.3f, 0.1f), c(0.01f, 0.02f), c(2.0f, 1.0f), c(0.4f, -0.2f)}; }

// The smallest positive float in (lo, hi] for which `holds` is true, where
// it holds at hi and not at lo and changes once in between.
inline float smallest_where(float lo, float hi, const std::function<bool(float)>& holds) {
  std::uint32_t below = std::bit_cast<std::uint32_t>(lo), at = std::bit_cast<std::uint32_t>(hi);
  while (at - below > 1) {
    const std::uint32_t middle = below + (at - below) / 2;
    (holds(std::bit_cast<float>(middle)) ? at : below) = middle;
  }
  return std::bit_cast<float>(at);
}

// The largest positive float in [lo, hi) for which `holds` is true, where it
// holds at lo and not at hi and changes once in between.
inline float largest_where(float lo, float hi, const std::function<bool(float)>& holds) {
  std::uint32_t at = std::bit_cast<std::uint32_t>(lo), above = std::bit_cast<std::uint32_t>(hi);
  while (above - at > 1) {
    const std::uint32_t middle = at + (above - at) / 2;
    (holds(std::bit_cast<float>(middle)) ? at : above) = middle;
  }
  return std::bit_cast<float>(at);
}

// Two neighbouring floats between `without` and `with` (of one sign; either
// may be the larger) where `holds` turns from false to true, with `holds`
// false at `without` and true at `with`: bisection bit by bit.
struct Boundary {
  float last_without;
  float first_with;
};
inline Boundary boundary_between(float without, float with, const std::function<bool(float)>& holds) {
  std::uint32_t no = std::bit_cast<std::uint32_t>(without), yes = std::bit_cast<std::uint32_t>(with);
  while (no - yes != 1 && yes - no != 1) {
    const std::uint32_t middle = no < yes ? no + (yes - no) / 2 : yes + (no - yes) / 2;
    (holds(std::bit_cast<float>(middle)) ? yes : no) = middle;
  }
  return {std::bit_cast<float>(no), std::bit_cast<float>(yes)};
}

// The float `steps` floats beyond x, away from `toward` (of x's sign).
inline float floats_away(float x, float toward, std::uint32_t steps) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(toward) > bits ? bits - steps : bits + steps);
}

using Design = std::pair<SParams, tuning::SearchInputs>;

inline tuning::Trial trial_at(const Design& d, std::int32_t pass) {
  return tuning::evaluate_trial(d.first, d.second, r(float(pass)));
}

// With CT = 0 only XL decides GAMMAIN. At 500 MHz the worked example's trial
// at 31 nH falls short and the one at 32 nH succeeds; the smallest FREQ at
// which the target pass succeeds makes it the first success, by the
// smallest of margins.
inline Design success_at(std::int32_t target) {
  const SParams s = worked_example_overall();
  const auto succeeds_at = [&](float freq) {
    const tuning::Trial trial =
        tuning::evaluate_trial(s, search_inputs(freq, 1e9f, 0, 1000), r(float(target)));
    return !(network::CMAG(trial.gammain) < r(1.0f));
  };
  const float falls_short = 500.0f * 31.0f / float(target), succeeds = 500.0f * 32.0f / float(target);
  return {s, search_inputs(smallest_where(falls_short, succeeds, succeeds_at), 1e9f, 0, 1000)};
}

// With CT = 0, L is LTRIAL or LTRIAL - 1: LMAX = the target ends the search
// a pass or two after it.
inline Design range_exit_after(std::int32_t target) {
  return {quiet_stage(), search_inputs(500, float(target), 0, 1000)};
}

// With CT > 0, L approaches 1.0E9 / ((2 PI FREQ)^2 CT) from below, ever more
// slowly. The worked example with RL = 50 never succeeds; the largest CT
// whose L reaches 101 by the target pass, with LMAX = 100, makes the search
// leave the range shortly before the target, after a long approach.
inline Design slow_range_exit_by(std::int32_t target) {
  const SParams s = worked_example_overall();
  const auto exits_by_target = [&](float ct) {
    const tuning::SearchInputs in = search_inputs(500, 100, ct, 50);
    return tuning::inductor_for(in, tuning::evaluate_trial(s, in, r(float(target))).xl).L > 100;
  };
  return {s, search_inputs(500, 100, largest_where(0.5f, 1.1f, exits_by_target), 50)};
}

// XL (XL RL) reaches 2^128 at the target pass.
inline Design load_overflow_at(std::int32_t target) {
  const auto overflows_at = [&](float freq) {
    return fault_of([&] {
             tuning::evaluate_trial(quiet_stage(), search_inputs(freq, 1e9f, 0, 1000), r(float(target)));
           })
        .has_value();
  };
  return {quiet_stage(), search_inputs(smallest_where(1e5f, 1e20f, overflows_at), 1e9f, 0, 1000)};
}

// A negative CT whose susceptance cancels 1 / XL of the target pass: exactly
// (a zero divisor for XLP) or nearly (XLP, and so L, beyond 32 bits). L grows
// like LTRIAL^2 / (target - LTRIAL) before the target and would exceed
// 32 bits some passes before it when the target is beyond about 46000; LMAX
// is above the 32-bit range, so only the fault ends the search.
inline Design cancelling_ct(std::int32_t target, bool exactly) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const float freq = 500.0f + 0.37f * float(attempt);
    const tuning::SearchInputs probe = search_inputs(freq, 3e9f, 0, 1000);
    const Real xl = tuning::evaluate_trial(quiet_stage(), probe, r(float(target))).xl;
    const Real reciprocal = r(1.0f) / xl;
    const Real per_pf = (arithmetic::PI * r(2.0f)) * probe.freq;
    const float estimate = -reciprocal.value() / (per_pf.value() * 1.0e-6f);
    for (int step = -2000; step <= 2000; ++step) {
      const float candidate =
          std::bit_cast<float>(std::bit_cast<std::uint32_t>(estimate) + std::uint32_t(step));
      const tuning::SearchInputs in = search_inputs(freq, 3e9f, candidate, 1000);
      const Real sum = reciprocal + (per_pf * in.ct) * arithmetic::MICRO;
      if (exactly ? sum.is_zero() : (!sum.is_zero() && fault_of([&] { tuning::inductor_for(in, xl); })))
        return {quiet_stage(), in};
    }
  }
  return {quiet_stage(), search_inputs(500, 3e9f, 0, 1000)};
}

}  // namespace tuning_test
