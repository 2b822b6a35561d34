#pragma once
// One design across frequency drawn as a single SVG page: a Smith chart of
// the transistor's and the stage's reflections with the tuning results of
// every oscillating frequency, and panels of K, L and C2 against frequency.

#include <optional>
#include <string>
#include <vector>

#include "outcome/outcome.hpp"

namespace chart {

// A reflection coefficient as a complex number (real and imaginary part).
struct Reflection {
  double re = 0;
  double im = 0;
};

// Everything the chart shows of one frequency of the design. Absent values
// are the ones the design left empty (a fault, or no result for that outcome).
struct FrequencyPoint {
  double freq_mhz = 0;
  Reflection device_s11, device_s22;               // the transistor's common-emitter S11 and S22
  std::optional<Reflection> stage_s11, stage_s22;  // S11' and S22' of the whole stage
  std::optional<double> k;
  outcome::Outcome outcome = outcome::Outcome::error;
  std::optional<double> l_nh, c2_pf;
  std::optional<Reflection> gamma_load, gamma_input, s22_prime;
  int point_index = 0;  // index of this point in the run's list of all points
  // The Edwards-Sinsky factor mu and |det S'| of the stage, drawn with K
  // where present.
  std::optional<double> mu, delta_mag;
  // The classic model's first-order conversion is unreliable here: marked
  // in the frequency panels.
  bool first_order_unreliable = false;
};

struct ChartData {
  std::string title;                   // names the device file
  std::string subtitle;                // the element values of this design
  std::vector<FrequencyPoint> points;  // in increasing frequency
};

// One complete, standalone SVG document (UTF-8).
std::string svg(const ChartData& data);

}  // namespace chart
