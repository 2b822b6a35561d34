#include "tuning/fast_search.hpp"

#include <algorithm>

#include "arithmetic/run_time_error.hpp"
#include "tuning/fast_search_block.hpp"
#include "tuning/range_proof.hpp"

namespace tuning::fast_search {

namespace {

pass::Complex<Real> lanes_of(const Complex& z) { return {z.re, z.im}; }

// The smallest proof tried; below it, scanning the trials costs less.
constexpr std::int32_t smallest_proof_span = 2 * scan_chunk;
// At most this many chunks are scanned between two proofs that keep failing.
constexpr std::int32_t most_scans_between_proofs = 64;

}  // namespace

std::optional<Plan> make_plan(const SParams& s, const SearchInputs& in) {
  // The checked model forms the values as a pass would; a fault here is
  // raised by the first pass that uses the value, which the checked model runs.
  try {
    Plan plan;
    plan.shared.omega = pass::omega_of(in.freq);
    plan.shared.rl = in.rl;
    plan.shared.rl_squared = pass::rl_squared_of(in.rl);
    plan.shared.t = pass::cross_transmission_of(lanes_of(s.s21), lanes_of(s.s12));
    plan.shared.s11 = lanes_of(s.s11);
    plan.shared.s22 = lanes_of(s.s22);
    plan.shared.susceptance = pass::susceptance_of(in.freq, in.ct);
    plan.shared.ohms_per_nh = pass::ohms_per_nh_of(in.freq);
    plan.lmax = in.lmax;
    return plan;
  } catch (const arithmetic::RunTimeError&) {
    return std::nullopt;
  }
}

#ifdef RFSTAGE_BLOCK_SEARCH

namespace {

// MXCSR: the sticky exception flags are bits 0 to 5; denormals-are-zero is
// bit 6 and flush-to-zero bit 15.
constexpr unsigned invalid_flag = 1u << 0;
constexpr unsigned divide_by_zero_flag = 1u << 2;
constexpr unsigned overflow_flag = 1u << 3;
constexpr unsigned underflow_flag = 1u << 4;
constexpr unsigned all_flags = 0x3Fu;
constexpr unsigned denormals_are_zero = 1u << 6;
constexpr unsigned flush_to_zero = 1u << 15;

// Any of these means some operation of the plain lanes did not round as the
// model rounds it: an overflow, a zero divisor (0 / 0 is invalid), a
// conversion out of range (invalid), or a result below 2^-126. Flush-to-zero
// flushes results that lie just below 2^-126 although the model rounds them
// up to 2^-126, so after an underflow the group is evaluated again in lanes
// that apply the model's rule (block::ModelLanes), where only the others
// remain faults.
constexpr unsigned fault_flags = invalid_flag | divide_by_zero_flag | overflow_flag | underflow_flag;
constexpr unsigned model_fault_flags = invalid_flag | divide_by_zero_flag | overflow_flag;

// Flush-to-zero and denormals-are-zero with clear flags while it lives; the
// caller's MXCSR, modes and flags, comes back when it ends. The asm
// statements are ordered among themselves, and their memory clobbers keep the
// loads of the plan after the switch.
class FlushToZeroScope {
 public:
  FlushToZeroScope() noexcept {
    asm volatile("stmxcsr %0" : "=m"(saved_)::"memory");
    const unsigned flushing = (saved_ | flush_to_zero | denormals_are_zero) & ~all_flags;
    asm volatile("ldmxcsr %0" ::"m"(flushing) : "memory");
  }
  ~FlushToZeroScope() { asm volatile("ldmxcsr %0" ::"m"(saved_) : "memory"); }
  FlushToZeroScope(const FlushToZeroScope&) = delete;
  FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

 private:
  unsigned saved_ = 0;
};

// The flags raised so far, read only once `result` (on which every operation
// of interest depends) has been computed.
RFSTAGE_AVX2 inline unsigned flags_raised_by(__m256 result) noexcept {
  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr) : "x"(result));
  return csr;
}

// Clears the sticky flags.
inline void clear_flags() noexcept {
  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr)::"memory");
  csr &= ~all_flags;
  asm volatile("ldmxcsr %0" ::"m"(csr) : "memory");
}

// `x`, through an empty asm statement, so that what is computed from it
// comes after the asm statements before (the clearing of the flags).
inline float ordered(float x) noexcept {
  asm volatile("" : "+x"(x));
  return x;
}

// The first group from `group` on, before `end`, in which some pass may end
// the search or fault, evaluated in the lanes that settle results below
// 2^-126 as the model does; `end` when there is none. Under flush-to-zero,
// with clear flags.
[[gnu::noinline]] RFSTAGE_AVX2_PASS std::int32_t first_eventful_group_settling(const Plan& plan,
                                                                               std::int32_t group,
                                                                               std::int32_t end) noexcept {
  const block::Constants<block::ModelLanes> k = block::broadcast<block::ModelLanes>(plan);
  for (; group < end; group += trials_per_check) {
    const __m256 exits = block::group_exits(k, ordered(static_cast<float>(group)));
    if ((flags_raised_by(exits) & model_fault_flags) != 0 || _mm256_movemask_ps(exits) != 0) return group;
  }
  return group;
}

