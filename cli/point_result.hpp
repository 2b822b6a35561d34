#pragma once
// What one point of a run computes: the classic design point, or the exact
// model's design, and with --series the stage built from standard parts.

#include <optional>

#include "cli/grid.hpp"
#include "design/point.hpp"
#include "exact/exact.hpp"

namespace cli {

enum class Model { classic, exact };

struct ModelSettings {
  Model model = Model::classic;
  std::optional<exact::Series> series;  // --series: build with the nearest standard L and C2
};

// Beyond this value of cb_epsilon or cb_delta the classic first-order
// conversion is called unreliable. Chosen from tools/compare_models (random
// realistic devices, two spreads): the median |S'| error of the classic
// model passes 1 dB between 0.1 and 0.15 (0.91 dB in [0.1, 0.125), 1.17 dB
// in [0.125, 0.15) for the narrow spread; the wide one passes it near 0.175).
inline constexpr double first_order_limit = 0.125;

bool first_order_unreliable(const FrequencyPoint& frequency);

struct PointResult {
  Model model = Model::classic;
  design::Point classic;  // Model::classic
  exact::Result exact;    // Model::exact
  // With --series, for a design that oscillates (valid false otherwise).
  std::optional<exact::Built> series;
  exact::Series series_kind = exact::Series::E24;  // which series built it
};

// Computes the point in the model asked for. Runs on a worker thread.
void compute_point(const GridPoint& where, const ModelSettings& settings, PointResult& result);

// The classic design built with the parts given, in the exact model's
// circuit functions: the classic S11'..S22', FREQ, CT and RL widened to
// double, so the columns show how the classic L and C2 rounded to standard
// values behave. valid is false where the classic point does not oscillate.
exact::Built classic_with_parts(const GridPoint& where, const design::Point& point, double l_nh,
                                double c2_pf);
exact::Built classic_with_standard_parts(const GridPoint& where, const design::Point& point,
                                         exact::Series series);

}  // namespace cli
