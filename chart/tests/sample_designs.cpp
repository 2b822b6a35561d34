/*
 * Builds made-up design data from formulas, with no file read and no randomness, so the same shape
 * gives the same points on every run. A DesignShape goes through design_points, which computes
 * reflections, K and an outcome per frequency. design_chart wraps those points with titles,
 * points_json writes them as a JSON array, and sample_report joins both into one report.
 * sample_charts collects named charts, from an ordinary design to extreme and empty ones.
 */
#include "chart/tests/sample_designs.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace chart_samples {
namespace {

chart::Reflection polar(double magnitude, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  return {magnitude * std::cos(radians), magnitude * std::sin(radians)};
}

// A number as the design mode writes it: the shortest text of the single.
std::string single_text(double value) {
  char buffer[32];
  // Narrowing to float first keeps the text short: 433.92 gives "433.92", not the long digits of
  // the nearest double. to_chars writes no terminating zero, so the string ends at result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
  return std::string(buffer, result.ptr);
}

// Starts with a comma, so the object must already hold a member. An absent reflection still writes
// both keys, as null, which keeps the same keys in every point.
void add_polar(std::string& json, const char* name, const std::optional<chart::Reflection>& g) {
  json += ",\"";
  json += name;
  json += "_mag\":";
  json += g ? single_text(std::hypot(g->re, g->im)) : "null";
  json += ",\"";
  json += name;
  json += "_deg\":";
  // atan2 brings the angle into -180 to 180 degrees, so one built as 190 is written as -170.
  json += g ? single_text(std::atan2(g->im, g->re) * 180 / std::numbers::pi) : "null";
}

void add_number(std::string& json, const char* name, const std::optional<double>& v) {
  json += ",\"";
  json += name;
  json += "\":";
  json += v ? single_text(*v) : "null";
}

}  // namespace

std::vector<chart::FrequencyPoint> design_points(const DesignShape& shape) {
  std::vector<chart::FrequencyPoint> points;
  const double pi = std::numbers::pi;
  for (std::size_t i = 0; i < shape.frequencies; ++i) {
    // Position in the sweep, from 0 at the lowest frequency to 1 at the highest, which drives all
    // the formulas below. A single frequency takes 0.5, as the division would otherwise be 0 by 0.
    const double t =
        shape.frequencies == 1 ? 0.5 : static_cast<double>(i) / static_cast<double>(shape.frequencies - 1);
    chart::FrequencyPoint p;
    p.point_index = shape.first_point_index + static_cast<int>(i);
    p.freq_mhz = shape.lowest_mhz + t * (shape.highest_mhz - shape.lowest_mhz);
    // Frequencies as a file gives them: whole kilohertz.
    p.freq_mhz = std::round(p.freq_mhz * 1000) / 1000;
    p.device_s11 = polar(0.78 - 0.28 * t, -35 - 135 * t);
    p.device_s22 = polar(0.93 - 0.33 * t, -10 - 45 * t);
    const double lift = shape.negative_resistance;
    // lift scales how far the magnitude rises above 0.95: at t = 0.5 a lift of 1 gives 0.95 + 0.38
    // = 1.33, while 0 leaves 0.95.
    p.stage_s11 = polar(0.95 + lift * (0.08 + 0.3 * std::sin(pi * t)), 165 - 110 * t);
    p.stage_s22 = polar(0.95 + lift * (0.1 + 0.22 * std::sin(pi * t)), -20 - 80 * t);
    p.k = shape.oscillates ? -0.35 + 1.7 * t * t : 1.4 + 0.8 * t;
    // Read before the error branch below clears k. In an oscillating shape K reaches 1 near t =
    // 0.89; otherwise it starts at 1.4, so no point gets past no_inductor except the error one.
    const bool stable = *p.k >= 1;
    p.mu = shape.oscillates ? 0.4 + 0.5 * t : 1.2 + 0.3 * t;
    p.delta_mag = 0.3 + 0.2 * t;
    p.first_order_unreliable = t > 0.9;
    // One error point in the middle, index 20 of 40. Without the size condition a single-frequency
    // design would be nothing but an error, since 1 / 2 is 0.
    const bool error = shape.frequencies > 10 && i == shape.frequencies / 2;
    if (error) {
      p.outcome = outcome::Outcome::error;
      p.stage_s11.reset();
      p.stage_s22.reset();
      p.k.reset();
      p.mu.reset();
      p.delta_mag.reset();
    } else if (stable || t < 0.12) {
      p.outcome = outcome::Outcome::no_inductor;
    } else if (t < 0.2) {
      p.outcome = outcome::Outcome::cannot_resonate;
      p.l_nh = std::round(290 * std::pow(1 - t, 1.4) + 12);
      p.gamma_load = polar(0.97 - 0.2 * t, 40 + 150 * t);
    } else {
      p.outcome = outcome::Outcome::oscillates;
      // Falls with frequency in whole numbers: at t = 0.5 it is 290 * 0.379 + 12, rounded to 122.
      // points_json relies on the rounding when it casts to long.
      p.l_nh = std::round(290 * std::pow(1 - t, 1.4) + 12);
      p.c2_pf = 12 / (1 + 5 * t);
      p.gamma_load = polar(0.97 - 0.2 * t, 40 + 150 * t);
      p.gamma_input = polar(1 + lift * (0.12 + 0.3 * t), -150 + 60 * t);
      p.s22_prime = polar(1 + lift * (0.18 + 0.2 * std::sin(pi * t)), -60 - 50 * t);
    }
    points.push_back(p);
  }
  return points;
}

