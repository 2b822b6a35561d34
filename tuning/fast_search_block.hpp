#pragma once
// The pass of the inductor search on eight consecutive trial inductances at
// once: the one definition of the pass (search_pass.hpp) over eight plain
// IEEE single-precision lanes, each operation one AVX instruction that rounds
// as the checked model rounds while results stay in the normal range, or
// over eight lanes that also settle results below it as the model does. No
// check is made here; the caller reads the sticky exception flags (see
// fast_search.cpp). Shared with the benchmark, which times the plain pass
// without the flags.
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

// Eight lanes that also round results below 2^-126 as the checked model
// does, under flush-to-zero and denormals-are-zero: a sum or difference
// landing there is exact and flushes to a zero, as in the model; a product
// or quotient flushed to a zero although no operand is zero is settled from
// its exact double value, rounding up to 2^-126 (with its sign) from the
// midpoint just below it on and to zero under it. A zero may keep the sign
// the processor gives it where the model has +0: zeros of either sign act
// alike in every operation of a pass, but as a divisor, which is a fault
// either way, so no decision sees it.
struct ModelLanes {
  __m256 v;
};

// The midpoint between the largest subnormal and 2^-126: from it on, an
// exact result below 2^-126 rounds up to 2^-126 under gradual underflow (a
// tie goes to the even 2^-126), and below it to a subnormal, which the model
// turns into +0.
inline constexpr double smallest_rounding_to_normal = 0x1.fffffep-127;

// The lanes of a product or quotient flushed to zero with no zero operand
// (a zero divisor gives an infinity or a NaN, not a zero).
RFSTAGE_AVX2 inline __m256 flushed_lanes(__m256 result, __m256 a, __m256 b) noexcept {
  const __m256 zero = _mm256_setzero_ps();
  return _mm256_and_ps(
      _mm256_cmp_ps(result, zero, _CMP_EQ_OQ),
      _mm256_and_ps(_mm256_cmp_ps(a, zero, _CMP_NEQ_OQ), _mm256_cmp_ps(b, zero, _CMP_NEQ_OQ)));
}

// 2^-126 with the given sign where `up`, else +0, as four floats.
RFSTAGE_AVX2 inline __m128 signed_smallest_normal_where(__m256d up, __m256d sign) noexcept {
  const __m256d smallest_normal = _mm256_set1_pd(0x1p-126);
  return _mm256_cvtpd_ps(_mm256_and_pd(up, _mm256_or_pd(sign, smallest_normal)));
}

// The model's results of the flushed lanes of a * b (divide false) or a / b
// (divide true), from four lanes at a time in double: the product of two
// floats is exact there, and so is the threshold times a divisor.
template <bool divide>
RFSTAGE_AVX2 inline __m128 settled_half(__m128 a, __m128 b) noexcept {
  const __m256d sign_bit = _mm256_set1_pd(-0.0);
  const __m256d threshold = _mm256_set1_pd(smallest_rounding_to_normal);
  const __m256d x = _mm256_cvtps_pd(a), y = _mm256_cvtps_pd(b);
  if constexpr (divide) {
    const __m256d up = _mm256_cmp_pd(_mm256_andnot_pd(sign_bit, x),
                                     _mm256_mul_pd(threshold, _mm256_andnot_pd(sign_bit, y)), _CMP_GE_OQ);
    return signed_smallest_normal_where(up, _mm256_and_pd(_mm256_xor_pd(x, y), sign_bit));
  } else {
    const __m256d product = _mm256_mul_pd(x, y);
    const __m256d up = _mm256_cmp_pd(_mm256_andnot_pd(sign_bit, product), threshold, _CMP_GE_OQ);
    return signed_smallest_normal_where(up, _mm256_and_pd(product, sign_bit));
  }
}

template <bool divide>
RFSTAGE_AVX2 inline __m256 settled(__m256 result, __m256 a, __m256 b) noexcept {
  const __m256 flushed = flushed_lanes(result, a, b);
  if (_mm256_testz_ps(flushed, flushed)) [[likely]]
    return result;
  const __m128 low = settled_half<divide>(_mm256_castps256_ps128(a), _mm256_castps256_ps128(b));
  const __m128 high = settled_half<divide>(_mm256_extractf128_ps(a, 1), _mm256_extractf128_ps(b, 1));
  return _mm256_blendv_ps(result, _mm256_set_m128(high, low), flushed);
}

