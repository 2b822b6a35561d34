#include "tuning/fast_search.hpp"

#include "tuning/fast_search_block.hpp"

namespace tuning::fast_search {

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

// Any of these means some operation did not round as the model rounds it:
// an overflow, a zero divisor (0 / 0 is invalid), a conversion out of range
// (invalid), or a result below 2^-126. Flush-to-zero gives such a result a
// sign the model does not (it wants +0), and it flushes results that lie just
// below 2^-126 although the model rounds them up to 2^-126; so an underflow,
// too, goes to the exact model.
constexpr unsigned fault_flags = invalid_flag | divide_by_zero_flag | overflow_flag | underflow_flag;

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
__attribute__((target("avx2"))) inline unsigned flags_raised_by(__m256 result) noexcept {
  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr) : "x"(result));
  return csr;
}

__attribute__((target("avx2"))) std::optional<Plan> make_plan_avx2(const SParams& s,
                                                                   const SearchInputs& in) noexcept {
  const FlushToZeroScope scope;
  const float two = 2.0f, pi = arithmetic::PI.value();
  const float freq = in.freq.value(), ct = in.ct.value(), rl = in.rl.value();
  Plan plan{};
  // (2 PI) and (PI 2) are the same product.
  plan.omega = (two * pi) * freq;
  plan.omega_milli = plan.omega * arithmetic::MILLI.value();
  plan.ct_susceptance = ((pi * two) * freq) * ct * arithmetic::MICRO.value();
  plan.rl = rl + 0.0f;
  plan.rl_squared = plan.rl * plan.rl;
  plan.lmax = in.lmax.value();
  const float a = s.s21.re.value(), b = s.s21.im.value(), c = s.s12.re.value(), d = s.s12.im.value();
  plan.t_re = a * c - b * d;
  plan.t_im = a * d + b * c;
  plan.s11_re = s.s11.re.value();
  plan.s11_im = s.s11.im.value();
  plan.s22_re = s.s22.re.value();
  plan.s22_im = s.s22.im.value();

  unsigned csr;
  asm volatile("stmxcsr %0" : "=m"(csr) : "m"(plan));
  if ((csr & fault_flags) != 0) return std::nullopt;
  return plan;
}

__attribute__((target("avx2"))) TrialRange next_eventful_trials_avx2(const Plan& plan, std::int32_t first,
                                                                     std::int32_t last) noexcept {
  const FlushToZeroScope scope;
  const block::Constants k = block::broadcast(plan);
  const __m256 lane_offsets = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);

  // Whole numbers up to 2^24 are exact floats, and so are their sums here:
  // each lane holds its LTRIAL exactly.
  std::int32_t group = first;
  for (; last - group >= trials_per_check; group += trials_per_check) {
    const __m256 group_first = _mm256_set1_ps(static_cast<float>(group));
    __m256 exits = block::exits(k, _mm256_add_ps(group_first, lane_offsets));
    for (std::int32_t b = 1; b < blocks_per_check; ++b) {
      const __m256 block_first = _mm256_add_ps(group_first, _mm256_set1_ps(static_cast<float>(b * lanes)));
      exits = _mm256_or_ps(exits, block::exits(k, _mm256_add_ps(block_first, lane_offsets)));
    }
    if ((flags_raised_by(exits) & fault_flags) != 0 || _mm256_movemask_ps(exits) != 0)
      return {group, group + trials_per_check - 1};
  }
  return {group, last};
}

// The block search trusts the processor to raise the sticky flags; an
// emulator that does not (valgrind, for one) must get the exact model
// instead, or faults inside skipped blocks would go unseen.
__attribute__((target("avx2"))) unsigned flags_raised_for(float a, float b, bool divide) noexcept {
  const FlushToZeroScope scope;
  const __m256 x = _mm256_set1_ps(a), y = _mm256_set1_ps(b);
  return flags_raised_by(divide ? _mm256_div_ps(x, y) : _mm256_mul_ps(x, y));
}

__attribute__((target("avx2"))) bool flags_are_raised() noexcept {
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

std::optional<Plan> make_plan(const SParams& s, const SearchInputs& in) noexcept {
  return make_plan_avx2(s, in);
}

TrialRange next_eventful_trials(const Plan& plan, std::int32_t first, std::int32_t last) noexcept {
  return next_eventful_trials_avx2(plan, first, last);
}

#else

// No vector path on this processor family: the exact model runs every pass.
bool available() noexcept { return false; }
std::optional<Plan> make_plan(const SParams&, const SearchInputs&) noexcept { return std::nullopt; }
TrialRange next_eventful_trials(const Plan&, std::int32_t first, std::int32_t last) noexcept {
  return {first, last};
}

#endif

}  // namespace tuning::fast_search
