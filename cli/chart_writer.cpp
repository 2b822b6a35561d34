// One design of the run drawn as the SVG chart.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cli/columns.hpp"
#include "cli/output_file.hpp"
#include "cli/plot_writers.hpp"

namespace cli {

namespace {

// Converts polar to rectangular with the angle in degrees: magnitude 0.5 at 90 degrees gives about
// (0, 0.5).
chart::Reflection reflection(const PlotPolar& value) {
  const double radians = value.degrees * (std::numbers::pi / 180.0);
  return {value.magnitude * std::cos(radians), value.magnitude * std::sin(radians)};
}

std::optional<chart::Reflection> reflection(const std::optional<PlotPolar>& value) {
  if (!value) return std::nullopt;
  return reflection(*value);
}

std::string number_text(double value, bool single) {
  return single ? shortest(static_cast<float>(value)) : shortest(value);
}

// Collects the points of one design while the run goes on and draws them all in finish(). A run
// that stops before finish() therefore never commits a chart.
class ChartWriter final : public PointWriter {
 public:
  ChartWriter(const std::string& path, const Grid& grid, const RunDescription& run, std::uint64_t chart_point)
      : output_(path), run_(run), design_(grid, chart_point) {}

  // Nothing to render per point: the drawing needs the whole design at once.
  void render(const GridPoint&, const PointResult&, std::string&) const override {}

  void point(const GridPoint& where, const PointResult& point, const std::string&) override {
    // Points of the other designs are dropped here, so memory grows with the number of frequencies
    // and not with the grid.
    if (design_.holds(where.index)) design_.take(plot_point_of(where, point));
  }

  void finish() override {
    output_.write(chart::svg(design_.data(run_)));
    output_.commit();
  }

 private:
  OutputFile output_;
  RunDescription run_;
  ChartDesign design_;
};

}  // namespace

ChartDesign::ChartDesign(const Grid& grid, std::uint64_t chart_point) {
  // The frequency runs innermost, so a design is one contiguous block.
  count_ = grid.frequencies().size();
  // Integer division rounds down to the start of the block: with 5 frequencies, chart_point 13
  // gives 13 / 5 * 5 = 10, so the design begins at point 10 and ends at 14. There must be at least
  // one frequency, since count_ is the divisor.
  first_ = chart_point / count_ * count_;
  points_.reserve(count_);
}

void ChartDesign::take(const PlotPoint& point) { points_.push_back(point); }

chart::ChartData ChartDesign::data(const RunDescription& run) const {
  chart::ChartData data;
  data.title = run.device == "-" ? std::string("standard input") : run.device;
  if (!points_.empty()) {
    // The points of a design differ only in frequency, so the first one speaks for the element
    // values of them all. With no points the subtitle is left unset.
    const PlotPoint& first = points_.front();
    const bool single = first.singles;
    data.subtitle = "LMAX " + number_text(first.lmax_nh, single) + " nH, CT " +
                    number_text(first.ct_pf, single) + " pF, RL " + number_text(first.rl_ohm, single) +
                    " ohm, RE " + number_text(first.re_ohm, single) + " ohm, C1 " +
                    number_text(first.c1_pf, single) + " pF; " + run.model + " model";
  }
  data.points.reserve(points_.size());
  for (const PlotPoint& point : points_) {
    chart::FrequencyPoint drawn;
    drawn.freq_mhz = point.freq_mhz;
    drawn.device_s11 = reflection(point.device_s11);
    drawn.device_s22 = reflection(point.device_s22);
    if (point.s_prime) {
      // The four S' parameters are stored in the order S11, S12, S21, S22, so 0 and 3 are the two
      // reflections.
      drawn.stage_s11 = reflection((*point.s_prime)[0]);
      drawn.stage_s22 = reflection((*point.s_prime)[3]);
    }
    drawn.k = point.k;
    drawn.outcome = point.outcome;
    drawn.l_nh = point.l_nh;
    drawn.c2_pf = point.c2_pf;
    drawn.gamma_load = reflection(point.gamma_load);
    drawn.gamma_input = reflection(point.gamma_input);
    drawn.s22_prime = reflection(point.s22_prime);
    // The chart's hover link to the report's table; a run too large for
    // an int index has no report (the options refuse it), so the link is
    // never needed there.
    drawn.point_index = point.index <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                            ? static_cast<int>(point.index)
                            : -1;
    data.points.push_back(std::move(drawn));
  }
  // The chart draws its lines in increasing frequency; --freq may list
  // frequencies in any order.
  std::stable_sort(
      data.points.begin(), data.points.end(),
      [](const chart::FrequencyPoint& a, const chart::FrequencyPoint& b) { return a.freq_mhz < b.freq_mhz; });
  return data;
}

std::unique_ptr<PointWriter> make_chart_writer(const std::string& path, const Grid& grid,
                                               const RunDescription& run, std::uint64_t chart_point) {
  return std::make_unique<ChartWriter>(path, grid, run, chart_point);
}

}  // namespace cli
