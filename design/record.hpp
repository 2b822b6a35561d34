#pragma once
// One design point as every output reads it, whichever model filled it.
//
// A model fills a Record once per point (see model.hpp); the CSV, JSON and
// terminal table, the chart, the report and the Touchstone export read only
// this. A value is absent (nullopt) where the model has none: a fault
// keeps what was computed before it, an outcome leaves out what it does
// not reach, and the exact model leaves out what is not finite.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "design/grid_point.hpp"
#include "outcome/outcome.hpp"

namespace design {

class Model;

struct Record {
  std::uint64_t index = 0;       // in the run's order
  const Model* model = nullptr;  // the model that filled it

  // The inputs as the model took them.
  Number freq_mhz;
  std::array<Number, element_count> values{};  // by Element
  bool interpolated = false;
  PolarNumber device_s11, device_s22;  // the transistor's common-emitter S11 and S22

  // The stage with RE and C1.
  std::optional<Number> k;
  std::array<std::optional<PolarNumber>, 4> s_prime;  // S11', S12', S21', S22'
  std::optional<Number> mu, mu_prime, delta_mag;      // Edwards-Sinsky factors and |det S'|

  // The design.
  outcome::Outcome outcome = outcome::Outcome::error;
  std::optional<Number> l_nh;
  std::optional<PolarNumber> gamma_load;
  std::optional<Number> c2_pf;
  std::optional<PolarNumber> gamma_input, s22_prime;
  std::string error;  // the fault (message and code) or the failed conversion; empty when none

  // The classic model's own: the sizes of the first-order conversion's error.
  std::optional<Number> cb_epsilon, cb_delta;
  std::optional<bool> first_order_unreliable;

  // The exact model's own.
  std::optional<Number> l_crossing_nh;
  std::optional<bool> grid_stepped_over, above_lmax;

  // --series: the stage built with the nearest standard L and C2.
  std::optional<exact::Series> series;
  std::optional<Number> l_series_nh, c2_series_pf;
  std::optional<PolarNumber> gamma_input_series, s22_prime_series, loop_gain_series;
  std::optional<bool> series_oscillates;
  // ... and the buildable choice: of the standard values on either side of
  // L and of C2, the stage whose mode nearest the point's frequency starts.
  std::optional<Number> l_buildable_nh, c2_buildable_pf, buildable_f_osc_mhz, buildable_loop_mag;

  // --verify: the band scan of the stage built with the design's parts (the
  // standard ones with --series).
  std::optional<Number> modes_starting;                     // how many of its modes start
  std::optional<Number> f_osc_mhz, osc_loop_mag, loaded_q;  // the mode nearest the point's frequency
  std::string spurious_mhz;                                 // the other starting modes, ';'-separated

  Number value(Element element) const { return values[static_cast<std::size_t>(element)]; }
  // All four of S11'..S22' are known.
  bool has_s_prime() const { return s_prime[0] && s_prime[1] && s_prime[2] && s_prime[3]; }
};

}  // namespace design
