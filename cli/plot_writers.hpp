#pragma once
// The writers that show one run beside its results: the stage as a
// Touchstone file, the SVG chart of one design and the HTML report. Each
// takes the same stream of points as the results writer, renders nothing on
// the workers, keeps only what it draws and writes its own file, complete or
// absent, when the run ends.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart.hpp"
#include "cli/grid.hpp"
#include "cli/plot_point.hpp"
#include "cli/writers.hpp"

namespace cli {

// What the exports say about the run.
struct RunDescription {
  std::string device;                        // the device argument as given
  std::string option_line;                   // of the device file
  std::vector<std::string> device_comments;  // the device file's header comments
  std::string command_line;                  // as a user would retype it
  std::string model = "classic";
  ModelSettings model_settings;  // the model and --series, for the report's columns
};

// Keeps the points of the design that holds point `chart_point` (an index
// of the run's points) and turns them into the chart's data.
class ChartDesign {
 public:
  ChartDesign(const Grid& grid, std::uint64_t chart_point);
  void take(const PlotPoint& point);
  bool holds(std::uint64_t index) const noexcept { return index - first_ < count_; }
  chart::ChartData data(const RunDescription& run) const;

 private:
  std::uint64_t first_ = 0, count_ = 0;
  std::vector<PlotPoint> points_;
};

// S11'..S22' at every frequency of the first design as a Touchstone 1.1
// file. The grid must have one RE and one C1 (the options check it).
// Frequencies where a fault left S' unknown are left out and named in the
// file's header and, unless `warnings` is null, on it.
std::unique_ptr<PointWriter> make_s2p_writer(const std::string& path, const Grid& grid,
                                             const RunDescription& run, std::ostream* warnings);

// The design holding point `chart_point` (an index of the run's points)
// drawn as one SVG page.
std::unique_ptr<PointWriter> make_chart_writer(const std::string& path, const Grid& grid,
                                               const RunDescription& run, std::uint64_t chart_point);

// The report of the whole run with the chart of the design holding
// `chart_point`; keeps every point's JSON text until the end.
std::unique_ptr<PointWriter> make_report_writer(const std::string& path, const Grid& grid,
                                                const RunDescription& run, std::uint64_t chart_point);

}  // namespace cli
