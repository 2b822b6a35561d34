#include "arithmetic/real.hpp"

#include <algorithm>
#include <iterator>

#include "arithmetic/run_time_error.hpp"

namespace arithmetic {

// Math faults carry no status.
void raise_overflow() { throw RunTimeError(fault::overflow); }
void raise_divide_by_zero() { throw RunTimeError(fault::divide_by_zero); }
void raise_sqrt_negative() { throw RunTimeError(fault::sqrt_negative); }
void raise_trig_range() { throw RunTimeError(fault::trig_range); }
void raise_arctan_zero() { throw RunTimeError(fault::arctan_zero); }

namespace {

// The magnitude from which a result rounds up to 2^128: the midpoint between
// the largest float and 2^128 (a tie goes to 2^128, the even neighbour).
constexpr double overflow_threshold = 0x1.ffffffp127;
// The magnitude from which a result rounds to 2^-126 under gradual underflow:
// the midpoint between the largest subnormal and 2^-126 (a tie goes to
// 2^-126, the even neighbour). Anything smaller rounds to a subnormal or to
// zero, which the model turns into +0.
constexpr double smallest_rounding_to_normal = 0x1.fffffep-127;
constexpr float smallest_normal = 0x1p-126f;

Real signed_smallest_normal(bool negative) noexcept {
  return Real::of(negative ? -smallest_normal : smallest_normal);
}

}  // namespace

// Reached only when the float product is not a normal number. The double
// product of two floats is exact, so it decides overflow and the window just
// below 2^-126 without asking how the processor rounded or flushed.
Real Real::product_outside_normal_range(float a, float b) {
  const double exact = static_cast<double>(a) * static_cast<double>(b);
  const double magnitude = std::fabs(exact);
  if (magnitude >= overflow_threshold) raise_overflow();
  if (magnitude >= smallest_rounding_to_normal) return signed_smallest_normal(exact < 0.0);
  return Real{};
}

// Reached only when the float quotient is not a normal number. |a / b| is
// compared with a threshold t as |a| against t * |b|; both thresholds have at
// most 25 significant bits, so those products are exact.
Real Real::quotient_outside_normal_range(float a, float b) {
  if (b == 0.0f) raise_divide_by_zero();
  if (a == 0.0f) return Real{};
  const double dividend = std::fabs(static_cast<double>(a));
  const double divisor = std::fabs(static_cast<double>(b));
  if (dividend >= overflow_threshold * divisor) raise_overflow();
  if (dividend >= smallest_rounding_to_normal * divisor)
    return signed_smallest_normal((a < 0.0f) != (b < 0.0f));
  return Real{};
}

namespace {

constexpr std::uint32_t exponent_field(Real x) noexcept { return (x.bits() >> 23) & 0xFFu; }
constexpr std::uint32_t bits_of(float x) noexcept { return std::bit_cast<std::uint32_t>(x); }
constexpr float trig_limit = 134217728.0f;  // 2^27

// Sine, cosine and arctangent come from the double-precision library, rounded
// once to float. Such a library is accurate to about one unit in the last
// place of a double, 2^-29 of a float ulp, so the float is the nearest one
// unless the true value lies within a few double ulps of a midpoint between
// two floats; there another library, or the same library on another
// processor, could round the other way. The tables below list every argument
// in the domain whose true value lies within hard_case_width double ulps of a
// midpoint, with its correctly rounded result (found exhaustively with
// tools/verify_math against a quad-precision reference); a library result
// near a midpoint is looked up there. So every result is the correctly
// rounded one, on every machine whose library errs by less than
// hard_case_lookup_width - hard_case_width double ulps. (glibc 2.36, which
// errs by at most 0.52 double ulps here, alone would round sin(9830.39844)
// and atan(0.0690520033) the wrong way.)
//
// Each table is keyed by the bits of |x| (or |q|) and sorted.
constexpr HardCase sine_table[] = {
    {0x3A1285FFu, 0x3A1285FFu},  // 0.000558942498 -> 0.000558942498
    {0x3A852018u, 0x3A852017u},  // 0.00101566594 -> 0.00101566582
    {0x3D0650EAu, 0x3D064AC0u},  // 0.0327920094 -> 0.0327861309
    {0x3DCF5597u, 0x3DCEFAF9u},  // 0.101237468 -> 0.10106463
    {0x3EF32001u, 0x3EEA1732u},  // 0.474853545 -> 0.457208216
    {0x3EF3830Fu, 0x3EEA6F45u},  // 0.475609273 -> 0.457880169
    {0x3FA0FA4Eu, 0x3F738CB1u},  // 1.25763869 -> 0.95136553
    {0x401F2100u, 0x3F1BFC6Fu},  // 2.48638916 -> 0.609320581
    {0x42D44528u, 0xBF20C9A7u},  // 106.135071 -> -0.628076971
    {0x4371ADE3u, 0x3E62DA56u},  // 241.679245 -> 0.221536011
    {0x45A8ABB3u, 0x3E51ADE2u},  // 5397.4624 -> 0.204764873
    {0x4605B1C7u, 0xBF7343E3u},  // 8556.44434 -> -0.950254619
    {0x46199998u, 0xBEB1FA5Du},  // 9830.39844 -> -0.347613245
    {0x47AE93A5u, 0xBF7704A2u},  // 89383.2891 -> -0.964914441
    {0x4967CB9Bu, 0x3EC9DF85u},  // 949433.688 -> 0.394283444
    {0x497D25C7u, 0xBEB31EC5u},  // 1036892.44 -> -0.349844128
    {0x4A987933u, 0xBF70F319u},  // 4996249.5 -> -0.941209376
    {0x4AA5A796u, 0x3F7FF108u},  // 5428171 -> 0.999771595
    {0x4CF3E70Eu, 0xBF3D38C3u},  // 127875184 -> -0.739147365
};
constexpr HardCase cosine_table[] = {
    {0x3A0F1BBDu, 0x3F7FFFFDu},  // 0.000545915042 -> 0.999999821
    {0x3A544395u, 0x3F7FFFFBu},  // 0.000809722871 -> 0.999999702
    {0x3B434E12u, 0x3F7FFFB5u},  // 0.00298011722 -> 0.99999553
    {0x3C107FE6u, 0x3F7FFD74u},  // 0.00881955586 -> 0.999961138
    {0x3DAC4FC0u, 0x3F7F182Du},  // 0.0841364861 -> 0.996462643
    {0x3E5FA70Eu, 0x3F79EB10u},  // 0.218410701 -> 0.976243019
    {0x3F8626A5u, 0x3EFF9EB8u},  // 1.04805434 -> 0.499257803
    {0x3FAA2672u, 0x3E74E5B3u},  // 1.32929826 -> 0.239157483
    {0x3FDB3C0Eu, 0xBE10E4B3u},  // 1.71277022 -> -0.141497418
    {0x4010A4BFu, 0xBF22CEA3u},  // 2.2600553 -> -0.635965526
    {0x40259F7Cu, 0xBF59BEC4u},  // 2.58785915 -> -0.850567102
    {0x42378DB8u, 0xBEA87A07u},  // 45.8883972 -> -0.329055995
    {0x424790CEu, 0x3F6E4C01u},  // 49.8914108 -> 0.930847228
    {0x4475404Cu, 0x3F2D324Au},  // 981.004639 -> 0.6765486
    {0x46F85A22u, 0xBF4232B9u},  // 31789.0664 -> -0.758586466
    {0x474D265Cu, 0xBF7009F2u},  // 52518.3594 -> -0.937651753
    {0x47A0E238u, 0x3F7E19DDu},  // 82372.4375 -> 0.992582142
    {0x47D7C67Eu, 0x3F773488u},  // 110476.984 -> 0.965645313
    {0x4847462Bu, 0xBF319354u},  // 204056.672 -> -0.693654299
    {0x4986AFEEu, 0x3F090D16u},  // 1103357.75 -> 0.535355926
    {0x4A01DCA4u, 0x3F30B318u},  // 2127657 -> 0.690232754
    {0x4B511330u, 0x3F0EFFC7u},  // 13701936 -> 0.558590353
    {0x4C46D929u, 0xBD293D05u},  // 52126884 -> -0.0413179584
};
constexpr HardCase arctan_table[] = {
    {0x3A27BA3Bu, 0x3A27BA3Au},  // 0.000639829494 -> 0.000639829435
    {0x3AAC434Bu, 0x3AAC4344u},  // 0.00131426135 -> 0.00131426053
    {0x3AD637FAu, 0x3AD637EEu},  // 0.00163435866 -> 0.00163435726
    {0x3B06F308u, 0x3B06F2FCu},  // 0.00205916353 -> 0.00205916073
    {0x3B7C1BC9u, 0x3B7C1B78u},  // 0.00384687097 -> 0.00384685211
    {0x3D8D6B23u, 0x3D8D31C3u},  // 0.0690520033 -> 0.0689425692
    {0x3E242361u, 0x3E22C0F5u},  // 0.16029121 -> 0.158939198
    {0x3EE06DB1u, 0x3ED38381u},  // 0.438336879 -> 0.41311267
    {0x3F89058Cu, 0x3F51C5ECu},  // 1.07048178 -> 0.819426298
    {0x40357F1Du, 0x3F9DAB29u},  // 2.83588338 -> 1.23178589
    {0x40BF14C5u, 0x3FB3D2B6u},  // 5.97128534 -> 1.40486789
    {0x421AE6B6u, 0x3FC5C1E1u},  // 38.7253036 -> 1.54497921
    {0x4241B6F5u, 0x3FC66B54u},  // 48.428669 -> 1.55015039
    {0x424DD4A2u, 0x3FC69324u},  // 51.4576492 -> 1.55136538
    {0x426BEF73u, 0x3FC6E45Eu},  // 58.9838371 -> 1.55384421
    {0x48B90F72u, 0x3FC90FC4u},  // 379003.562 -> 1.57079363
    {0x494A1B01u, 0x3FC90FD1u},  // 827824.062 -> 1.57079518
    {0x49F7BE1Bu, 0x3FC90FD7u},  // 2029507.38 -> 1.57079589
    {0x4A2367A3u, 0x3FC90FD7u},  // 2677224.75 -> 1.57079589
    {0x4AE1E272u, 0x3FC90FD9u},  // 7401785 -> 1.57079613
    {0x4C700515u, 0x3FC90FDAu},  // 62919764 -> 1.57079625
    {0x4C700516u, 0x3FC90FDAu},  // 62919768 -> 1.57079625
    {0x4C700517u, 0x3FC90FDAu},  // 62919772 -> 1.57079625
    {0x4C700518u, 0x3FC90FDBu},  // 62919776 -> 1.57079637
    {0x4C700519u, 0x3FC90FDBu},  // 62919780 -> 1.57079637
    {0x4C70051Au, 0x3FC90FDBu},  // 62919784 -> 1.57079637
    {0x4C70051Bu, 0x3FC90FDBu},  // 62919788 -> 1.57079637
};

constexpr bool sorted(const HardCase* begin, const HardCase* end) {
  for (const HardCase* c = begin; c + 1 < end; ++c)
    if (c->argument_bits >= (c + 1)->argument_bits) return false;
  return true;
}
static_assert(sorted(std::begin(sine_table), std::end(sine_table)));
static_assert(sorted(std::begin(cosine_table), std::end(cosine_table)));
static_assert(sorted(std::begin(arctan_table), std::end(arctan_table)));

// The float nearest to the true value that library_value approximates, for
// the argument with the given bits.
float nearest_float(double library_value, std::uint32_t argument_bits, HardCaseTable table) noexcept {
  // A double has 29 more fraction bits than a float; the midpoint between two
  // floats is where those 29 bits read 2^28.
  constexpr std::uint64_t extra_bits_mask = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t midpoint = std::uint64_t{1} << 28;
  const std::uint64_t extra_bits = std::bit_cast<std::uint64_t>(library_value) & extra_bits_mask;
  const std::uint64_t distance = extra_bits > midpoint ? extra_bits - midpoint : midpoint - extra_bits;
  if (distance <= hard_case_lookup_width) [[unlikely]] {
    const HardCase* found =
        std::lower_bound(table.begin, table.end, argument_bits,
                         [](const HardCase& c, std::uint32_t bits) { return c.argument_bits < bits; });
    if (found != table.end && found->argument_bits == argument_bits)
      return std::bit_cast<float>(found->result_bits);
  }
  return static_cast<float>(library_value);
}

}  // namespace

HardCaseTable sine_hard_cases() noexcept { return {std::begin(sine_table), std::end(sine_table)}; }
HardCaseTable cosine_hard_cases() noexcept { return {std::begin(cosine_table), std::end(cosine_table)}; }
HardCaseTable arctan_hard_cases() noexcept { return {std::begin(arctan_table), std::end(arctan_table)}; }

// Sine and arctangent are odd, cosine even: each is evaluated at the magnitude
// of its argument, so the symmetry holds whatever the library does.
float sine_rounded(float x) noexcept {
  const float magnitude = std::fabs(x);
  const float result =
      nearest_float(std::sin(static_cast<double>(magnitude)), bits_of(magnitude), sine_hard_cases());
  return std::signbit(x) ? -result : result;
}

float cosine_rounded(float x) noexcept {
  const float magnitude = std::fabs(x);
  return nearest_float(std::cos(static_cast<double>(magnitude)), bits_of(magnitude), cosine_hard_cases());
}

float arctan_rounded(float q) noexcept {
  const float magnitude = std::fabs(q);
  const float result =
      nearest_float(std::atan(static_cast<double>(magnitude)), bits_of(magnitude), arctan_hard_cases());
  return std::signbit(q) ? -result : result;
}

// The square root of a zero of either sign is +0.
Real Real::sqrt_outside_positive_range(Real x) {
  if (x.is_zero()) return Real{};
  raise_sqrt_negative();
}

// Below 2^-11 the sine is the argument itself; a zero argument of either sign
// gives +0, as every zero an operation produces is +0.
Real sin(Real x) {
  if (exponent_field(x) <= 115) return x.is_zero() ? Real{} : x;
  if (!(std::fabs(x.value()) < trig_limit)) raise_trig_range();
  return Real::rounded(sine_rounded(x.value()));
}

Real cos(Real x) {
  if (exponent_field(x) <= 115) return Real::of(1.0f);  // |x| < 2^-11: exactly 1
  if (!(std::fabs(x.value()) < trig_limit)) raise_trig_range();
  return Real::rounded(cosine_rounded(x.value()));
}

Real ATAN2(Real y, Real x) {
  if (y.is_zero()) y = Real{};  // a zero y counts as +0, whatever its sign bit
  if (x.is_zero()) {
    if (y.is_zero()) raise_arctan_zero();
    return y.is_negative() ? -ATAN2_HALF_PI : ATAN2_HALF_PI;
  }
  const Real q = y / x;
  Real a = abs(Real::rounded(arctan_rounded(q.value())));
  if (x.is_negative()) a = ATAN2_PI - a;
  // The sign of y; a zero result (a negative y over a positive x, with a
  // quotient below the normal range) stays +0.
  return y.is_negative() && !a.is_zero() ? -a : a;
}

}  // namespace arithmetic
