#pragma once
// One pass of the inductor search, steps 2 to 9, on eight consecutive trial
// inductances at once: plain IEEE single precision with AVX, each operation
// rounding once as the checked model rounds it. No check is made here; the
// caller reads the sticky exception flags (see fast_search.cpp). Shared with
// the benchmarks, which time the same pass without the flags.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RFSTAGE_BLOCK_SEARCH 1

#include <immintrin.h>

#include "tuning/fast_search.hpp"

namespace tuning::fast_search::block {

// The plan broadcast to every lane.
struct Constants {
  __m256 omega, milli, omega_milli, ct_susceptance, rl, rl_squared, lmax;
  __m256 t_re, t_im, s11_re, s11_im, s22_re, s22_im;
  __m256 z0, one, zero, magnitude_bits;
};

__attribute__((target("avx2"))) inline Constants broadcast(const Plan& plan) noexcept {
  Constants k{};
  k.omega = _mm256_set1_ps(plan.omega);
  k.milli = _mm256_set1_ps(arithmetic::MILLI.value());
  k.omega_milli = _mm256_set1_ps(plan.omega_milli);
  k.ct_susceptance = _mm256_set1_ps(plan.ct_susceptance);
  k.rl = _mm256_set1_ps(plan.rl);
  k.rl_squared = _mm256_set1_ps(plan.rl_squared);
  k.lmax = _mm256_set1_ps(plan.lmax);
  k.t_re = _mm256_set1_ps(plan.t_re);
  k.t_im = _mm256_set1_ps(plan.t_im);
  k.s11_re = _mm256_set1_ps(plan.s11_re);
  k.s11_im = _mm256_set1_ps(plan.s11_im);
  k.s22_re = _mm256_set1_ps(plan.s22_re);
  k.s22_im = _mm256_set1_ps(plan.s22_im);
  k.z0 = _mm256_set1_ps(network::Z0_OHMS.value());
  k.one = _mm256_set1_ps(1.0f);
  k.zero = _mm256_setzero_ps();
  k.magnitude_bits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  return k;
}

// The lanes whose pass ends the search: |GAMMAIN| reaching 1, or L above
// LMAX (computed on every lane, also where the search would have succeeded).
//
// Terms of the written formulas that have a zero factor are left out: such a
// term is a zero, and adding a zero to a value gives that value back, so
// leaving it out changes at most the sign of a zero result. Nor can it raise
// a flag: it multiplies a zero by a finite value.
__attribute__((target("avx2"))) inline __m256 exits(const Constants& k, __m256 ltrial) noexcept {
  // Step 2: XL.
  const __m256 xl = _mm256_mul_ps(_mm256_mul_ps(k.omega, ltrial), k.milli);

  // Step 3: ZL = (0, XL RL) / (RL + 0.0, 0.0 + XL).
  const __m256 numerator_im = _mm256_mul_ps(xl, k.rl);
  const __m256 n3 = _mm256_add_ps(k.rl_squared, _mm256_mul_ps(xl, xl));
  const __m256 zl_re = _mm256_div_ps(_mm256_mul_ps(xl, numerator_im), n3);
  const __m256 zl_im = _mm256_div_ps(_mm256_mul_ps(k.rl, numerator_im), n3);

  // Step 4: GAMMAL = (ZL - Z0) / (ZL + Z0); both imaginary parts are ZL.im.
  const __m256 c4 = _mm256_sub_ps(zl_re, k.z0);
  const __m256 a4 = _mm256_add_ps(zl_re, k.z0);
  const __m256 b4_squared = _mm256_mul_ps(zl_im, zl_im);
  const __m256 n4 = _mm256_add_ps(_mm256_mul_ps(a4, a4), b4_squared);
  const __m256 gammal_re = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(a4, c4), b4_squared), n4);
  const __m256 gammal_im =
      _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(a4, zl_im), _mm256_mul_ps(zl_im, c4)), n4);

  // Step 5: GAMMAIN = S11' + u / (1 - v), u = GAMMAL t, v = GAMMAL S22'.
  const __m256 u_re = _mm256_sub_ps(_mm256_mul_ps(gammal_re, k.t_re), _mm256_mul_ps(gammal_im, k.t_im));
  const __m256 u_im = _mm256_add_ps(_mm256_mul_ps(gammal_re, k.t_im), _mm256_mul_ps(gammal_im, k.t_re));
  const __m256 v_re = _mm256_sub_ps(_mm256_mul_ps(gammal_re, k.s22_re), _mm256_mul_ps(gammal_im, k.s22_im));
  const __m256 v_im = _mm256_add_ps(_mm256_mul_ps(gammal_re, k.s22_im), _mm256_mul_ps(gammal_im, k.s22_re));
  const __m256 a5 = _mm256_sub_ps(k.one, v_re);
  const __m256 b5 = _mm256_sub_ps(k.zero, v_im);
  const __m256 n5 = _mm256_add_ps(_mm256_mul_ps(a5, a5), _mm256_mul_ps(b5, b5));
  const __m256 q_re = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(a5, u_re), _mm256_mul_ps(b5, u_im)), n5);
  const __m256 q_im = _mm256_div_ps(_mm256_sub_ps(_mm256_mul_ps(a5, u_im), _mm256_mul_ps(b5, u_re)), n5);
  const __m256 gammain_re = _mm256_add_ps(k.s11_re, q_re);
  const __m256 gammain_im = _mm256_add_ps(k.s11_im, q_im);

  // Step 6: CMAG(GAMMAIN) not below 1. The larger part over the smaller is
  // the ratio of either branch of CMAG up to its sign, which the square
  // drops; two zero parts give the ratio 0 (over 1 here, no 0 / 0).
  const __m256 a6 = _mm256_and_ps(gammain_re, k.magnitude_bits);
  const __m256 b6 = _mm256_and_ps(gammain_im, k.magnitude_bits);
  const __m256 larger = _mm256_max_ps(a6, b6);
  const __m256 smaller = _mm256_min_ps(a6, b6);
  const __m256 divisor6 = _mm256_blendv_ps(larger, k.one, _mm256_cmp_ps(larger, k.zero, _CMP_EQ_OQ));
  const __m256 r = _mm256_div_ps(smaller, divisor6);
  const __m256 cmag = _mm256_mul_ps(larger, _mm256_sqrt_ps(_mm256_add_ps(k.one, _mm256_mul_ps(r, r))));
  const __m256 succeeded = _mm256_cmp_ps(cmag, k.one, _CMP_NLT_UQ);

  // Steps 7 to 9: XLP, L = TRUNC_INT(XLP / (omega 0.001)), L above LMAX. A
  // quotient outside the 32-bit range raises the invalid flag.
  const __m256 xlp = _mm256_div_ps(k.one, _mm256_add_ps(_mm256_div_ps(k.one, xl), k.ct_susceptance));
  const __m256i inductor = _mm256_cvttps_epi32(_mm256_div_ps(xlp, k.omega_milli));
  const __m256 out_of_range = _mm256_cmp_ps(_mm256_cvtepi32_ps(inductor), k.lmax, _CMP_GT_OQ);

  return _mm256_or_ps(succeeded, out_of_range);
}

}  // namespace tuning::fast_search::block

#endif
