#pragma once
// Synthetic but realistic designs for the chart's tests: a transistor whose
// reflections turn clockwise with frequency, a stage with negative
// resistance over most of the band, K rising through 1, and L and C2
// falling with frequency, with every outcome represented.

#include <string>
#include <vector>

#include "chart/chart.hpp"
#include "chart/report.hpp"

namespace chart_samples {

struct DesignShape {
  std::size_t frequencies = 40;
  double lowest_mhz = 300;
  double highest_mhz = 900;
  // Scales how far the stage's reflections reach beyond |Gamma| = 1.
  double negative_resistance = 1;
  // When false, K stays above 1 and nothing oscillates.
  bool oscillates = true;
  int first_point_index = 0;
  double re_ohm = 10;
  double c1_pf = 2;
};

std::vector<chart::FrequencyPoint> design_points(const DesignShape& shape);

chart::ChartData design_chart(const DesignShape& shape);

// The JSON array of points with the design mode's result keys, for the
// report: every design of the run, one after the other.
std::string points_json(const std::vector<std::vector<chart::FrequencyPoint>>& designs,
                        const std::vector<DesignShape>& shapes);

// A report of a run of several designs (RE stepped), the chart showing the
// first, with a device header that tries to break out of the page.
chart::ReportData sample_report(std::size_t frequencies, std::size_t designs);

// Every chart the tests look at, by name.
struct NamedChart {
  std::string name;
  chart::ChartData data;
};
std::vector<NamedChart> sample_charts();

}  // namespace chart_samples
