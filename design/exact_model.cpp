/*
 * Computes a design point in double precision by passing the grid point's exact inputs and the
 * run's margin to exact::design, then copies the result into the Record. Values that are not
 * finite become empty columns on the way. If a series is asked for, the same inputs and result go
 * on to build the stage with standard parts.
 */
#include "design/exact_model.hpp"

#include <cmath>

namespace design {

namespace {

constexpr std::string_view own[] = {"l_crossing_nh", "grid_stepped_over", "above_lmax"};

}  // namespace

std::string_view ExactModel::name() const { return "exact"; }
std::string_view ExactModel::description() const {
  return "model exact (double precision, exact common-base conversion)";
}
std::span<const std::string_view> ExactModel::own_columns() const { return own; }
Digits ExactModel::input_digits() const { return Digits::double_precision; }

void ExactModel::compute(const GridPoint& where, const Settings& settings, Record& record) const {
  const FrequencyPoint& frequency = *where.frequency;
  begin_record(where, record);
  record.device_s11 = frequency.device_exact_s11;
  record.device_s22 = frequency.device_exact_s22;

  exact::Inputs in = where.exact_inputs();
  // exact_inputs does not set the margin, so it is added before the design runs; the series build
  // below reuses the same inputs.
  in.margin = settings.margin;
  const exact::Result r = exact::design(in);
  // S' exists unless the conversion failed before the search began.
  const bool overall = r.outcome != outcome::Outcome::error || r.trial_nh != 0;
  if (overall) {
    record.k = finite_number(r.k);
    record.s_prime = {finite_polar(r.overall.s11), finite_polar(r.overall.s12), finite_polar(r.overall.s21),
                      finite_polar(r.overall.s22)};
    record.mu = finite_number(r.mu);
    record.mu_prime = finite_number(r.mu_prime);
    record.delta_mag = finite_number(r.delta_mag);
    record.grid_stepped_over = r.grid_stepped_over;
  }
  record.outcome = r.outcome;
  record.l_nh = finite_number(r.l_nh);
  record.gamma_load = finite_polar(r.gamma_load);
  record.c2_pf = finite_number(r.c2_pf);
  record.gamma_input = finite_polar(r.gamma_input);
  record.s22_prime = finite_polar(r.s22_prime);
  if (r.outcome == outcome::Outcome::error) record.error = r.error;
  record.l_crossing_nh = finite_number(r.l_crossing_nh);
  // The flag is written only beside a finite L; otherwise it stays as begin_record left it.
  if (std::isfinite(r.l_nh)) record.above_lmax = r.above_lmax;

  if (settings.series)
    fill_series(exact::with_standard_parts(in, r, *settings.series), *settings.series, record);
}

}  // namespace design
