#pragma once
// The pass of the inductor search on eight consecutive trial inductances at
// once: the one definition of the pass (search_pass.hpp) over eight plain
// IEEE single-precision lanes, each operation one AVX instruction that rounds
// as the checked model rounds. No check is made here; the caller reads the
// sticky exception flags (see fast_search.cpp). Shared with the benchmark,
// which times the same pass without the flags.
//
// The operations are inline functions for AVX2; the functions that run a
// pass are `flatten`, so that the formulas, which are compiled for any
// processor, are inlined into them and use 256-bit registers (GCC inlines
// them all; clang, used only for the fuzzing builds, may leave a few calls).

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RFSTAGE_BLOCK_SEARCH 1

#include <immintrin.h>

#include "tuning/fast_search.hpp"
#include "tuning/search_pass.hpp"

#define RFSTAGE_AVX2 __attribute__((target("avx2")))
#define RFSTAGE_AVX2_PASS __attribute__((target("avx2"), flatten))

namespace tuning::fast_search::block {

// Eight lanes of plain float.
struct Lanes {
  __m256 v;
};

RFSTAGE_AVX2 inline Lanes operator+(Lanes a, Lanes b) noexcept { return {_mm256_add_ps(a.v, b.v)}; }
RFSTAGE_AVX2 inline Lanes operator-(Lanes a, Lanes b) noexcept { return {_mm256_sub_ps(a.v, b.v)}; }
RFSTAGE_AVX2 inline Lanes operator*(Lanes a, Lanes b) noexcept { return {_mm256_mul_ps(a.v, b.v)}; }
RFSTAGE_AVX2 inline Lanes operator/(Lanes a, Lanes b) noexcept { return {_mm256_div_ps(a.v, b.v)}; }
RFSTAGE_AVX2 inline Lanes broadcast(Real x) noexcept { return {_mm256_set1_ps(x.value())}; }

}  // namespace tuning::fast_search::block

template <>
struct tuning::pass::lane_constant<tuning::fast_search::block::Lanes> {
  RFSTAGE_AVX2 static tuning::fast_search::block::Lanes of(Real c) noexcept {
    return tuning::fast_search::block::broadcast(c);
  }
};

namespace tuning::fast_search::block {

// The plan in every lane.
struct Constants {
  pass::Shared<Lanes> shared;
  Lanes lmax;
};

RFSTAGE_AVX2 inline pass::Complex<Lanes> broadcast(const pass::Complex<Real>& z) noexcept {
  return {broadcast(z.re), broadcast(z.im)};
}

RFSTAGE_AVX2 inline Constants broadcast(const Plan& plan) noexcept {
  const pass::Shared<Real>& s = plan.shared;
  Constants k{};
  k.shared = {broadcast(s.omega), broadcast(s.rl),  broadcast(s.rl_squared),  broadcast(s.t),
              broadcast(s.s11),   broadcast(s.s22), broadcast(s.susceptance), broadcast(s.ohms_per_nh)};
  k.lmax = broadcast(plan.lmax);
  return k;
}

// The lanes where CMAG(GAMMAIN) is not below 1. The larger part over the
// smaller is the ratio of either branch of CMAG up to its sign, which the
// square drops; two zero parts give the ratio 0 (over 1 here, no 0 / 0).
RFSTAGE_AVX2 inline __m256 magnitude_reaches_one(const pass::Complex<Lanes>& z) noexcept {
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256 magnitude_bits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 a = _mm256_and_ps(z.re.v, magnitude_bits);
  const __m256 b = _mm256_and_ps(z.im.v, magnitude_bits);
  const __m256 larger = _mm256_max_ps(a, b);
  const __m256 smaller = _mm256_min_ps(a, b);
  const __m256 divisor = _mm256_blendv_ps(larger, one, _mm256_cmp_ps(larger, zero, _CMP_EQ_OQ));
  const __m256 r = _mm256_div_ps(smaller, divisor);
  const __m256 cmag = _mm256_mul_ps(larger, _mm256_sqrt_ps(_mm256_add_ps(one, _mm256_mul_ps(r, r))));
  return _mm256_cmp_ps(cmag, one, _CMP_NLT_UQ);
}

// The lanes whose pass ends the search: |GAMMAIN| reaching 1, or L above
// LMAX (computed on every lane, also where the search would have succeeded).
// A quotient outside the 32-bit range converts to the integer indefinite
// and raises the invalid flag.
RFSTAGE_AVX2_PASS inline __m256 exits(const Constants& k, Lanes ltrial) noexcept {
  const pass::TrialValues<Lanes> trial = pass::trial_values(k.shared, ltrial);
  const __m256 succeeded = magnitude_reaches_one(trial.gammain);
  const Lanes xlp = pass::parallel_reactance(trial.xl, k.shared.susceptance);
  const __m256i inductor = _mm256_cvttps_epi32(pass::inductor_nh(xlp, k.shared.ohms_per_nh).v);
  const __m256 out_of_range = _mm256_cmp_ps(_mm256_cvtepi32_ps(inductor), k.lmax.v, _CMP_GT_OQ);
  return _mm256_or_ps(succeeded, out_of_range);
}

// The lanes of a group of blocks_per_check blocks from `group_first` on
// where the pass may end the search.
RFSTAGE_AVX2_PASS inline __m256 group_exits(const Constants& k, float group_first) noexcept {
  const __m256 lane_offsets = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  // Whole numbers up to 2^24 are exact floats, and so are their sums here:
  // each lane holds its LTRIAL exactly.
  const __m256 first = _mm256_add_ps(_mm256_set1_ps(group_first), lane_offsets);
  __m256 any = exits(k, {first});
  for (std::int32_t b = 1; b < blocks_per_check; ++b) {
    const __m256 block_first = _mm256_add_ps(first, _mm256_set1_ps(static_cast<float>(b * lanes)));
    any = _mm256_or_ps(any, exits(k, {block_first}));
  }
  return any;
}

}  // namespace tuning::fast_search::block

#endif
