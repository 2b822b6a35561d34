/*
 * Keeps the table of models and the helpers they share for filling a Record. A caller gets a model
 * by name or by default; its compute calls begin_record to reset the record and write the inputs,
 * then turns results into optional numbers, and ends with fill_series when standard parts are
 * wanted. The model instances are static constants, so the pointers handed out here and stored in
 * records stay valid while the program runs.
 */
#include "design/model.hpp"

#include <array>
#include <cmath>

#include "design/classic_model.hpp"
#include "design/exact_model.hpp"

namespace design {

namespace {

const ExactModel exact_instance;
const ClassicModel classic_instance;
// The registration of every model; the first is the design mode's default.
const std::array<const Model*, 2> registered = {&exact_instance, &classic_instance};

}  // namespace

std::span<const Model* const> models() { return registered; }

// The match is exact, including case; an unknown name gives null, which the caller has to test
// for.
const Model* find_model(std::string_view name) {
  for (const Model* model : registered)
    if (model->name() == name) return model;
  return nullptr;
}

const Model& default_model() { return *registered.front(); }

std::vector<std::string> Model::notes(std::span<const FrequencyPoint>) const { return {}; }

void Model::begin_record(const GridPoint& where, Record& record) const {
  const bool singles = input_digits() == Digits::single;
  const auto typed = [singles](Real single, double exact) {
    return singles ? single_number(single) : double_number(exact);
  };
  record = Record{};
  record.index = where.index;
  record.model = this;
  record.freq_mhz = typed(where.frequency->freq, where.frequency->freq_mhz);
  // Each value is stored by its enum index, not by its position in the loop.
  for (const ElementInfo& e : elements)
    record.values[static_cast<std::size_t>(e.element)] =
        typed(where[e.element].single, where[e.element].exact);
  record.interpolated = where.frequency->interpolated;
}

std::optional<Number> finite_number(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return double_number(value);
}

std::optional<PolarNumber> finite_polar(exact::Complex value) {
  if (!std::isfinite(value.real()) || !std::isfinite(value.imag())) return std::nullopt;
  // Finite parts can still overflow here: with both near 1.5e308 the magnitude passes the largest
  // double, so the results are checked again. As a plain case, 0 - 1i gives magnitude 1 and -90
  // degrees.
  const std::optional<Number> magnitude = finite_number(std::abs(value));
  const std::optional<Number> degrees = finite_number(std::arg(value) * 180.0 / exact::pi);
  if (!magnitude || !degrees) return std::nullopt;
  return PolarNumber{*magnitude, *degrees};
}

bool first_order_unreliable(const FrequencyPoint& frequency) {
  // Written as a negated "within the limit" because comparisons with NaN are false, which makes
  // the result true. A size of exactly 0.125 still counts as reliable.
  return !(frequency.cb_epsilon <= first_order_limit && frequency.cb_delta <= first_order_limit);
}

std::string_view series_name(exact::Series series) {
  switch (series) {
    case exact::Series::E12: return "E12";
    case exact::Series::E24: return "E24";
    case exact::Series::E96: return "E96";
  }
  return "E24";
}

void fill_series(const exact::Built& built, exact::Series series, Record& record) {
  // Set before the validity test, so the record names the series even when the stage could not be
  // built.
  record.series = series;
  if (!built.valid) return;
  record.l_series_nh = finite_number(built.l_series_nh);
  record.c2_series_pf = finite_number(built.c2_series_pf);
  record.gamma_input_series = finite_polar(built.gamma_input_series);
  record.s22_prime_series = finite_polar(built.s22_prime_series);
  record.loop_gain_series = finite_polar(built.loop_gain);
  record.series_oscillates = built.oscillates;
}

}  // namespace design