// The first group from `first` on, of `groups` groups, in which some pass
// may end the search or fault; first + groups trials_per_check when there is
// none. The plain lanes run until some result leaves the normal range
// downwards; from there on the rest of the groups are evaluated in the lanes
// that settle such results, which cost more where nothing underflows.
RFSTAGE_AVX2_PASS std::int32_t first_eventful_group(const Plan& plan, std::int32_t first,
                                                    std::int32_t groups) noexcept {
  const FlushToZeroScope scope;
  const block::Constants<block::Lanes> k = block::broadcast<block::Lanes>(plan);
  std::int32_t group = first;
  for (const std::int32_t end = first + groups * trials_per_check; group < end; group += trials_per_check) {
    const __m256 exits = block::group_exits(k, static_cast<float>(group));
    const unsigned flags = flags_raised_by(exits);
    if ((flags & underflow_flag) != 0) {
      clear_flags();
      return first_eventful_group_settling(plan, group, end);
    }
    if ((flags & fault_flags) != 0 || _mm256_movemask_ps(exits) != 0) return group;
  }
  return group;
}

// The block scan trusts the processor to raise the sticky flags; an
// emulator that does not (valgrind, for one) must get the checked model
// instead, or faults inside skipped blocks would go unseen.
RFSTAGE_AVX2 unsigned flags_raised_for(float a, float b, bool divide) noexcept {
  const FlushToZeroScope scope;
  const __m256 x = _mm256_set1_ps(a), y = _mm256_set1_ps(b);
  return flags_raised_by(divide ? _mm256_div_ps(x, y) : _mm256_mul_ps(x, y));
}

RFSTAGE_AVX2 bool flags_are_raised() noexcept {
  volatile float huge = 3.0e38f, ten = 10.0f, tiny = 1.0e-20f, one = 1.0f, zero = 0.0f;
  return (flags_raised_for(huge, ten, false) & overflow_flag) != 0 &&
         (flags_raised_for(tiny, tiny, false) & underflow_flag) != 0 &&
         (flags_raised_for(one, zero, true) & divide_by_zero_flag) != 0 &&
         (flags_raised_for(zero, zero, true) & invalid_flag) != 0;
}

}  // namespace

bool available() noexcept {
  static const bool usable = __builtin_cpu_supports("avx2") && flags_are_raised();
  return usable;
}

QuietUnderflowScope::QuietUnderflowScope() noexcept {
  if (!available()) return;
  asm volatile("stmxcsr %0" : "=m"(saved_)::"memory");
  const unsigned quiet = saved_ | flush_to_zero | denormals_are_zero;
  asm volatile("ldmxcsr %0" ::"m"(quiet) : "memory");
  switched_ = true;
}
QuietUnderflowScope::~QuietUnderflowScope() {
  if (switched_) asm volatile("ldmxcsr %0" ::"m"(saved_) : "memory");
}

TrialRange next_eventful_group(const Plan& plan, std::int32_t first, std::int32_t last) noexcept {
  const std::int32_t group = first_eventful_group(plan, first, (last - first) / trials_per_check);
  if (last - group >= trials_per_check) return {group, group + trials_per_check - 1};
  return {group, last};
}

#else

// No vector path on this processor family: the checked model runs every pass
// that the range prover does not skip.
bool available() noexcept { return false; }
QuietUnderflowScope::QuietUnderflowScope() noexcept {}
QuietUnderflowScope::~QuietUnderflowScope() {}
TrialRange next_eventful_group(const Plan&, std::int32_t first, std::int32_t last) noexcept {
  return {first, last};
}

#endif

TrialRange next_eventful_trials(const Plan& plan, ProofPace& pace, std::int32_t first, std::int32_t last) {
  const bool scan_blocks = available();
  std::int32_t trial = first;
  for (;;) {
    // The last trial always goes to the checked model, which ends the search
    // there and leaves its values behind.
    if (trial >= last) return {last, last};
    const std::int32_t before_last = last - trial;
    if (pace.scans_left == 0) {
      // Galloping: a proof that holds doubles the next one; one that fails
      // is halved down to the smallest span, and then the chunks after it
      // are scanned, twice as many after each further failure.
      const std::int32_t span = std::min(std::max(pace.span, smallest_proof_span), before_last);
      if (proof::uneventful(plan, trial, trial + span - 1)) {
        trial += span;
        pace.proven += span;
        pace.span = span <= last_trial_bound / 2 ? 2 * span : span;
        pace.failed_runs = 0;
        continue;
      }
      if (span > smallest_proof_span) {
        pace.span = span / 2;
        continue;
      }
      pace.span = smallest_proof_span;
      pace.scans_left =
          std::min(std::int32_t{1} << std::min(pace.failed_runs, 30), most_scans_between_proofs);
      ++pace.failed_runs;
    }
    --pace.scans_left;
    if (before_last < scan_chunk) {
      if (!scan_blocks) return {trial, last};
      const TrialRange rest = next_eventful_group(plan, trial, last);
      pace.scanned += rest.first - trial;
      return rest;
    }
    if (!scan_blocks) return {trial, trial + scan_chunk - 1};
    const TrialRange group = next_eventful_group(plan, trial, trial + scan_chunk);
    pace.scanned += group.first - trial;
    if (group.first < trial + scan_chunk) return group;
    trial += scan_chunk;
  }
}

}  // namespace tuning::fast_search