chart::ChartData design_chart(const DesignShape& shape) {
  chart::ChartData data;
  data.title = "examples/bfp640-sim.s2p";
  data.subtitle = "RE = " + single_text(shape.re_ohm) + " ohm, C1 = " + single_text(shape.c1_pf) +
                  " pF, RL = 1000 ohm, CT = 1 pF, LMAX = 300 nH";
  data.points = design_points(shape);
  return data;
}

// designs and shapes run in parallel: shapes[d] must be the shape that produced designs[d].
std::string points_json(const std::vector<std::vector<chart::FrequencyPoint>>& designs,
                        const std::vector<DesignShape>& shapes) {
  std::string json = "[";
  bool first = true;
  for (std::size_t d = 0; d < designs.size(); ++d) {
    for (const chart::FrequencyPoint& p : designs[d]) {
      // Recovers the sweep position from the frequency, for s12 and s21, which are computed here
      // and not taken from the point. The lower bound of 1 avoids dividing by zero when both ends
      // are equal; t is then 0.
      const double t =
          (p.freq_mhz - shapes[d].lowest_mhz) / std::max(1.0, shapes[d].highest_mhz - shapes[d].lowest_mhz);
      json += first ? "\n" : ",\n";
      first = false;
      json += "{\"freq_mhz\":" + single_text(p.freq_mhz);
      json += ",\"lmax_nh\":300,\"ct_pf\":1,\"rl_ohm\":1000";
      json += ",\"re_ohm\":" + single_text(shapes[d].re_ohm) + ",\"c1_pf\":" + single_text(shapes[d].c1_pf);
      add_number(json, "k", p.k);
      const bool fault = p.outcome == outcome::Outcome::error;
      add_polar(json, "s11", fault ? std::nullopt : p.stage_s11);
      add_polar(json, "s12", fault ? std::nullopt : std::optional(polar(0.05 + 0.1 * t, 70 - 20 * t)));
      add_polar(json, "s21", fault ? std::nullopt : std::optional(polar(8 - 6 * t, 150 - 90 * t)));
      add_polar(json, "s22", fault ? std::nullopt : p.stage_s22);
      json += ",\"outcome\":\"" + std::string(outcome::name(p.outcome)) + "\"";
      json += ",\"l_nh\":" + (p.l_nh ? std::to_string(static_cast<long>(*p.l_nh)) : std::string("null"));
      add_polar(json, "gamma_load", p.gamma_load);
      add_number(json, "c2_pf", p.c2_pf);
      add_polar(json, "gamma_input", p.gamma_input);
      add_polar(json, "s22_prime", p.s22_prime);
      json += ",\"error\":";
      json += fault ? "\"REAL divide by zero (2100)\"" : "null";
      json += ",\"interpolated\":false";
      add_number(json, "mu", p.mu);
      add_number(json, "delta_mag", p.delta_mag);
      json += ",\"model\":\"classic\"";
      json += ",\"first_order_unreliable\":";
      json += p.first_order_unreliable ? "true" : "false";
      json += "}";
    }
  }
  json += "\n]";
  return json;
}

