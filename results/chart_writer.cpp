// One design of the run drawn as the SVG chart.

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/number_text.hpp"
#include "results/chart_design.hpp"
#include "results/writers.hpp"

namespace results {

namespace {

// Converts from polar to rectangular form, with the angle stored in degrees: magnitude 0.5 at 90
// degrees becomes about (0, 0.5), and at 180 degrees about (-0.5, 0).
chart::Reflection reflection(const design::PolarNumber& value) {
  const double radians = value.degrees.value * (exact::pi / 180.0);
  return {value.magnitude.value * std::cos(radians), value.magnitude.value * std::sin(radians)};
}

// An absent reflection stays absent instead of turning into a point at the chart's centre, which
// would read as a perfect match.
std::optional<chart::Reflection> reflection(const std::optional<design::PolarNumber>& value) {
  if (!value) return std::nullopt;
  return reflection(*value);
}

std::optional<double> plain(const std::optional<design::Number>& value) {
  if (!value) return std::nullopt;
  return value->value;
}

// Collects during the run and draws at the end: point() filters the records into design_, and
// finish() builds the whole SVG from them. Nothing reaches output_ before finish(), so a run that
// ends early leaves its destructor to discard the temporary file.
class ChartWriter final : public PointSink {
 public:
  // Opening output_ here means that a path that cannot be written throws before the first point is
  // taken, not at the end of the run.
  ChartWriter(const std::string& path, const RunDescription& run, std::uint64_t chart_point)
      : output_(path), run_(run), design_(*run.grid, chart_point) {}

  void point(const design::Record& record) override { design_.take(record); }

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

// Rounds chart_point down to the start of its block. With 5 frequencies, point 13 gives 13 / 5 * 5
// = 10 in integer division, so the design covers points 10 to 14. count_ is set first because the
// next line divides by it.
ChartDesign::ChartDesign(const run::Grid& grid, std::uint64_t chart_point) {
  count_ = grid.frequencies().size();
  first_ = chart_point / count_ * count_;
  records_.reserve(count_);
}

void ChartDesign::take(const design::Record& record) {
  // One unsigned comparison checks both ends of the block. With first_ 10 and count_ 5, index 14
  // gives 4 and is kept, 15 gives 5 and is dropped, and 9 wraps round to a huge number and is
  // dropped too.
  if (record.index - first_ < count_) records_.push_back(record);
}

chart::ChartData ChartDesign::data(const RunDescription& run) const {
  chart::ChartData data;
  data.title = run.device == "-" ? std::string("standard input") : run.device;
  if (!records_.empty()) {
    // The element values are the same over the whole block, as just the frequency changes within a
    // design, so the first record speaks for all of them. With no records the subtitle stays
    // empty.
    const design::Record& first = records_.front();
    std::string values;
    for (const design::ElementInfo& element : design::elements) {
      if (!values.empty()) values += ", ";
      values += std::string(element.heading) + " " + design::number_text(first.value(element.element)) + " " +
                std::string(element.unit);
    }
    data.subtitle = values + "; " + std::string(run.model->name()) + " model";
  }
  data.points.reserve(records_.size());
  for (const design::Record& record : records_) {
    chart::FrequencyPoint drawn;
    drawn.freq_mhz = record.freq_mhz.value;
    drawn.device_s11 = reflection(record.device_s11);
    drawn.device_s22 = reflection(record.device_s22);
    drawn.stage_s11 = reflection(record.s_prime[0]);
    drawn.stage_s22 = reflection(record.s_prime[3]);
    // The chart draws the stage's S' only where all of it is known.
    if (!record.has_s_prime()) drawn.stage_s11 = drawn.stage_s22 = std::nullopt;
    drawn.k = plain(record.k);
    drawn.mu = plain(record.mu);
    drawn.delta_mag = plain(record.delta_mag);
    // A record without this flag is drawn as reliable: absent counts as false here, while the
    // numbers around it stay absent.
    drawn.first_order_unreliable = record.first_order_unreliable.value_or(false);
    drawn.outcome = record.outcome;
    drawn.l_nh = plain(record.l_nh);
    drawn.c2_pf = plain(record.c2_pf);
    drawn.gamma_load = reflection(record.gamma_load);
    drawn.gamma_input = reflection(record.gamma_input);
    drawn.s22_prime = reflection(record.s22_prime);
    // The chart's hover link to the report's table; a run too large for
    // an int index has no report (the options refuse it), so the link is
    // never needed there.
    drawn.point_index = record.index <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                            ? static_cast<int>(record.index)
                            : -1;
    data.points.push_back(drawn);
  }
  // The chart draws its lines in increasing frequency; --freq may list
  // frequencies in any order.
  std::stable_sort(
      data.points.begin(), data.points.end(),
      [](const chart::FrequencyPoint& a, const chart::FrequencyPoint& b) { return a.freq_mhz < b.freq_mhz; });
  return data;
}

std::unique_ptr<PointSink> make_chart_writer(const std::string& path, const RunDescription& run,
                                             std::uint64_t chart_point) {
  return std::make_unique<ChartWriter>(path, run, chart_point);
}

}  // namespace results
