#pragma once
// The fast path of the inductor search: it finds the trials the checked model
// must run and skips the others, which are shown to change nothing that is
// ever printed. A trial is skipped only when it is shown that its pass
// neither succeeds, nor leaves the range, nor faults, in one of two ways:
// - the range prover (range_proof.hpp) encloses the single-precision values
//   of the passes of a whole range of trials and shows it for all of them at
//   once;
// - the block scan evaluates eight consecutive trials at once with AVX2, in
//   plain IEEE single precision under flush-to-zero, and reads the sticky
//   exception flags once per group of blocks. Where no pass of a group would
//   end the search and no flag was raised, every operation of those passes
//   rounded exactly as in the checked model (at most the sign of a zero
//   differs, which no decision sees). After an underflow the groups are
//   evaluated in lanes that settle results below 2^-126 as the model does.
// Everything else (a possible exit, an overflow, a zero divisor, a
// conversion out of range) is handed to the checked model, which decides what
// happens.

#include <cstdint>
#include <optional>

#include "tuning/search_pass.hpp"
#include "tuning/tuning.hpp"

namespace tuning::fast_search {

// Whether this processor runs the block scan (AVX2 with working sticky
// flags, checked once).
bool available() noexcept;

// The values every pass shares, formed once by the checked model, and LMAX.
struct Plan {
  pass::Shared<Real> shared;
  Real lmax;
};

// The plan, or nothing when forming a shared value faults (then the first
// pass that uses it faults, or the first pass succeeds before, and the checked
// model runs that one pass). A shared value below the normal range is +0 in
// the plan, as in every pass.
std::optional<Plan> make_plan(const SParams& s, const SearchInputs& in);

// Trials first to last, both included.
struct TrialRange {
  std::int32_t first;
  std::int32_t last;
};

// How far the range prover reached lately, kept between calls so that a
// search in which proofs keep failing tries them less often.
struct ProofPace {
  std::int32_t span = 0;         // trials the next proof covers (0: start afresh)
  std::int32_t scans_left = 0;   // chunks to scan before the next proof
  std::int32_t failed_runs = 0;  // proofs that failed in a row
  std::int64_t proven = 0;       // trials skipped by proof so far
  std::int64_t scanned = 0;      // trials skipped by the block scan so far
};

// The trials the checked model must run next, from `first` (at most `last`)
// on: a short range in which some pass may end the search or fault, or the
// last trials up to `last`. Every trial before the range was shown to end
// nothing and fault nowhere.
TrialRange next_eventful_trials(const Plan& plan, ProofPace& pace, std::int32_t first, std::int32_t last);

// The block scan alone: the first group of trials_per_check trials from
// `first` on in which some pass may end the search or leave the normal range,
// or the rest from the group that holds `last`. Only where available().
TrialRange next_eventful_group(const Plan& plan, std::int32_t first, std::int32_t last) noexcept;

// Flush-to-zero and denormals-are-zero for the checked passes while it lives,
// where the block scan runs (so the processor honours them); the caller's
// MXCSR comes back when it ends. The checked reals settle every result
// outside the normal range from exact double arithmetic, so their results
// are the same either way; a result below the normal range then just costs
// no microcode assist.
class QuietUnderflowScope {
 public:
  QuietUnderflowScope() noexcept;
  ~QuietUnderflowScope();
  QuietUnderflowScope(const QuietUnderflowScope&) = delete;
  QuietUnderflowScope& operator=(const QuietUnderflowScope&) = delete;

 private:
  unsigned saved_ = 0;
  bool switched_ = false;
};

// The number of consecutive trials that share one reading of the flags.
inline constexpr std::int32_t lanes = 8;
inline constexpr std::int32_t blocks_per_check = 4;
inline constexpr std::int32_t trials_per_check = lanes * blocks_per_check;

// The trials scanned (by blocks, or by the checked model without AVX2) when a
// proof fails: about where one proof costs as much as scanning them.
inline constexpr std::int32_t scan_chunk = 8 * trials_per_check;

}  // namespace tuning::fast_search
