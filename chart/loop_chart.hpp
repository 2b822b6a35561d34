#pragma once
// The verify chart of one built stage as a single SVG page: |loop| and the
// loop's angle against frequency with |loop| = 1 and the modes marked (the
// intended one apart), and, when given, the tuning curve over CT and the
// histogram of the oscillation frequency over tolerance trials with the
// yield. Plain doubles in, a complete document out; knows nothing of the
// engine.
//
// Example: a front end fills `loop` from the band scan's samples (|loop|
// and its angle in degrees), `modes` from its modes, and calls
// chart::loop_svg(data) to get the whole file's text.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace chart {

// The loop at one sampled frequency; NaN where the stage has no loop there
// (the line breaks).
struct LoopChartPoint {
  double freq_mhz = 0;
  double loop_mag = 0;
  double loop_deg = 0;  // in (-180, 180]
};

struct LoopChartMode {
  double freq_mhz = 0;
  double loop_mag = 0;
  double loaded_q = 0;
  bool starts = false;
  bool intended = false;
};

// One CT value of the tuning: the followed mode's frequency (absent where
// that CT has no mode) and whether it starts.
struct TuningChartPoint {
  double ct_pf = 0;
  std::optional<double> f_mhz;
  bool starts = false;
};

struct YieldChart {
  std::size_t trials = 0, starting = 0;
  double yield = 0, yield_low = 0, yield_high = 0;  // fractions
  double window_low_mhz = 0, window_high_mhz = 0;   // the capture window
  std::vector<double> f_osc_mhz;                    // the starting trials' frequencies
};

struct LoopChartData {
  std::string title;     // names the device file
  std::string subtitle;  // the stage's parts
  std::string verdict;   // one line: starts at f with margin |loop|, spurious modes, ...
  std::optional<double> f0_mhz;
  std::vector<LoopChartPoint> loop;      // increasing frequency
  std::vector<LoopChartMode> modes;      // increasing frequency
  std::vector<TuningChartPoint> tuning;  // empty: no tuning panel
  std::optional<YieldChart> yield;       // absent: no histogram
};

// One complete, standalone SVG document (UTF-8).
std::string loop_svg(const LoopChartData& data);

}  // namespace chart
