// Preferred-number series (IEC 60063) and the stage built from them.

#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "exact/exact.hpp"

namespace exact {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Mantissas as integers of two (E12, E24) or three (E96) significant digits.
constexpr std::array<int, 12> e12{10, 12, 15, 18, 22, 27, 33, 39, 47, 56, 68, 82};
constexpr std::array<int, 24> e24{10, 11, 12, 13, 15, 16, 18, 20, 22, 24, 27, 30,
                                  33, 36, 39, 43, 47, 51, 56, 62, 68, 75, 82, 91};
constexpr std::array<int, 96> e96{
    100, 102, 105, 107, 110, 113, 115, 118, 121, 124, 127, 130, 133, 137, 140, 143, 147, 150, 154, 158,
    162, 165, 169, 174, 178, 182, 187, 191, 196, 200, 205, 210, 215, 221, 226, 232, 237, 243, 249, 255,
    261, 267, 274, 280, 287, 294, 301, 309, 316, 324, 332, 340, 348, 357, 365, 374, 383, 392, 402, 412,
    422, 432, 442, 453, 464, 475, 487, 499, 511, 523, 536, 549, 562, 576, 590, 604, 619, 634, 649, 665,
    681, 698, 715, 732, 750, 768, 787, 806, 825, 845, 866, 887, 909, 931, 953, 976};

// m * 10^e with one rounding: powers of ten up to 10^22 are exact doubles.
double scaled(int mantissa, int exponent) {
  return exponent >= 0 ? mantissa * std::pow(10.0, exponent) : mantissa / std::pow(10.0, -exponent);
}

// Calls visit(candidate) for the series values of the decade of `value` and
// of the decades on either side, in increasing order: log10 may round across
// a decade boundary, and the nearest value may be the next decade's first.
template <typename Visit>
void for_each_candidate(double value, Series series, Visit visit) {
  const std::span<const int> mantissas = series == Series::E12   ? std::span<const int>(e12)
                                         : series == Series::E24 ? std::span<const int>(e24)
                                                                 : std::span<const int>(e96);
  const int digits = series == Series::E96 ? 3 : 2;
  const int decade = static_cast<int>(std::floor(std::log10(value)));
  for (int d = decade - 1; d <= decade + 1; ++d)
    for (const int m : mantissas) visit(scaled(m, d - (digits - 1)));
}

}  // namespace

double nearest_standard(double value, Series series) {
  if (!(value > 0.0) || !std::isfinite(value)) return nan;
  const double log_value = std::log(value);
  double best = nan, best_distance = std::numeric_limits<double>::infinity();
  for_each_candidate(value, series, [&](double candidate) {
    const double distance = std::abs(std::log(candidate) - log_value);
    // Candidates rise, so on a tie (<=) the larger one wins.
    if (distance <= best_distance) {
      best = candidate;
      best_distance = distance;
    }
  });
  return best;
}

StandardNeighbours standard_neighbours(double value, Series series) {
  if (!(value > 0.0) || !std::isfinite(value)) return {nan, nan};
  StandardNeighbours n{nan, nan};
  for_each_candidate(value, series, [&](double candidate) {
    if (candidate <= value) n.below = candidate;
    if (candidate >= value && std::isnan(n.above)) n.above = candidate;
  });
  return n;
}

Built with_standard_parts(const Inputs& in, const Result& design, Series series) {
  if (design.outcome != Outcome::oscillates) return with_parts(in, design, nan, nan);
  return with_parts(in, design, nearest_standard(design.l_nh, series),
                    nearest_standard(design.c2_pf, series));
}

Built with_parts(const Inputs& in, const Result& design, double l_nh, double c2_pf) {
  Built b;
  b.l_series_nh = b.c2_series_pf = b.gamma_input_series_mag = nan;
  b.gamma_load_series = b.gamma_input_series = b.gamma_source_series = b.s22_prime_series = b.loop_gain =
      Complex(nan, nan);
  if (design.outcome != Outcome::oscillates || !(l_nh > 0.0) || !(c2_pf > 0.0)) return b;
  b.l_series_nh = l_nh;
  b.c2_series_pf = c2_pf;

  b.gamma_load_series = parts_load_reflection(in.freq_mhz, b.l_series_nh, in.ct_pf, in.rl_ohm);
  b.gamma_input_series = input_reflection(design.overall, b.gamma_load_series);
  b.gamma_input_series_mag = std::abs(b.gamma_input_series);
  b.gamma_source_series = capacitor_reflection(in.freq_mhz, b.c2_series_pf);
  b.s22_prime_series = output_reflection(design.overall, b.gamma_source_series);
  b.loop_gain = b.gamma_input_series * b.gamma_source_series;
  b.oscillates = std::abs(b.loop_gain) >= 1.0;
  b.valid = true;
  return b;
}

}  // namespace exact
