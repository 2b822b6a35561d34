/*
 * Computes one point in the model asked for and, when a series is set, evaluates the design again
 * with standard parts. Both models end in the exact model's circuit functions for that second
 * step. The classic one gets there by widening its singles to double and presenting its outcome
 * and S' as an exact::Result.
 */
#include "cli/point_result.hpp"

#include <cmath>
#include <limits>

namespace cli {

namespace {

exact::Complex to_double(const network::Complex& z) {
  return {static_cast<double>(z.re.value()), static_cast<double>(z.im.value())};
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Written as a negated <= because comparisons with NaN are false: !(NaN <= 0.125) is true, while
// NaN > 0.125 would be false. A value of exactly 0.125 still counts as reliable.
bool first_order_unreliable(const FrequencyPoint& frequency) {
  // NaN (S -> h singular) counts as unreliable too.
  return !(frequency.cb_epsilon <= first_order_limit && frequency.cb_delta <= first_order_limit);
}

exact::Built classic_with_parts(const GridPoint& where, const design::Point& point, double l_nh,
                                double c2_pf) {
  exact::Result design;  // only the outcome and S' are read
  // Stays error unless the classic point oscillates and has its S', so the default S' of `design`
  // is never presented as a computed one.
  design.outcome = exact::Outcome::error;
  if (point.outcome == design::Outcome::oscillates && point.overall) {
    design.outcome = exact::Outcome::oscillates;
    const network::SParams& s = *point.overall;
    design.overall = {to_double(s.s11), to_double(s.s12), to_double(s.s21), to_double(s.s22)};
  }
  exact::Inputs in;
  in.freq_mhz = where.frequency->freq.value();
  in.ct_pf = where.ct.value();
  in.rl_ohm = where.rl.value();
  return exact::with_parts(in, design, l_nh, c2_pf);
}

exact::Built classic_with_standard_parts(const GridPoint& where, const design::Point& point,
                                         exact::Series series) {
  const bool oscillates = point.outcome == design::Outcome::oscillates && point.l_nh && point.c2;
  // The optionals are read only when both are set; otherwise NaN stands in for the part.
  const double l = oscillates ? exact::nearest_standard(*point.l_nh, series) : nan;
  const double c2 = oscillates ? exact::nearest_standard(point.c2->value(), series) : nan;
  return classic_with_parts(where, point, l, c2);
}

void compute_point(const GridPoint& where, const ModelSettings& settings, PointResult& result) {
  result.model = settings.model;
  // The runner reuses its PointResults from chunk to chunk, so parts built for an earlier point
  // are cleared first. The design of the model not chosen is left as it was.
  result.series.reset();
  if (settings.series) result.series_kind = *settings.series;
  if (settings.model == Model::classic) {
    result.classic = design::run_point(where.inputs());
    if (settings.series) result.series = classic_with_standard_parts(where, result.classic, *settings.series);
  } else {
    const exact::Inputs in = where.exact_inputs();
    result.exact = exact::design(in);
    if (settings.series) result.series = exact::with_standard_parts(in, result.exact, *settings.series);
  }
}

}  // namespace cli