// Needs at least one design, because the chart and the command line are derived from the first and
// last.
chart::ReportData sample_report(std::size_t frequencies, std::size_t designs) {
  std::vector<DesignShape> shapes;
  std::vector<std::vector<chart::FrequencyPoint>> points;
  int next_index = 0;
  for (std::size_t d = 0; d < designs; ++d) {
    DesignShape shape;
    shape.frequencies = frequencies;
    shape.lowest_mhz = frequencies > 100 ? 10 : 300;
    shape.highest_mhz = frequencies > 100 ? 3000 : 900;
    shape.re_ohm = 10 + 5 * static_cast<double>(d);
    // Weakens by 0.05 per design, from 1 down to 0.55, then starts over at the eleventh.
    shape.negative_resistance = 1 - 0.05 * static_cast<double>(d % 10);
    // Indices continue across designs: with 40 frequencies the second design starts at 40.
    shape.first_point_index = next_index;
    next_index += static_cast<int>(frequencies);
    shapes.push_back(shape);
    points.push_back(design_points(shape));
  }
  chart::ReportData report;
  report.title = "rfstage design: examples/bfp640-sim.s2p";
  // The --re range ends at the last design's value: two designs give 10:15:5.
  report.command_line = "rfstage design examples/bfp640-sim.s2p --lmax 300 --ct 1 --rl 1000 --re 10:" +
                        std::to_string(10 + 5 * (designs - 1)) + ":5 --c1 2 --report 'run <1> & co.html'";
  report.device_header = {
      "! Simulated transistor, common emitter, VCE = 3 V, IC = 10 mA",
      "! Fitted by <hand> & checked </script><script>window.injected = true;</script>",
      "! <!-- not a comment --> \"quoted\" 'single'",
      "# MHZ S MA R 50",
  };
  report.chart = design_chart(shapes.front());
  // The chart shows the first design only, while points_json below holds all of them.
  report.chart.points = points.front();
  report.points_json = points_json(points, shapes);
  return report;
}

std::vector<NamedChart> sample_charts() {
  std::vector<NamedChart> charts;
  charts.push_back({"design40", design_chart({})});

  DesignShape sweep;
  sweep.frequencies = 400;
  sweep.lowest_mhz = 10;
  sweep.highest_mhz = 3000;
  charts.push_back({"sweep400", design_chart(sweep)});

  DesignShape single;
  single.frequencies = 1;
  single.lowest_mhz = 433.92;
  single.highest_mhz = 433.92;
  charts.push_back({"single", design_chart(single)});

  DesignShape stable;
  stable.oscillates = false;
  charts.push_back({"none_oscillates", design_chart(stable)});

  DesignShape strong;
  // Pushes reflections well outside the unit circle: stage_s11 reaches about 2.17 at t = 0.5.
  strong.negative_resistance = 3.2;
  charts.push_back({"beyond_1_5", design_chart(strong)});

  // A reflection near a pole and K far off: both cut at the edges, with the
  // hostile text of a device file in the title.
  NamedChart extreme{"extreme", design_chart({})};
  // Mixes markup characters, a valid two-byte letter, a byte that is never valid UTF-8 and a
  // control character XML 1.0 forbids.
  extreme.data.title = "dev<ice> & \"co\" </svg> \xCE\x93 \xFF\x01.s2p";
  // The fixed indices here need a default shape of at least 22 frequencies.
  extreme.data.points[20].stage_s22 = chart::Reflection{-25, 18};
  extreme.data.points[21].s22_prime = chart::Reflection{3e30, -1e30};
  extreme.data.points[5].k = 1e6;
  extreme.data.points[6].k = -3e7;
  charts.push_back(extreme);

  charts.push_back({"empty", chart::ChartData{"empty.s2p", "RE = 10 ohm", {}}});
  return charts;
}

}  // namespace chart_samples
