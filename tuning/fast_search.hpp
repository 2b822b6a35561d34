#pragma once
// The fast path of the inductor search. Trials are independent given LTRIAL,
// so blocks of eight consecutive trials are evaluated at once with AVX2, in
// plain IEEE single precision under flush-to-zero, and the sticky exception
// flags are read once per group of blocks. Where no pass of a group would end
// the search and no flag was raised, every operation of those passes rounded
// exactly as in the checked model (at most the sign of a zero differs, which
// no decision sees), so the group is skipped. Everything else (a possible
// exit, a flush, an overflow, a zero divisor, a conversion out of range) is
// handed to the exact model, which decides what happens.

#include <cstdint>
#include <optional>

#include "tuning/tuning.hpp"

namespace tuning::fast_search {

// Whether this processor runs the block scan (AVX2, checked once).
bool available() noexcept;

// The values every pass shares, formed once in the order the passes form
// them, as plain floats.
struct Plan {
  float omega;           // (2 PI) FREQ
  float omega_milli;     // ((2 PI) FREQ) 0.001: ohms per nH, the step-8 divisor
  float ct_susceptance;  // (((PI 2) FREQ) CT) 1.0E-6
  float rl;              // RL, the real part of R and of the step-3 divisor
  float rl_squared;      // (RL + 0.0)^2
  float lmax;
  float t_re, t_im;  // S21' S12'
  float s11_re, s11_im;
  float s22_re, s22_im;
};

// The plan, or nothing when one of the shared values leaves the normal range
// (then its first use may fault or flush, and the exact model runs every
// pass). Only for a processor where available() holds.
std::optional<Plan> make_plan(const SParams& s, const SearchInputs& in) noexcept;

// The trials the exact model must run next, from `first` (at most `last`)
// on: the first group of trials in which some pass may end the search or
// leave the normal range, or the rest from the group that holds `last`.
// Every trial before the range was shown to end nothing and fault nowhere.
struct TrialRange {
  std::int32_t first;
  std::int32_t last;
};
TrialRange next_eventful_trials(const Plan& plan, std::int32_t first, std::int32_t last) noexcept;

// The number of consecutive trials that share one reading of the flags.
inline constexpr std::int32_t lanes = 8;
inline constexpr std::int32_t blocks_per_check = 4;
inline constexpr std::int32_t trials_per_check = lanes * blocks_per_check;

}  // namespace tuning::fast_search
