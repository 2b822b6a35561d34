// The classic model: each point is the classic session typed that
// frequency's four S-parameters, FREQ, LMAX, CT, RL, RE and C1 and answered
// 2 and 2; the record holds the singles exactly as the session prints them.

#include <cmath>
#include <limits>

#include "design/classic_model.hpp"

namespace design {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Widening a single to a double is exact, so the functions that take these values start from the
// very numbers the classic point produced.
exact::Complex widened(const network::Complex& z) {
  return {static_cast<double>(z.re.value()), static_cast<double>(z.im.value())};
}

exact::SParams widened(const network::SParams& s) {
  return {widened(s.s11), widened(s.s12), widened(s.s21), widened(s.s22)};
}

PolarNumber single_polar(const network::Polar& value) {
  return {single_number(value.magnitude), single_number(value.degrees)};
}

PolarNumber single_polar(const network::TypedParameter& value) {
  return {single_number(value.magnitude), single_number(value.degrees)};
}

// An absent value stays absent, so compute can pass the point's optional fields straight through
// without testing each one.
std::optional<PolarNumber> single_polar(const std::optional<network::Polar>& value) {
  if (!value) return std::nullopt;
  return single_polar(*value);
}

constexpr std::string_view own[] = {"cb_epsilon", "cb_delta", "first_order_unreliable"};

}  // namespace

// The design starts as an error and becomes oscillating only when the point oscillates and has its
// S', so a point lacking either reaches exact::with_parts with the error outcome. Inputs other
// than FREQ, CT and RL keep their defaults.
exact::Built classic_with_parts(const GridPoint& where, const Point& point, double l_nh, double c2_pf) {
  exact::Result design;  // only the outcome and S' are read
  design.outcome = outcome::Outcome::error;
  if (point.outcome == outcome::Outcome::oscillates && point.overall) {
    design.outcome = outcome::Outcome::oscillates;
    design.overall = widened(*point.overall);
  }
  exact::Inputs in;
  // The singles are used here, not freq_mhz or the exact element values: a CT typed as 0.1 goes in
  // as 0.10000000149011612, the value the classic point was computed with.
  in.freq_mhz = where.frequency->freq.value();
  in.ct_pf = where[Element::ct].single.value();
  in.rl_ohm = where[Element::rl].single.value();
  return exact::with_parts(in, design, l_nh, c2_pf);
}

exact::Built classic_with_standard_parts(const GridPoint& where, const Point& point, exact::Series series) {
  // L and C2 are rounded as a pair: if either is absent, both go on as NaN.
  const bool oscillates = point.outcome == outcome::Outcome::oscillates && point.l_nh && point.c2;
  const double l = oscillates ? exact::nearest_standard(*point.l_nh, series) : nan;
  const double c2 = oscillates ? exact::nearest_standard(point.c2->value(), series) : nan;
  return classic_with_parts(where, point, l, c2);
}

std::string_view ClassicModel::name() const { return "classic"; }
std::string_view ClassicModel::description() const { return ""; }
std::span<const std::string_view> ClassicModel::own_columns() const { return own; }
Digits ClassicModel::input_digits() const { return Digits::single; }

// Returns at the first unreliable frequency, so a run gets at most one line however many of its
// frequencies are over the limit.
std::vector<std::string> ClassicModel::notes(std::span<const FrequencyPoint> frequencies) const {
  for (const FrequencyPoint& frequency : frequencies) {
    if (!first_order_unreliable(frequency)) continue;
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", first_order_limit);
    return {std::string("(! first-order conversion unreliable here (cb_epsilon or cb_delta above ") + limit +
            "); see --model exact)"};
  }
  return {};
}

void ClassicModel::compute(const GridPoint& where, const Settings& settings, Record& record) const {
  const FrequencyPoint& frequency = *where.frequency;
  // Must come first, because it resets the whole record and would wipe any field set before it.
  begin_record(where, record);
  record.device_s11 = single_polar(frequency.device.s11);
  record.device_s22 = single_polar(frequency.device.s22);

  const Point point = run_point(where.classic_inputs());
  if (point.k) record.k = single_number(*point.k);
  if (point.s_prime)
    for (std::size_t p = 0; p < 4; ++p) record.s_prime[p] = single_polar((*point.s_prime)[p]);
  if (point.overall) {
    // In double from the singles, by the exact model's own functions.
    const exact::SParams overall = widened(*point.overall);
    record.mu = finite_number(exact::mu(overall));
    record.mu_prime = finite_number(exact::mu_prime(overall));
    record.delta_mag = finite_number(exact::delta_mag(overall));
  }
  record.outcome = point.outcome;
  // Marked as whole, unlike the other results, because the classic trial steps L in whole nH.
  if (point.l_nh) record.l_nh = Number{static_cast<double>(*point.l_nh), Digits::whole};
  record.gamma_load = single_polar(point.gamma_load);
  if (point.c2) record.c2_pf = single_number(*point.c2);
  record.gamma_input = single_polar(point.gamma_input);
  record.s22_prime = single_polar(point.s22_prime);
  // The code follows the message in parentheses: message "X" with code 5 becomes "X (5)".
  if (point.fault) record.error = point.fault->message + " (" + std::to_string(point.fault->code) + ")";

  // A NaN size leaves its column empty, yet the flag below is still true, so an empty cb_epsilon
  // or cb_delta goes with an unreliable conversion.
  record.cb_epsilon = finite_number(frequency.cb_epsilon);
  record.cb_delta = finite_number(frequency.cb_delta);
  record.first_order_unreliable = first_order_unreliable(frequency);

  // Runs for points that do not oscillate too; fill_series then records the series name and leaves
  // the part columns empty if the build is not valid.
  if (settings.series)
    fill_series(classic_with_standard_parts(where, point, *settings.series), *settings.series, record);
}

}  // namespace design
