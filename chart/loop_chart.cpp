// The verify chart: |loop| and its angle against frequency with the modes,
// the tuning curve, the histogram of f_osc with the yield.

#include "chart/loop_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "chart/markup.hpp"
#include "chart/plot_geometry.hpp"
#include "chart/svg_writing.hpp"

namespace chart {
namespace {

using svg_writing::attribute;
using svg_writing::circle;
using svg_writing::line;
using svg_writing::text;

// Page layout in SVG user units, with y growing downward. The plot area is 1060 wide, from 90 to
// 1150. The gaps between panels hold the tick labels and axis title below one panel (up to 32
// under it) and the heading of the next (12 above it), so a panel's top or height can't change
// without checking its neighbours.
constexpr double kPageWidth = 1200;
constexpr double kLeft = 90;
constexpr double kRight = 1150;
constexpr double kLoopTop = 120, kLoopHeight = 250;
constexpr double kAngleTop = 420, kAngleHeight = 170;
constexpr double kBottomTop = 670, kBottomHeight = 200;
// The |loop| axis reaches a little above the largest value, but not past
// this: near a pole of the stage the loop grows without bound.
constexpr double kLargestLoopAxis = 10;
// More modes than this are marked but not all labelled.
constexpr std::size_t kMostModeLabels = 12;
constexpr int kHistogramBins = 30;
// Starting value of the minimum and maximum searches below: if nothing was found, low stays above
// high, and that is how the callers recognise an empty range.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Every rule is scoped to the root's class, so the styles don't reach other content when the SVG
// is placed inline in a page. The class names are repeated as plain strings in the drawing
// functions; a name changed on one side only still compiles but loses its styling.
constexpr std::string_view kStyle = R"css(
.rfstage-loop text { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, Helvetica, sans-serif; fill: #222; }
.rfstage-loop .title { font-size: 20px; font-weight: bold; }
.rfstage-loop .subtitle { font-size: 13px; }
.rfstage-loop .verdict { font-size: 13px; font-weight: bold; fill: #333; }
.rfstage-loop .heading { font-size: 13px; font-weight: bold; }
.rfstage-loop .note { font-size: 12px; fill: #a33; }
.rfstage-loop .empty-note { font-size: 13px; fill: #777; }
.rfstage-loop .halo { paint-order: stroke; stroke: #fff; stroke-width: 3px; stroke-linejoin: round; }
.rfstage-loop .frame { fill: none; stroke: #444; stroke-width: 1px; }
.rfstage-loop .panel-grid { stroke: #e6e6e6; stroke-width: 1px; }
.rfstage-loop .tick-label { font-size: 11px; }
.rfstage-loop .axis-title { font-size: 12px; }
.rfstage-loop .series { fill: none; stroke-linejoin: round; stroke-linecap: round; }
.rfstage-loop .loop-line { stroke: #045a8d; stroke-width: 2px; }
.rfstage-loop .angle-line { stroke: #7b3294; stroke-width: 1.6px; }
.rfstage-loop .tuning-line { stroke: #2b8cbe; stroke-width: 1.6px; }
.rfstage-loop .reference { stroke: #c51b8a; stroke-width: 1.3px; stroke-dasharray: 6 3; }
.rfstage-loop .starting-side { fill: #fde0dd; }
.rfstage-loop .f0-line { stroke: #555; stroke-width: 1px; stroke-dasharray: 2 3; }
.rfstage-loop .window-line { stroke: #31a354; stroke-width: 1.2px; stroke-dasharray: 4 3; }
.rfstage-loop .mode-starts { fill: #d7301f; stroke: #fff; stroke-width: 1px; }
.rfstage-loop .mode-quiet { fill: #fff; stroke: #636363; stroke-width: 1.5px; }
.rfstage-loop .mode-intended { fill: none; stroke: #111; stroke-width: 2px; }
.rfstage-loop .mode-label { font-size: 11px; }
.rfstage-loop .tuning-starts { fill: #2b8cbe; }
.rfstage-loop .tuning-quiet { fill: #fff; stroke: #2b8cbe; stroke-width: 1.5px; }
.rfstage-loop .bar { fill: #74a9cf; stroke: #fff; stroke-width: 0.5px; }
.rfstage-loop .legend-text { font-size: 11px; }
)css";

bool finite(double v) { return std::isfinite(v); }

// Swaps only a leading hyphen for the typographic minus sign; an empty string is returned as it
// is.
std::string minus_signed(std::string s) {
  if (!s.empty() && s.front() == '-') s.replace(0, 1, svg_writing::minus_sign);
  return s;
}
std::string mhz_text(double mhz) { return significant(mhz, 6) + " MHz"; }
// Takes a fraction, not a percentage: 0.873 gives "87.3 %".
std::string percent_text(double fraction) { return significant(100 * fraction, 4) + " %"; }

// A value axis mapped onto pixels, linear or logarithmic.
struct Scale {
  double lo = 0, hi = 1;
  bool log = false;
  // `from` may be larger than `to`: vertical axes put the low value at the larger pixel, so that
  // values grow upward on a page whose y grows downward.
  double from = 0, to = 1;  // pixels of lo and hi
  double operator()(double v) const {
    // t is the position along the axis, 0 at lo and 1 at hi, and is not clamped: values outside
    // the axis land outside the panel, and callers cut or skip them. lo and hi must differ, and a
    // log axis needs both above 0.
    const double t =
        log ? (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) : (v - lo) / (hi - lo);
    return from + t * (to - from);
  }
};

struct Tick {
  double value;
  std::string label;
};

// Ticks at 1, 2 and 5 times the powers of ten inside [lo, hi]; a log axis
// is used where the range spans a factor of 5 or more and gets 3 such ticks.
std::vector<Tick> log_ticks(double lo, double hi) {
  // lo must be positive. The loop covers whole decades around the range and the test below drops
  // what falls outside: 150 to 800 tries 100 to 5000 and keeps 200 and 500.
  std::vector<Tick> ticks;
  for (int decade = static_cast<int>(std::floor(std::log10(lo))); decade <= std::ceil(std::log10(hi));
       ++decade)
    for (const double m : {1.0, 2.0, 5.0}) {
      const double v = m * std::pow(10.0, decade);
      // The relative tolerance keeps a tick that sits exactly on an axis end when pow or the
      // product is off by a rounding error.
      if (v >= lo * (1 - 1e-12) && v <= hi * (1 + 1e-12)) ticks.push_back({v, significant(v, 6)});
    }
  return ticks;
}

std::vector<Tick> linear_ticks(const Axis& axis) {
  std::vector<Tick> ticks;
  for (const double v : axis.ticks()) ticks.push_back({v, tick_label(v, axis.decimals)});
  return ticks;
}

// One plot area with its two scales. The scales store finished pixel positions, so left and width
// must be set before the x scale is built, and top and height before the y scale; moving the panel
// afterwards would leave the curves behind.
struct Panel {
  double left = kLeft, top = 0, width = kRight - kLeft, height = 0;
  Scale x, y;
  std::vector<Tick> x_ticks, y_ticks;
  PlanePoint pixels(double xv, double yv) const { return {x(xv), y(yv)}; }
  PlanePoint low() const { return {left, top}; }
  PlanePoint high() const { return {left + width, top + height}; }
};

// A frequency-like axis over [lo, hi]: logarithmic across wide ranges, with
// the data's own ends as the axis ends; else linear with round ends.
void set_x(Panel& panel, double lo, double hi) {
  // A single frequency, or equal ends, would make the scale divide by zero, so the range is
  // widened by 1 % each way: 100 becomes 99 to 101, and 0 becomes -1 to 1. Written as a negation,
  // the test also catches NaN.
  if (!(hi > lo)) {
    const double pad = lo == 0 ? 1 : std::abs(lo) * 0.01;
    lo -= pad;
    hi += pad;
  }
  // The ratio alone isn't enough: 150 to 800 spans a factor of 5.3 but has only the ticks 200 and
  // 500, so it gets the linear axis.
  if (lo > 0 && hi / lo >= 5 && log_ticks(lo, hi).size() >= 3) {
    panel.x = {lo, hi, true, panel.left, panel.left + panel.width};
    panel.x_ticks = log_ticks(lo, hi);
    return;
  }
  const Axis axis = round_axis(lo, hi, 6);
  panel.x = {axis.lo, axis.hi, false, panel.left, panel.left + panel.width};
  panel.x_ticks = linear_ticks(axis);
}

// The low value goes to the bottom edge, which is the larger pixel. Uses the panel's top and
// height as they are at the time of the call.
void set_y(Panel& panel, const Axis& axis) {
  panel.y = {axis.lo, axis.hi, false, panel.top + panel.height, panel.top};
  panel.y_ticks = linear_ticks(axis);
}

// Draws the heading, grid, tick labels and titles, but not the frame. SVG paints in document
// order, so this comes before the curves and marks, which then lie over the grid, and draw_frame
// comes last.
void draw_axes(std::string& out, const Panel& panel, std::string_view heading, std::string_view x_title,
               std::string_view y_title) {
  text(out, {panel.left, panel.top - 12}, heading, "heading");
  for (const Tick& t : panel.x_ticks) {
    const double px = panel.x(t.value);
    line(out, {px, panel.top}, {px, panel.top + panel.height}, "panel-grid");
    text(out, {px, panel.top + panel.height + 15}, minus_signed(t.label), "tick-label", "middle");
  }
  for (const Tick& t : panel.y_ticks) {
    const double py = panel.y(t.value);
    line(out, {panel.left, py}, {panel.left + panel.width, py}, "panel-grid");
    text(out, {panel.left - 6, py + 4}, t.label, "tick-label", "end");
  }
  text(out, {panel.left + panel.width / 2, panel.top + panel.height + 32}, x_title, "axis-title", "middle");
  const PlanePoint y_at{panel.left - 52, panel.top + panel.height / 2};
  // The title is turned about its own anchor point, so it reads upward and stays centred on the
  // panel's height. The element is written by hand for the sake of the transform, hence the
  // explicit escaping.
  out += "<text" + svg_writing::at("x", "y", y_at) + attribute("class", "axis-title") +
         attribute("text-anchor", "middle") +
         attribute("transform", "rotate(-90 " + coordinate(y_at.x) + " " + coordinate(y_at.y) + ")") + ">" +
         escape_markup(y_title) + "</text>\n";
}

void draw_frame(std::string& out, const Panel& panel) {
  svg_writing::rectangle(out, panel.low(), panel.width, panel.height, "frame");
}

void centred_note(std::string& out, const Panel& panel, std::string_view message) {
  text(out, {panel.left + panel.width / 2, panel.top + panel.height / 2}, message, "empty-note halo",
       "middle");
}

// The line through the points, cut to the panel; absent points break it.
void draw_series(std::string& out, const Panel& panel, const std::vector<std::optional<PlanePoint>>& values,
                 std::string_view css_class) {
  // Values are turned into pixels before the cut because the box is given in pixels. Absent
  // entries are kept as absent, which is what separates the pieces.
  std::vector<std::optional<PlanePoint>> pixels;
  pixels.reserve(values.size());
  for (const std::optional<PlanePoint>& v : values)
    pixels.push_back(v ? std::optional<PlanePoint>(panel.pixels(v->x, v->y)) : std::nullopt);
  for (const Polyline& piece : pieces_inside_box(pixels, panel.low(), panel.high())) {
    // A lone point between two gaps has no segment to stroke, so it is drawn as a small dot rather
    // than vanishing.
    if (piece.size() == 1) {
      circle(out, piece.front(), 1.5, std::string(css_class));
      continue;
    }
    svg_writing::path(out, piece, "series " + std::string(css_class));
  }
}

// "Intended" takes precedence over the other wording, so this text doesn't say whether an intended
// mode starts; the fill of its dot does.
std::string mode_tooltip(const LoopChartMode& m) {
  return std::string(m.intended ? "intended mode" : (m.starts ? "mode (starts)" : "mode (does not start)")) +
         "\nf = " + mhz_text(m.freq_mhz) + "\n|loop| = " + significant(m.loop_mag, 6) +
         "\nloaded Q (phase slope) = " + significant(m.loaded_q, 4);
}

// The ring of the intended mode goes around the usual dot (radius 8.5 against 5 or 4.2), so one
// mark shows both facts. The tooltip belongs to the dot.
void mark_mode(std::string& out, const LoopChartMode& m, PlanePoint at) {
  if (m.intended) circle(out, at, 8.5, "mode-intended");
  circle(out, at, m.starts ? 5 : 4.2, m.starts ? "mode-starts" : "mode-quiet", mode_tooltip(m));
}

void draw_f0(std::string& out, const Panel& panel, const std::optional<double>& f0) {
  // An f0 outside the axis is left out rather than drawn beyond the panel; the axis follows the
  // data, not f0.
  if (!f0 || *f0 < panel.x.lo || *f0 > panel.x.hi) return;
  line(out, {panel.x(*f0), panel.top}, {panel.x(*f0), panel.top + panel.height}, "f0-line");
}

void draw_loop_panel(std::string& out, const LoopChartData& data, const Panel& frequency_panel) {
  // The copy keeps the x scale, so the same frequency stands at the same x here and in the angle
  // panel. Only the vertical placement is new, and it must be set before set_y.
  Panel panel = frequency_panel;
  panel.top = kLoopTop;
  panel.height = kLoopHeight;
  // Starting at 1 keeps the line |loop| = 1 on the axis even if every sample is below it. Infinite
  // and NaN values are passed over, as they would spoil the axis.
  double largest = 1.0;
  for (const LoopChartPoint& p : data.loop)
    if (finite(p.loop_mag)) largest = std::max(largest, p.loop_mag);
  for (const LoopChartMode& m : data.modes)
    if (finite(m.loop_mag)) largest = std::max(largest, m.loop_mag);
  // Leaves 15 % of headroom, between 1.5 and the limit: a largest value of 1.2 gives 1.38 and so
  // 1.5, 4 gives 4.6, and 12 gives 13.8 and so 10. round_axis then sets the actual end, which is
  // why later code compares with panel.y.hi and not with this value.
  const double ceiling = std::min(kLargestLoopAxis, std::max(1.5, 1.15 * largest));
  set_y(panel, round_axis(0, ceiling, 5));
  draw_axes(out, panel, "Loop gain |loop| = |\xCE\x93S \xCE\x93in| (a mode starts where it reaches 1)", "MHz",
            "|loop|");
  // Above |loop| = 1 a mode starts.
  const double one = panel.y(1.0);
  svg_writing::rectangle(out, panel.low(), panel.width, one - panel.top, "starting-side");
  line(out, {panel.left, one}, {panel.left + panel.width, one}, "reference");
  text(out, {panel.left + panel.width - 4, one - 5}, "|loop| = 1", "mode-label halo", "end");
  draw_f0(out, panel, data.f0_mhz);
  std::vector<std::optional<PlanePoint>> values;
  bool cut = false;
  for (const LoopChartPoint& p : data.loop) {
    values.push_back(finite(p.loop_mag) ? std::optional<PlanePoint>(PlanePoint{p.freq_mhz, p.loop_mag})
                                        : std::nullopt);
    // Only finite samples above the axis count as cut off; a sample that isn't finite just breaks
    // the line.
    cut |= finite(p.loop_mag) && p.loop_mag > panel.y.hi;
  }
  if (data.loop.empty()) centred_note(out, panel, "No samples of the loop");
  draw_series(out, panel, values, "loop-line");
  // The modes on the curve, labelled by frequency (starting ones first).
  std::vector<const LoopChartMode*> labelled;
  // Two passes put the intended and starting modes ahead of the quiet ones, so the limit drops
  // quiet modes first: with 3 starting and 15 quiet modes, the 3 and the first 9 quiet ones get
  // labels.
  for (const LoopChartMode& m : data.modes)
    if (m.intended || m.starts) labelled.push_back(&m);
  for (const LoopChartMode& m : data.modes)
    if (!m.intended && !m.starts) labelled.push_back(&m);
  if (labelled.size() > kMostModeLabels) labelled.resize(kMostModeLabels);
  // Pixel x of the labels placed so far. A new label rises 13 for each of them closer than 70:
  // marks at 400, 430 and 450 get rows 0, 1 and 2.
  std::vector<double> label_x;
  for (const LoopChartMode& m : data.modes) {
    if (!finite(m.freq_mhz) || m.freq_mhz < panel.x.lo || m.freq_mhz > panel.x.hi) continue;
    // A mode above the axis, or without a finite magnitude, is marked on the top edge so that it
    // remains visible; its label still gives the true value.
    const double shown = finite(m.loop_mag) ? std::min(m.loop_mag, panel.y.hi) : panel.y.hi;
    const PlanePoint at = panel.pixels(m.freq_mhz, shown);
    mark_mode(out, m, at);
    // Compares addresses, not values, so m must stay a reference into data.modes, the vector the
    // pointers were taken from.
    if (std::find(labelled.begin(), labelled.end(), &m) == labelled.end()) continue;
    // Labels that would sit on top of another move up a line.
    const int row = static_cast<int>(
        std::count_if(label_x.begin(), label_x.end(), [&](double x) { return std::abs(x - at.x) < 70; }));
    label_x.push_back(at.x);
    const std::string label =
        (m.intended ? "intended " : "") + significant(m.freq_mhz, 5) + " MHz, " + significant(m.loop_mag, 3);
    // The maximum keeps high or stacked labels from climbing out of the panel into its heading.
    text(out, {at.x, std::max(panel.top + 12, at.y - 13 - 13.0 * row)}, label, "mode-label halo", "middle");
  }
  // Shown only when there are samples; without any, the centred note already explains the empty
  // panel.
  if (data.modes.empty() && !data.loop.empty())
    text(out, {panel.left + 8, panel.top + 18}, "No mode in the band: the loop's angle never passes 0",
         "note halo");
  if (cut)
    text(out, {panel.left + 8, panel.top + panel.height - 8},
         "|loop| above " + significant(panel.y.hi, 3) + " cut off", "note halo");
  draw_frame(out, panel);
}

void draw_angle_panel(std::string& out, const LoopChartData& data, const Panel& frequency_panel) {
  Panel panel = frequency_panel;
  panel.top = kAngleTop;
  panel.height = kAngleHeight;
  // Set directly instead of through round_axis, so that the axis always spans the full turn and
  // its ticks fall on quarter turns.
  panel.y = {-180, 180, false, panel.top + panel.height, panel.top};
  for (const double v : {-180.0, -90.0, 0.0, 90.0, 180.0})
    panel.y_ticks.push_back({v, minus_signed(significant(v, 3)) + std::string(svg_writing::degree_sign)});
  draw_axes(out, panel, "Angle of the loop (a mode is where it passes 0\xC2\xB0)", "MHz",
            "angle (" + std::string(svg_writing::degree_sign) + ")");
  line(out, {panel.left, panel.y(0)}, {panel.left + panel.width, panel.y(0)}, "reference");
  draw_f0(out, panel, data.f0_mhz);
  // Break the line where the angle wraps from +180 to -180.
  std::vector<std::optional<PlanePoint>> values;
  // NaN means there is no sample to compare with, so the first sample can't cause a break.
  double previous = std::numeric_limits<double>::quiet_NaN();
  for (const LoopChartPoint& p : data.loop) {
    if (!finite(p.loop_deg)) {
      values.emplace_back();
    } else {
      // A step of more than half a turn is taken as a wrap: 170 to -170 differs by 340 and breaks
      // the line, while 80 to -80 differs by 160 and stays joined. The empty entry makes the
      // break.
      if (finite(previous) && std::abs(p.loop_deg - previous) > 180) values.emplace_back();
      values.push_back(PlanePoint{p.freq_mhz, p.loop_deg});
    }
    // Also stored when it isn't finite, so the sample after a gap isn't compared with the one
    // before it.
    previous = p.loop_deg;
  }
  draw_series(out, panel, values, "angle-line");
  // Modes are placed at angle 0 by definition, not at the angle of a nearby sample.
  for (const LoopChartMode& m : data.modes)
    if (finite(m.freq_mhz) && m.freq_mhz >= panel.x.lo && m.freq_mhz <= panel.x.hi)
      mark_mode(out, m, panel.pixels(m.freq_mhz, 0));
  draw_frame(out, panel);
}

// Expects at least one row, as the CT range would otherwise stay infinite; loop_svg calls it only
// then. The panel is taken by value because the CT axis replaces its x scale.
void draw_tuning_panel(std::string& out, const std::vector<TuningChartPoint>& rows, Panel panel) {
  std::vector<const TuningChartPoint*> sorted;
  double f_lo = kInfinity, f_hi = -kInfinity, ct_lo = kInfinity, ct_hi = -kInfinity;
  for (const TuningChartPoint& r : rows) {
    sorted.push_back(&r);
    // The CT range includes rows without a mode, so the axis shows all the values tried and not
    // just those that gave a frequency.
    ct_lo = std::min(ct_lo, r.ct_pf);
    ct_hi = std::max(ct_hi, r.ct_pf);
    if (r.f_mhz) f_lo = std::min(f_lo, *r.f_mhz), f_hi = std::max(f_hi, *r.f_mhz);
  }
  // The line joins its points in sequence, so the rows are put in order of CT first. Sorting
  // pointers leaves the caller's rows alone, and the stable sort keeps rows of equal CT in their
  // given order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TuningChartPoint* a, const TuningChartPoint* b) { return a->ct_pf < b->ct_pf; });
  const Axis ct_axis = round_axis(ct_lo, ct_hi, 5);
  panel.x = {ct_axis.lo, ct_axis.hi, false, panel.left, panel.left + panel.width};
  panel.x_ticks = linear_ticks(ct_axis);
  // If no row has a mode, a placeholder axis from 0 to 1 keeps the panel drawable, and the note at
  // the end explains why it is empty.
  set_y(panel, f_lo <= f_hi ? round_axis(f_lo, f_hi, 4) : round_axis(0, 1, 4));
  draw_axes(out, panel, "Tuning: the followed mode against CT (filled: starts)", "CT (pF)", "MHz");
  std::vector<std::optional<PlanePoint>> values;
  values.reserve(sorted.size());
  for (const TuningChartPoint* r : sorted)
    values.push_back(r->f_mhz ? std::optional<PlanePoint>(PlanePoint{r->ct_pf, *r->f_mhz}) : std::nullopt);
  draw_series(out, panel, values, "tuning-line");
  for (const TuningChartPoint* r : sorted) {
    if (!r->f_mhz) continue;
    circle(out, panel.pixels(r->ct_pf, *r->f_mhz), 3.8, r->starts ? "tuning-starts" : "tuning-quiet",
           "CT = " + significant(r->ct_pf, 6) + " pF: " + mhz_text(*r->f_mhz) +
               (r->starts ? ", starts" : ", does not start"));
  }
  if (f_lo > f_hi) centred_note(out, panel, "No CT value has a mode");
  draw_frame(out, panel);
}

// Here y is the yield data and panel.y the vertical scale.
void draw_histogram(std::string& out, const YieldChart& y, const std::optional<double>& f0, Panel panel) {
  const std::vector<double>& f = y.f_osc_mhz;
  double lo = y.window_low_mhz, hi = y.window_high_mhz;
  if (!f.empty()) {
    const auto [min_f, max_f] = std::minmax_element(f.begin(), f.end());
    // The axis is narrowed from the capture window to the trials plus a margin of 5 % of their
    // spread, or at least 0.1 % of the highest frequency so that identical trials still get some
    // width. With a window of 90 to 110 and trials from 95 to 105, the margin is 0.5 and the range
    // 94.5 to 105.5.
    const double pad = std::max(0.05 * (*max_f - *min_f), 1e-3 * std::abs(*max_f));
    lo = std::max(lo, *min_f - pad);
    hi = std::min(hi, *max_f + pad);
  }
  set_x(panel, lo, hi);
  std::vector<std::size_t> counts(kHistogramBins, 0);
  // Taken from the finished axis and not from lo and hi, since set_x may have moved the ends; the
  // bars then fill the axis exactly.
  const double bin_width = (panel.x.hi - panel.x.lo) / kHistogramBins;
  for (const double v : f) {
    // A value at the upper end of the axis would give bin 30, one past the last; the clamp puts it
    // in bin 29.
    const auto bin =
        static_cast<std::size_t>(std::clamp((v - panel.x.lo) / bin_width, 0.0, kHistogramBins - 1.0));
    ++counts[bin];
  }
  const std::size_t most = *std::max_element(counts.begin(), counts.end());
  // The floor of 1 keeps the axis from collapsing to zero height when there are no trials to
  // count.
  set_y(panel, round_axis(0, std::max(static_cast<double>(most), 1.0), 4));
  draw_axes(out, panel, "Tolerance trials: f_osc of the starting trials", "MHz", "trials");
  for (int b = 0; b < kHistogramBins; ++b) {
    if (counts[b] == 0) continue;
    // Both edges go through the x scale, so bars also sit correctly on a logarithmic axis, where
    // equal bins have unequal widths in pixels.
    const double x0 = panel.x(panel.x.lo + b * bin_width), x1 = panel.x(panel.x.lo + (b + 1) * bin_width);
    const double top = panel.y(static_cast<double>(counts[b]));
    svg_writing::rectangle(
        out, {x0, top}, x1 - x0, panel.top + panel.height - top, "bar",
        std::to_string(counts[b]) + " trials at " + significant(panel.x.lo + b * bin_width, 6) +
            std::string(svg_writing::en_dash) + mhz_text(panel.x.lo + (b + 1) * bin_width));
  }
  // The narrowing above can leave a window edge off the axis; such an edge gets no line.
  for (const double edge : {y.window_low_mhz, y.window_high_mhz})
    if (edge >= panel.x.lo && edge <= panel.x.hi)
      line(out, {panel.x(edge), panel.top}, {panel.x(edge), panel.top + panel.height}, "window-line");
  draw_f0(out, panel, f0);
  text(out, {panel.left + 6, panel.top + 16},
       "yield " + percent_text(y.yield) + " (95 % interval " + significant(100 * y.yield_low, 4) +
           std::string(svg_writing::en_dash) + percent_text(y.yield_high) + ")",
       "mode-label halo");
  text(out, {panel.left + 6, panel.top + 30},
       std::to_string(y.starting) + " of " + std::to_string(y.trials) + " trials start within " +
           significant(y.window_low_mhz, 5) + std::string(svg_writing::en_dash) + mhz_text(y.window_high_mhz),
       "mode-label halo");
  if (f.empty()) centred_note(out, panel, "No trial starts within the capture window");
  draw_frame(out, panel);
}

// y is the baseline of the text; the samples sit 4 above it, near the middle of the letters.
void draw_legend(std::string& out, double y) {
  double x = kLeft;
  const auto item_line = [&](std::string_view css, std::string_view label) {
    svg_writing::path(out, {{x, y - 4}, {x + 26, y - 4}}, "series " + std::string(css));
    text(out, {x + 32, y}, label, "legend-text");
    // Advances by an estimated 6.2 per character, since the real text width isn't known here.
    // "|loop|" takes 40 + 37.2, so the next item starts at 167.2. size() counts bytes, so a label
    // with non-ASCII characters would get too much room.
    x += 40 + 6.2 * static_cast<double>(label.size());
  };
  const auto item_dot = [&](std::string_view css, double r, std::string_view label, bool ring) {
    if (ring) circle(out, {x + 9, y - 4}, 8.5, "mode-intended");
    circle(out, {x + 9, y - 4}, r, css);
    text(out, {x + 24, y}, label, "legend-text");
    x += 34 + 6.2 * static_cast<double>(label.size());
  };
  item_line("loop-line", "|loop|");
  item_line("angle-line", "angle of the loop");
  item_line("reference", "|loop| = 1, angle 0");
  item_dot("mode-starts", 5, "mode that starts", false);
  item_dot("mode-quiet", 4.2, "mode that does not start", false);
  item_dot("mode-starts", 5, "intended mode (nearest f0)", true);
  item_line("f0-line", "f0");
}

}  // namespace

// Builds the whole document in one string, in painting order: background, titles, the two
// frequency panels, the optional bottom row, then the legend. Without tuning rows and yield the
// page ends below the angle panel, 675 high instead of 955.
std::string loop_svg(const LoopChartData& data) {
  const bool bottom = !data.tuning.empty() || data.yield.has_value();
  const double height = bottom ? kBottomTop + kBottomHeight + 85 : kAngleTop + kAngleHeight + 85;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // A rough guess at the final size to save reallocations; the string still grows if it falls
  // short.
  out.reserve(8192 + 160 * data.loop.size());
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"rfstage-loop\" width=\"" +
         coordinate(kPageWidth) + "\" height=\"" + coordinate(height) + "\" viewBox=\"0 0 " +
         coordinate(kPageWidth) + " " + coordinate(height) + "\">\n";
  out += svg_writing::tooltip(data.title + (data.subtitle.empty() ? "" : " \xE2\x80\x94 " + data.subtitle)) +
         "\n";
  out += "<style>" + std::string(kStyle) + "</style>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  text(out, {kLeft, 34}, data.title, "title");
  text(out, {kLeft, 56}, data.subtitle, "subtitle");
  text(out, {kLeft, 78}, data.verdict, "verdict");

  // The x scale is built once and copied into both frequency panels, which keeps them aligned. Its
  // top and height stay unset here because each panel fills in its own.
  Panel frequencies;
  double f_lo = kInfinity, f_hi = -kInfinity;
  for (const LoopChartPoint& p : data.loop)
    f_lo = std::min(f_lo, p.freq_mhz), f_hi = std::max(f_hi, p.freq_mhz);
  // Without samples the axis is centred on f0, or on 1 MHz if that is absent too; set_x then
  // widens the single value to a range.
  if (f_lo > f_hi) f_lo = f_hi = data.f0_mhz.value_or(1.0);
  set_x(frequencies, f_lo, f_hi);
  draw_loop_panel(out, data, frequencies);
  draw_angle_panel(out, data, frequencies);

  if (bottom) {
    const bool both = !data.tuning.empty() && data.yield.has_value();
    // With both charts each is 475 wide, the second starting at 675, and the 110 between them
    // leaves room for its vertical title and tick labels. A chart on its own takes the full 1060.
    const double half = (kRight - kLeft - 110) / 2;
    Panel left;
    left.top = kBottomTop;
    left.height = kBottomHeight;
    left.width = both ? half : kRight - kLeft;
    Panel right = left;
    right.left = both ? kLeft + half + 110 : kLeft;
    if (!data.tuning.empty()) draw_tuning_panel(out, data.tuning, left);
    if (data.yield) draw_histogram(out, *data.yield, data.f0_mhz, right);
  }
  draw_legend(out, height - 25);
  out += "</svg>\n";
  return out;
}

}  // namespace chart