RFSTAGE_AVX2 inline ModelLanes operator+(ModelLanes a, ModelLanes b) noexcept {
  return {_mm256_add_ps(a.v, b.v)};
}
RFSTAGE_AVX2 inline ModelLanes operator-(ModelLanes a, ModelLanes b) noexcept {
  return {_mm256_sub_ps(a.v, b.v)};
}
RFSTAGE_AVX2 inline ModelLanes operator*(ModelLanes a, ModelLanes b) noexcept {
  return {settled<false>(_mm256_mul_ps(a.v, b.v), a.v, b.v)};
}
RFSTAGE_AVX2 inline ModelLanes operator/(ModelLanes a, ModelLanes b) noexcept {
  return {settled<true>(_mm256_div_ps(a.v, b.v), a.v, b.v)};
}

template <class L>
RFSTAGE_AVX2 inline L broadcast(Real x) noexcept {
  return {_mm256_set1_ps(x.value())};
}

}  // namespace tuning::fast_search::block

template <>
struct tuning::pass::lane_constant<tuning::fast_search::block::Lanes> {
  RFSTAGE_AVX2 static tuning::fast_search::block::Lanes of(Real c) noexcept {
    return tuning::fast_search::block::broadcast<tuning::fast_search::block::Lanes>(c);
  }
};
template <>
struct tuning::pass::lane_constant<tuning::fast_search::block::ModelLanes> {
  RFSTAGE_AVX2 static tuning::fast_search::block::ModelLanes of(Real c) noexcept {
    return tuning::fast_search::block::broadcast<tuning::fast_search::block::ModelLanes>(c);
  }
};

namespace tuning::fast_search::block {

// The plan in every lane.
template <class L>
struct Constants {
  pass::Shared<L> shared;
  L lmax;
};

template <class L>
RFSTAGE_AVX2 inline pass::Complex<L> broadcast(const pass::Complex<Real>& z) noexcept {
  return {broadcast<L>(z.re), broadcast<L>(z.im)};
}

template <class L>
RFSTAGE_AVX2 inline Constants<L> broadcast(const Plan& plan) noexcept {
  const pass::Shared<Real>& s = plan.shared;
  Constants<L> k{};
  k.shared = {broadcast<L>(s.omega),       broadcast<L>(s.rl),         broadcast<L>(s.rl_squared),
              broadcast<L>(s.t),           broadcast<L>(s.s11),        broadcast<L>(s.s22),
              broadcast<L>(s.susceptance), broadcast<L>(s.ohms_per_nh)};
  k.lmax = broadcast<L>(plan.lmax);
  return k;
}

// The lanes where CMAG(GAMMAIN) is not below 1. The larger part over the
// smaller is the ratio of either branch of CMAG up to its sign, which the
// square drops; two zero parts give the ratio 0 (over 1 here, no 0 / 0). A
// ratio below 2^-126 (flushed, or rounded up to 2^-126 by the model) leaves
// 1 + r r at 1 either way.
template <class L>
RFSTAGE_AVX2 inline __m256 magnitude_reaches_one(const pass::Complex<L>& z) noexcept {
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
template <class L>
RFSTAGE_AVX2_PASS inline __m256 exits(const Constants<L>& k, L ltrial) noexcept {
  const pass::TrialValues<L> trial = pass::trial_values(k.shared, ltrial);
  const __m256 succeeded = magnitude_reaches_one(trial.gammain);
  const L xlp = pass::parallel_reactance(trial.xl, k.shared.susceptance);
  const __m256i inductor = _mm256_cvttps_epi32(pass::inductor_nh(xlp, k.shared.ohms_per_nh).v);
  const __m256 out_of_range = _mm256_cmp_ps(_mm256_cvtepi32_ps(inductor), k.lmax.v, _CMP_GT_OQ);
  return _mm256_or_ps(succeeded, out_of_range);
}

// The lanes of a group of blocks_per_check blocks from `group_first` on
// where the pass may end the search.
template <class L>
RFSTAGE_AVX2_PASS inline __m256 group_exits(const Constants<L>& k, float group_first) noexcept {
  const __m256 lane_offsets = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  // Whole numbers up to 2^24 are exact floats, and so are their sums here:
  // each lane holds its LTRIAL exactly.
  const __m256 first = _mm256_add_ps(_mm256_set1_ps(group_first), lane_offsets);
  __m256 any = exits(k, L{first});
  for (std::int32_t b = 1; b < blocks_per_check; ++b) {
    const __m256 block_first = _mm256_add_ps(first, _mm256_set1_ps(static_cast<float>(b * lanes)));
    any = _mm256_or_ps(any, exits(k, L{block_first}));
  }
  return any;
}

}  // namespace tuning::fast_search::block

#endif
