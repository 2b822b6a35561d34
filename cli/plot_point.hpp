#pragma once
// One point of a design run as plain doubles, whichever model computed it:
// what the Touchstone export, the chart and the report draw from. Each model
// fills it from its own result, so those writers know nothing of either.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/grid.hpp"
#include "cli/point_result.hpp"
#include "design/point.hpp"

namespace cli {

struct PlotPolar {
  double magnitude = 0;
  double degrees = 0;
};

struct PlotPoint {
  std::uint64_t index = 0;  // in the run, as in the JSON points array
  double freq_mhz = 0;
  double lmax_nh = 0, ct_pf = 0, rl_ohm = 0, re_ohm = 0, c1_pf = 0;
  // Every value below is a single (the classic model), so that exports
  // write the digits a single needs; false for double results.
  bool singles = true;
  PlotPolar device_s11, device_s22;                 // the transistor, common emitter
  std::optional<std::array<PlotPolar, 4>> s_prime;  // S11', S12', S21', S22' of the stage
  std::optional<double> k;
  std::string outcome;  // as in the outcome column
  std::optional<double> l_nh, c2_pf;
  std::optional<PlotPolar> gamma_load, gamma_input, s22_prime;
  // The message and code of a fault, as in the error column.
  std::string error;
};

PlotPoint plot_point_from_classic(const GridPoint& where, const design::Point& point);
// The exact model's values: doubles, the inputs as the exact model took them.
PlotPoint plot_point_from_exact(const GridPoint& where, const exact::Result& result);
// From whichever model computed the point.
PlotPoint plot_point_of(const GridPoint& where, const PointResult& point);

}  // namespace cli
