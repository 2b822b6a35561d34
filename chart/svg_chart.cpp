/*
 * Draws a 1200 by 850 page as SVG text: headings, Smith chart, three frequency panels and a
 * legend, appended in painting order because later elements cover earlier ones. svg_element picks
 * one frequency unit and one frequency axis and hands them to the parts; draw_smith_chart returns
 * the counts that the legend turns into notes. Values are cut in data units first and converted to
 * pixels by SmithFrame or Panel afterwards. Smith chart labels wait until lines, dots and markers
 * are registered with a LabelPlacer. The points are taken in the order given, which should be
 * increasing frequency.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart.hpp"
#include "chart/markup.hpp"
#include "chart/plot_geometry.hpp"
#include "chart/svg_element.hpp"

namespace chart {
namespace {

// The page: the Smith chart on the left, three frequency panels on the right.
constexpr double kPageWidth = 1200;
constexpr double kPageHeight = 850;
constexpr double kMarginLeft = 40;
// With a rim of 290 pixels the chart spans 40 to 620 across, starting at the left margin, and 150
// to 730 down, which leaves room for its heading above and the legend below.
constexpr PlanePoint kSmithCentre{330, 440};
constexpr double kSmithRimPixels = 290;
// The frame runs from 770 to 1150. The tick labels and the axis title to its left stay clear of
// the Smith chart's rim at 620, and the 50 pixels on the right hold the label of the line at 1.
constexpr double kPanelLeft = 770;
constexpr double kPanelWidth = 380;
constexpr double kPanelHeight = 165;
// Tops are 250 apart: 165 for the panel and 85 for its tick labels, its axis title 32 below the
// frame, and the next panel's heading.
constexpr std::array<double, 3> kPanelTops{120, 370, 620};

// K far from 1 says nothing more about stability; beyond these bounds the
// line is cut off so that the region around K = 1 stays readable.
constexpr double kLowestK = -10;
constexpr double kHighestK = 10;

// Beyond this many points the K line has no hover dots: a line alone reads
// better than a row of touching dots.
constexpr std::size_t kMostKDots = 80;

// Beyond this many markers of a kind (or dots in a panel) they would only
// merge into a band and make the file heavy: every n-th is drawn, always
// with the first and the last.
constexpr std::size_t kMostMarkers = 500;

// Rounds the division up, so that the stride keeps the count within the limit: 501 values give
// (501 + 499) / 500 = 2, and 1001 give 3. Rounding down would leave 501 at stride 1.
std::size_t stride_for(std::size_t count) {
  return count <= kMostMarkers ? 1 : (count + kMostMarkers - 1) / kMostMarkers;
}

// The ordinal counts the candidates for drawing, not positions in the points vector. The last one
// is drawn even off the stride, because it marks where the frequency range ends.
bool drawn_at_stride(std::size_t ordinal, std::size_t count, std::size_t stride) {
  return ordinal % stride == 0 || ordinal + 1 == count;
}

// Spelled as UTF-8 bytes, so the output does not depend on the encoding the compiler assumes for
// the source.
constexpr std::string_view kMinus = "\xE2\x88\x92";
constexpr std::string_view kGamma = "\xCE\x93";
constexpr std::string_view kPrime = "\xE2\x80\xB2";
constexpr std::string_view kAngle = "\xE2\x88\xA0";
constexpr std::string_view kDegree = "\xC2\xB0";
constexpr std::string_view kDash = "\xE2\x80\x93";

// Each selector starts with the chart's own class: inside an HTML page, a style element in inline
// SVG applies to the whole document and would otherwise restyle the page's own text and tables.
constexpr std::string_view kStyle = R"css(
.rfstage-chart text { font-family: 'DejaVu Sans', 'Liberation Sans', Arial, Helvetica, sans-serif; fill: #222; }
.rfstage-chart .title { font-size: 20px; font-weight: bold; }
.rfstage-chart .subtitle { font-size: 13px; }
.rfstage-chart .summary { font-size: 12px; fill: #555; }
.rfstage-chart .heading { font-size: 13px; font-weight: bold; }
.rfstage-chart .note { font-size: 12px; fill: #a33; }
.rfstage-chart .empty-note { font-size: 13px; fill: #777; }
.rfstage-chart .halo { paint-order: stroke; stroke: #fff; stroke-width: 3px; stroke-linejoin: round; }
.rfstage-chart .negative-resistance { fill: #fff3e0; }
.rfstage-chart .grid { fill: none; stroke: #c4c4c4; stroke-width: 0.8px; }
.rfstage-chart .grid-outside { fill: none; stroke: #d9c4a8; stroke-width: 0.8px; stroke-dasharray: 3 3; }
.rfstage-chart .unit-circle { fill: none; stroke: #222; stroke-width: 2.2px; }
.rfstage-chart .rim { fill: none; stroke: #999; stroke-width: 1px; }
.rfstage-chart .grid-label { font-size: 10px; fill: #666; }
.rfstage-chart .rim-label { font-size: 11px; fill: #333; }
.rfstage-chart .series { fill: none; stroke-linejoin: round; stroke-linecap: round; }
.rfstage-chart .device-s11 { stroke: #74a9cf; stroke-width: 1.6px; stroke-dasharray: 6 3; }
.rfstage-chart .device-s22 { stroke: #fc8d59; stroke-width: 1.6px; stroke-dasharray: 6 3; }
.rfstage-chart .stage-s11 { stroke: #045a8d; stroke-width: 2.2px; }
.rfstage-chart .stage-s22 { stroke: #b30000; stroke-width: 2.2px; }
.rfstage-chart .end-dot { stroke-width: 1.4px; }
.rfstage-chart .freq-label { font-size: 10px; }
.rfstage-chart .marker path { stroke: #222; stroke-width: 0.6px; }
.rfstage-chart .m-load path { fill: #31a354; }
.rfstage-chart .m-input path { fill: #756bb1; }
.rfstage-chart .m-s22-prime path { fill: #fec44f; }
.rfstage-chart .dense .marker path { stroke-width: 0.25px; }
.rfstage-chart .marker.off-chart path { fill: #fff; stroke-width: 1.5px; }
.rfstage-chart .m-load.off-chart path { stroke: #31a354; }
.rfstage-chart .m-input.off-chart path { stroke: #756bb1; }
.rfstage-chart .m-s22-prime.off-chart path { stroke: #e6a00f; }
.rfstage-chart .frame { fill: none; stroke: #444; stroke-width: 1px; }
.rfstage-chart .panel-grid { stroke: #e6e6e6; stroke-width: 1px; }
.rfstage-chart .tick { stroke: #444; stroke-width: 1px; }
.rfstage-chart .tick-label { font-size: 11px; }
.rfstage-chart .axis-title { font-size: 12px; }
.rfstage-chart .unstable { fill: #fde0dd; }
.rfstage-chart .unstable-label { font-size: 11px; fill: #c51b8a; }
.rfstage-chart .k-one { stroke: #c51b8a; stroke-width: 1px; stroke-dasharray: 5 3; }
.rfstage-chart .k-line { stroke: #333; stroke-width: 2.2px; }
.rfstage-chart .mu-line { stroke: #1b9e77; stroke-width: 1.6px; }
.rfstage-chart .delta-line { stroke: #7570b3; stroke-width: 1.4px; stroke-dasharray: 6 2 1 2; }
.rfstage-chart .mu-dot { fill: #1b9e77; }
.rfstage-chart .delta-dot { fill: #7570b3; }
.rfstage-chart .unreliable { fill: #9e9e9e; fill-opacity: 0.22; }
.rfstage-chart .panel-grid.minor { stroke: #f2f2f2; }
.rfstage-chart .at-zero { fill: #fff; stroke-width: 1.3px; }
.rfstage-chart .l-dot.at-zero { stroke: #2b8cbe; }
.rfstage-chart .c2-dot.at-zero { stroke: #d95f0e; }
.rfstage-chart .l-line { stroke: #2b8cbe; stroke-width: 1.4px; }
.rfstage-chart .c2-line { stroke: #d95f0e; stroke-width: 1.4px; }
.rfstage-chart .k-dot { fill: #333; }
.rfstage-chart .l-dot { fill: #2b8cbe; }
.rfstage-chart .c2-dot { fill: #d95f0e; }
.rfstage-chart .legend-text { font-size: 11px; }
)css";

// --- small writers ---------------------------------------------------------

std::string attribute(std::string_view name, std::string_view value) {
  // Brings its own leading space, so calls can simply be chained after a tag name. The value is
  // escaped but the name is not: names have to be plain literals.
  std::string out = " ";
  out += name;
  out += "=\"";
  out += escape_markup(value);
  out += '"';
  return out;
}

// The names are parameters because the same pair of coordinates is written as x and y, x1 and y1,
// x2 and y2, or cx and cy.
std::string point_attributes(std::string_view x_name, std::string_view y_name, PlanePoint p) {
  return attribute(x_name, coordinate(p.x)) + attribute(y_name, coordinate(p.y));
}

// The y coordinate is the baseline, not the top of the text, which is why callers add a few pixels
// to centre a label on a line. "start" is SVG's default anchor and is left out to save space.
void text(std::string& out, PlanePoint at, std::string_view content, std::string_view css_class,
          std::string_view anchor = "start") {
  out += "<text";
  out += point_attributes("x", "y", at);
  out += attribute("class", css_class);
  if (anchor != "start") out += attribute("text-anchor", anchor);
  out += '>';
  out += escape_markup(content);
  out += "</text>\n";
}

void line(std::string& out, PlanePoint a, PlanePoint b, std::string_view css_class) {
  out += "<line";
  out += point_attributes("x1", "y1", a);
  out += point_attributes("x2", "y2", b);
  out += attribute("class", css_class);
  out += "/>\n";
}

// extra is appended as it is: it must be ready markup with a leading space, as attribute()
// produces, with its values already escaped.
void circle(std::string& out, PlanePoint centre, double radius, std::string_view css_class,
            std::string_view extra = {}) {
  out += "<circle";
  out += point_attributes("cx", "cy", centre);
  out += attribute("r", coordinate(radius));
  if (!css_class.empty()) out += attribute("class", css_class);
  out += extra;
  out += "/>\n";
}

// A closed circle as path data, for clip paths and rings.
std::string circle_path(PlanePoint centre, double radius) {
  // Two half circles, since an SVG arc that ends where it starts draws nothing. The path starts at
  // the rightmost point, goes to the leftmost and returns.
  const std::string r = coordinate(radius);
  return "M" + coordinate(centre.x + radius) + "," + coordinate(centre.y) + " A" + r + "," + r + " 0 1 0 " +
         coordinate(centre.x - radius) + "," + coordinate(centre.y) + " A" + r + "," + r + " 0 1 0 " +
         coordinate(centre.x + radius) + "," + coordinate(centre.y) + " Z";
}

// Takes pixels, not data values, and gives an empty string for no points. The result begins with
// its own M, so several of them can be joined with spaces into one path with gaps.
std::string polyline_path(const Polyline& pixels) {
  std::string d;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    d += i == 0 ? "M" : " L";
    d += coordinate(pixels[i].x) + "," + coordinate(pixels[i].y);
  }
  return d;
}

// Browsers show the title child of an SVG element as its tooltip; line breaks in the content
// separate the tooltip's lines.
std::string title_element(std::string_view content) {
  return "<title>" + escape_markup(content) + "</title>";
}

// One unit of frequency for the whole page: GHz once the highest frequency
// reaches 10 GHz, where five or six digits of MHz are hard to read.
constexpr double kGigahertzFrom = 10000;

// Converts at the moment of writing only; data stays in MHz everywhere else. With 1000 MHz per
// unit, 12500 MHz is shown as 12.5 and written as "12.5 GHz".
struct FrequencyScale {
  double mhz_per_unit = 1;
  std::string_view unit = "MHz";
  double shown(double mhz) const { return mhz / mhz_per_unit; }
  std::string number(double mhz) const { return significant(shown(mhz), 6); }
  std::string text(double mhz) const { return number(mhz) + " " + std::string(unit); }
};

// The highest finite frequency decides for the whole page: 9999 MHz stays in MHz, 10000 MHz
// switches to GHz. Without finite frequencies the default of MHz remains.
FrequencyScale frequency_scale(const std::vector<FrequencyPoint>& points) {
  double highest = 0;
  for (const FrequencyPoint& p : points) {
    if (std::isfinite(p.freq_mhz)) highest = std::max(highest, p.freq_mhz);
  }
  if (highest >= kGigahertzFrom) return {1000, "GHz"};
  return {};
}

// The angle comes from atan2 and so covers the full circle: re = 0, im = -0.5 gives a magnitude of
// 0.5 and an angle of -90 degrees. Callers pass finite values.
std::string polar_text(Reflection g) {
  const double magnitude = std::hypot(g.re, g.im);
  const double degrees = std::atan2(g.im, g.re) * 180 / std::numbers::pi;
  return significant(magnitude, 4) + " " + std::string(kAngle) + " " + significant(degrees, 4) +
         std::string(kDegree);
}

// Both parts must be finite. Together with finite_or_absent this folds NaN and infinity into
// "absent", so that later code has a single case to test and no NaN reaches a coordinate.
bool finite(Reflection g) { return std::isfinite(g.re) && std::isfinite(g.im); }
std::optional<Reflection> finite_or_absent(const std::optional<Reflection>& g) {
  if (g && finite(*g)) return g;
  return std::nullopt;
}
std::optional<double> finite_or_absent(const std::optional<double>& v) {
  if (v && std::isfinite(*v)) return v;
  return std::nullopt;
}

// A named function so that it can serve as the predicate of count_if as well as a test on a single
// point.
bool oscillates(const FrequencyPoint& p) { return p.outcome == outcome::Outcome::oscillates; }

// The results of one oscillating frequency, for the tooltips of its markers.
std::string tuning_summary(const FrequencyPoint& p) {
  // Absent and non-finite results are left out together with their comma, so the string may be
  // empty.
  std::string s;
  const auto add = [&s](const std::string& part) {
    if (!s.empty()) s += ", ";
    s += part;
  };
  if (auto l = finite_or_absent(p.l_nh)) add("L = " + significant(*l, 6) + " nH");
  if (auto c2 = finite_or_absent(p.c2_pf)) add("C2 = " + significant(*c2, 4) + " pF");
  if (auto k = finite_or_absent(p.k)) add("K = " + significant(*k, 4));
  return s;
}

// --- text placement --------------------------------------------------------

// Rough extent of a label in the page's sans-serif font, enough to keep
// labels from overlapping each other.
struct Box {
  // In pixels with y growing downwards, so top is smaller than bottom.
  double left, top, right, bottom;
  // With a little room around both, since the extents are estimates.
  bool overlaps(const Box& other) const {
    constexpr double kGap = 1.5;
    return left < other.right + kGap && other.left < right + kGap && top < other.bottom + kGap &&
           other.top < bottom + kGap;
  }
};

// Counts the bytes that do not have the form 10xxxxxx, since those continue a character: a Greek
// capital gamma is two bytes but counts as one. Counting bytes would make such labels look wider
// than they are.
std::size_t code_points(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

// Takes 0.6 of the font size as the average character width. "10 GHz" at size 10 is 6 x 6 = 36
// pixels wide; with its baseline at y = 100 it covers 92 to 102.5. A middle anchor moves the left
// edge back by half the width, an end anchor by all of it.
Box text_box(PlanePoint at, std::string_view content, double font_size, std::string_view anchor) {
  const double width = 0.6 * font_size * static_cast<double>(code_points(content));
  double left = at.x;
  if (anchor == "middle") left -= width / 2;
  if (anchor == "end") left -= width;
  return {left, at.y - 0.8 * font_size, left + width, at.y + 0.25 * font_size};
}

Box box_around(PlanePoint centre, double half) {
  return {centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

// Where a label may go: its text position and anchor.
struct Spot {
  // The anchor is a view, so it must refer to text that outlives the spot, such as a string
  // literal.
  PlanePoint at;
  std::string_view anchor;
};

// What is already drawn on the Smith chart: labels, dots and markers as
// boxes, the lines across frequency as segments. A new label takes the first
// of its spots that touches none of them.
class LabelPlacer {
 public:
  // Does not test for overlap: dots and markers are drawn where the data puts them and merely
  // block labels.
  void reserve(const Box& box) { taken_.push_back(box); }

  // Takes pixels and stores each pair of neighbours as a segment; a line of fewer than two points
  // adds none. Separate pieces must come in separate calls, or the gap between them would count as
  // a line.
  void avoid_line(const Polyline& pixels) {
    for (std::size_t i = 1; i < pixels.size(); ++i) segments_.push_back({pixels[i - 1], pixels[i]});
  }

  // Compares with everything registered so far, boxes first. Nothing is remembered about later
  // items, so whatever a label must avoid has to be registered before it is placed.
  bool free(const Box& box) const {
    if (std::any_of(taken_.begin(), taken_.end(), [&](const Box& b) { return b.overlaps(box); }))
      return false;
    const PlanePoint low{box.left, box.top};
    const PlanePoint high{box.right, box.bottom};
    return std::none_of(segments_.begin(), segments_.end(), [&](const std::array<PlanePoint, 2>& s) {
      return segment_crosses_box(s[0], s[1], low, high);
    });
  }

  // The first free spot, else the first; the label is reserved there.
  void place_at(std::string& out, const std::vector<Spot>& spots, std::string_view content,
                std::string_view css_class, double font_size) {
    // Spot 0 is the fallback when none is free, so the list must not be empty. A label may then
    // overlap something, but it is not lost.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < spots.size(); ++i) {
      if (free(text_box(spots[i].at, content, font_size, spots[i].anchor))) {
        chosen = i;
        break;
      }
    }
    // Must use the same text, size and anchor as the test above, so that the area blocked for
    // later labels is the one that was found free.
    reserve(text_box(spots[chosen].at, content, font_size, spots[chosen].anchor));
    text(out, spots[chosen].at, content, css_class, spots[chosen].anchor);
  }

  // Next to the anchor first; where a crowded spot (several lines starting
  // near one point) leaves none free, a ring farther out.
  void place(std::string& out, PlanePoint anchor, std::string_view content, std::string_view css_class,
             double font_size) {
    struct Offset {
      double dx, dy;
      std::string_view anchor;
    };
    // Offsets in pixels, in order of preference: beside the point, above, below, the diagonals,
    // then the same farther out. Those below are larger than those above because y is the baseline
    // and the text rises from it.
    constexpr std::array<Offset, 16> kOffsets{{{7, 4, "start"},
                                               {-7, 4, "end"},
                                               {0, -7, "middle"},
                                               {0, 14, "middle"},
                                               {6, -6, "start"},
                                               {-6, -6, "end"},
                                               {6, 13, "start"},
                                               {-6, 13, "end"},
                                               {0, -19, "middle"},
                                               {0, 26, "middle"},
                                               {14, -16, "start"},
                                               {-14, -16, "end"},
                                               {14, 24, "start"},
                                               {-14, 24, "end"},
                                               {18, 4, "start"},
                                               {-18, 4, "end"}}};
    std::vector<Spot> spots;
    spots.reserve(kOffsets.size());
    for (const Offset& o : kOffsets) spots.push_back({{anchor.x + o.dx, anchor.y + o.dy}, o.anchor});
    place_at(out, spots, content, css_class, font_size);
  }

 private:
  // Both lists only grow during the drawing of one chart, so the order of placement is the order
  // of priority.
  std::vector<Box> taken_;
  std::vector<std::array<PlanePoint, 2>> segments_;
};

// A frequency at the end of a line or a run of markers. Ends that lie close
// together at the same frequency (every line starts near the open circuit
// at the lowest frequency) share one label.
struct EndLabel {
  // A position in pixels. The text doubles as the key for merging: only labels that read the same
  // can share one.
  PlanePoint at;
  std::string text;
  std::string colour;
};

// Groups each label with later ones of the same text within 24 pixels of it. Distances are
// measured from the group's first member, not along a chain: equal labels at 0, 20 and 40 pixels
// in a row give one label for the first two and another for the third.
void place_end_labels(std::string& out, LabelPlacer& placer, const std::vector<EndLabel>& labels) {
  constexpr double kSameSpot = 24;  // pixels
  // Marks the labels that have joined an earlier group, so that they are not written a second
  // time.
  std::vector<bool> placed(labels.size(), false);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (placed[i]) continue;
    std::vector<std::size_t> group{i};
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      if (placed[j] || labels[j].text != labels[i].text) continue;
      if (std::hypot(labels[j].at.x - labels[i].at.x, labels[j].at.y - labels[i].at.y) < kSameSpot) {
        group.push_back(j);
        placed[j] = true;
      }
    }
    // The label is offset from the mean position of its group, which for a single label is its own
    // position.
    PlanePoint centre{0, 0};
    for (const std::size_t member : group) {
      centre.x += labels[member].at.x / static_cast<double>(group.size());
      centre.y += labels[member].at.y / static_cast<double>(group.size());
    }
    // A shared label names no single line: it takes the text colour.
    const std::string colour = group.size() == 1 ? labels[i].colour : "#222";
    std::string label;
    placer.place(label, centre, labels[i].text, "freq-label halo", 10);
    out += "<g" + attribute("style", "fill: " + colour) + ">";
    out += label;
    out += "</g>\n";
  }
}

// --- the Smith chart -------------------------------------------------------

struct SmithFrame {
  // outer times pixels_per_unit equals the rim's 290 pixels. Whoever changes one must change the
  // other, or lines would be cut at a radius other than that of the drawn rim.
  double outer = 1;  // |Gamma| at the rim
  double pixels_per_unit = kSmithRimPixels;

  PlanePoint pixels(Reflection g) const {
    // The imaginary part is subtracted because y grows downwards in SVG, whereas positive angles
    // belong in the upper half.
    return {kSmithCentre.x + g.re * pixels_per_unit, kSmithCentre.y - g.im * pixels_per_unit};
  }
  PlanePoint pixels(PlanePoint g) const { return pixels(Reflection{g.x, g.y}); }
  double unit_pixels() const { return pixels_per_unit; }
};

// A grid circle given in reflection units.
void grid_circle(std::string& out, const SmithFrame& frame, Reflection centre, double radius) {
  // The class stays empty: the circles take their stroke from the group around them, which differs
  // inside and outside the unit circle.
  circle(out, frame.pixels(centre), radius * frame.pixels_per_unit, "");
}

// Normalised values, so 1 stands for the 50 ohm of the chart's heading. The labels are made from
// the same lists, so a new value here is drawn and labelled alike.
constexpr std::array<double, 5> kResistances{0.2, 0.5, 1, 2, 5};
constexpr std::array<double, 5> kReactances{0.2, 0.5, 1, 2, 5};

void draw_smith_grid(std::string& out, const SmithFrame& frame) {
  const PlanePoint centre = kSmithCentre;
  const double unit = frame.unit_pixels();
  const double rim = kSmithRimPixels;
  const bool has_outside = frame.outer > 1;

  // Grid circles are written whole and cut by a clip path, which saves computing where each arc
  // meets the unit circle.
  out += "<defs>\n<clipPath id=\"rfstage-unit-disc\"><circle";
  out += point_attributes("cx", "cy", centre) + attribute("r", coordinate(unit));
  out += "/></clipPath>\n";
  if (has_outside) {
    // Two circles in one path under the even-odd rule leave the ring between them: a point inside
    // both is counted twice and drops out.
    out += "<clipPath id=\"rfstage-outside-unit\"><path clip-rule=\"evenodd\"";
    out += attribute("d", circle_path(centre, rim) + " " + circle_path(centre, unit));
    out += "/></clipPath>\n";
  }
  out += "</defs>\n";

  // The tinted ring comes before the grid, which would otherwise be hidden under it.
  if (has_outside) {
    out += "<path class=\"negative-resistance\" fill-rule=\"evenodd\"";
    out += attribute("d", circle_path(centre, rim) + " " + circle_path(centre, unit));
    out += "/>\n";
  }

  // Inside the unit circle: resistance circles r >= 0 and reactance arcs.
  out += "<g class=\"grid\" clip-path=\"url(#rfstage-unit-disc)\">\n";
  // The circle of constant r has its centre at r / (1 + r) and the radius 1 / (1 + r). For r = 1
  // both are 0.5, so it runs from 0 to 1 on the real axis. The circle of r = 0 is the unit circle,
  // drawn at the end.
  for (const double r : kResistances) grid_circle(out, frame, {r / (1 + r), 0}, 1 / (1 + r));
  for (const double x : kReactances) {
    // The circle of constant x has its centre at (1, 1 / x) and the radius 1 / x, so it passes
    // through (1, 0); for x = 0.5 that is (1, 2) and 2. The second call mirrors it for negative
    // reactance.
    grid_circle(out, frame, {1, 1 / x}, 1 / x);
    grid_circle(out, frame, {1, -1 / x}, 1 / x);
  }
  line(out, frame.pixels(Reflection{-1, 0}), frame.pixels(Reflection{1, 0}), "");
  out += "</g>\n";

  // Outside it (negative resistance): the same arcs continued and the
  // circles of r < 0, dashed.
  if (has_outside) {
    out += "<g class=\"grid-outside\" clip-path=\"url(#rfstage-outside-unit)\">\n";
    for (const double x : kReactances) {
      grid_circle(out, frame, {1, 1 / x}, 1 / x);
      grid_circle(out, frame, {1, -1 / x}, 1 / x);
    }
    for (const double r : kResistances) {
      if (r == 1) continue;  // r = -1 is the line Re(Gamma) = 1
      const double negative = -r;
      // The formula for r >= 0 with the sign turned; the radius needs fabs because 1 + r is
      // negative below -1. For r = -2 the centre is 2 and the radius 1, for r = -0.5 the centre is
      // -1 and the radius 2.
      grid_circle(out, frame, {negative / (1 + negative), 0}, 1 / std::fabs(1 + negative));
    }
    // The straight line stands in for the circle of r = -1. It is drawn longer than the rim allows
    // and shortened by the clip path, like the real axis below it.
    line(out, frame.pixels(Reflection{1, -frame.outer}), frame.pixels(Reflection{1, frame.outer}), "");
    line(out, frame.pixels(Reflection{-frame.outer, 0}), frame.pixels(Reflection{frame.outer, 0}), "");
    out += "</g>\n";
    circle(out, centre, rim, "rim");
  }
  // Drawn after the grid so that the bold line lies on top. When outer is 1 there is no separate
  // rim and this circle is the edge of the chart.
  circle(out, centre, unit, "unit-circle", " id=\"rfstage-unit-circle\"");
}

// The grid's labels, placed after the lines and markers are known so that
// none hides under them: each has a few spots to choose from.
void label_smith_grid(std::string& out, const SmithFrame& frame, LabelPlacer& placer) {
  const PlanePoint centre = kSmithCentre;
  const double unit = frame.unit_pixels();
  const double rim = kSmithRimPixels;
  const bool has_outside = frame.outer > 1;
  // The unit circle and the rim named by their |Gamma|, in fixed places.
  const std::string gamma_is = "|" + std::string(kGamma) + "| = ";
  // 135 degrees clockwise from the right, so at the lower left: 296 pixels from the centre put the
  // label's end at about x = 121, y = 657.
  const double diagonal = -0.75 * std::numbers::pi;
  const PlanePoint rim_label{centre.x + (rim + 6) * std::cos(diagonal),
                             centre.y - (rim + 6) * std::sin(diagonal) + 8};
  const std::string rim_text = gamma_is + significant(frame.outer, 3);
  // The fixed labels are reserved before the movable ones are placed, which can then give way to
  // them.
  placer.reserve(text_box(rim_label, rim_text, 11, "end"));
  text(out, rim_label, rim_text, "rim-label halo", "end");
  if (has_outside) {
    // Above the real axis, outside the circle: GAMMA OF INPUT always lies on
    // the lower half of the unit circle, next to the axis on the left.
    const double above_axis = 0.94 * std::numbers::pi;
    const PlanePoint unit_label{centre.x + (unit + 5) * std::cos(above_axis),
                                centre.y - (unit + 5) * std::sin(above_axis)};
    placer.reserve(text_box(unit_label, gamma_is + "1", 11, "end"));
    text(out, unit_label, gamma_is + "1", "rim-label halo", "end");
  }

  // Resistance labels where each circle crosses the real axis: above it, or
  // below where that is taken.
  const auto resistance_label = [&](double gamma, const std::string& label) {
    // The crossing point itself would put the text on the axis, so both spots are shifted: the
    // baseline 4 pixels above it or 12 below.
    const PlanePoint at = frame.pixels(Reflection{gamma, 0});
    placer.place_at(out, {{{at.x + 3, at.y - 4}, "start"}, {{at.x + 3, at.y + 12}, "start"}}, label,
                    "grid-label halo", 10);
  };
  for (const double r : std::array<double, 6>{0, 0.2, 0.5, 1, 2, 5}) {
    // A circle of constant r crosses the real axis at (r - 1) / (r + 1): r = 0 at -1, r = 1 at 0,
    // r = 2 at 1/3. The list includes 0, which has no grid circle of its own but names the unit
    // circle.
    resistance_label((r - 1) / (r + 1), significant(r, 2));
  }
  if (has_outside) {
    for (const double r : kResistances) {
      if (r == 1) continue;
      // The same formula with -r: r = 0.5 gives -1.5 / 0.5 = -3 and r = 2 gives -3 / -1 = 3. r = 1
      // would divide by zero and is skipped above.
      const double gamma = (-r - 1) / (-r + 1);
      // Crossings beyond the rim or close to it get no label. With the rim at 1.5 the limit is
      // 1.455, which excludes the crossings of -0.2 and -5 at -1.5 and 1.5.
      if (std::fabs(gamma) >= frame.outer * 0.97) continue;
      resistance_label(gamma, std::string(kMinus) + significant(r, 2));
    }
  }
  // Reactance labels where each arc meets the unit circle: just outside it,
  // else just inside, else a little farther out.
  for (const double x : kReactances) {
    for (const double sign : {1.0, -1.0}) {
      // The angle of (jx - 1) / (jx + 1), whose real and imaginary parts are in the ratio x * x -
      // 1 to 2x. x = 1 gives atan2(2, 0), 90 degrees, at the top of the circle; the sign mirrors
      // it to the bottom.
      const double angle = std::atan2(2 * sign * x, x * x - 1);
      // Lets the text run away from the circle: outside on the right it starts at the spot, inside
      // it ends there, and on the left it is the other way round. Near the top and bottom, where
      // the cosine is within 0.3, it is centred.
      const auto anchor_for = [](double cosine, bool inside) -> std::string_view {
        if (cosine > 0.3) return inside ? "end" : "start";
        if (cosine < -0.3) return inside ? "start" : "end";
        return "middle";
      };
      // The extra 3.5 pixels lower the baseline so that text of size 10 is centred on the spot's
      // height.
      const auto spot = [&](double radius, bool inside) {
        return Spot{{centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle) + 3.5},
                    anchor_for(std::cos(angle), inside)};
      };
      const std::string label = std::string(sign > 0 ? "+j" : std::string(kMinus) + "j") + significant(x, 2);
      // The distances change by 12 pixels, a little more than the height of the label, so a
      // farther spot really leaves the nearer one.
      placer.place_at(out,
                      {spot(unit + 9, false), spot(unit - 9, true), spot(unit + 21, false),
                       spot(unit - 21, true), spot(unit + 33, false)},
                      label, "grid-label halo", 10);
    }
  }
}

// values runs parallel to the points, with an empty entry where a point has no value; the position
// is what links an end dot back to its frequency.
struct SmithSeries {
  std::string_view css_class;
  std::string name;
  std::string_view colour;  // of the end dots and frequency labels
  std::vector<std::optional<PlanePoint>> values;
};

// A line across frequency with its end dots (open at the lowest frequency,
// filled at the highest), drawn into ends, above the markers; the labels of
// its ends go to end_labels.
void draw_smith_series(std::string& out, std::string& ends, std::vector<EndLabel>& end_labels,
                       const SmithFrame& frame, const SmithSeries& series,
                       const std::vector<FrequencyPoint>& points, const FrequencyScale& scale,
                       LabelPlacer& placer) {
  // Cuts in reflection units at the rim, before the conversion to pixels. No pieces means that
  // nothing of this line is visible, so it gets no dots or labels either.
  const std::vector<Polyline> pieces = pieces_inside_disc(series.values, frame.outer);
  if (pieces.empty()) return;
  // The first and last given values within the rim. End dots belong on real samples, not where the
  // line is cut, so a line that merely crosses the chart between two outside values has pieces but
  // no first or last.
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < series.values.size(); ++i) {
    const auto& v = series.values[i];
    if (!v || std::hypot(v->x, v->y) > frame.outer) continue;
    if (!first) first = i;
    last = i;
  }
  std::string path_data;
  std::vector<PlanePoint> lone_points;
  for (const Polyline& piece : pieces) {
    if (piece.size() == 1) {
      // A value without a drawn neighbour has no line to show it and becomes a dot.
      lone_points.push_back(frame.pixels(piece.front()));
      continue;
    }
    Polyline pixels;
    for (const PlanePoint& g : piece) pixels.push_back(frame.pixels(g));
    // Registers the visible line, so that the labels placed later keep off it.
    placer.avoid_line(pixels);
    if (!path_data.empty()) path_data += ' ';
    // All pieces go into one path, each starting with its own M, so the whole line shares one
    // tooltip.
    path_data += polyline_path(pixels);
  }
  std::string description = series.name;
  // Names the range that is visible, which is narrower than the design's range if values at its
  // ends are missing or beyond the rim.
  if (first && last) {
    description += ", " + scale.number(points[*first].freq_mhz) + " " + std::string(kDash) + " " +
                   scale.text(points[*last].freq_mhz);
  }
  if (!path_data.empty()) {
    out += "<path";
    out += attribute("class", "series " + std::string(series.css_class));
    out += attribute("d", path_data);
    out += ">" + title_element(description) + "</path>\n";
  }
  for (const PlanePoint& p : lone_points) {
    circle(out, p, 3, "", std::string(attribute("fill", series.colour)));
    placer.reserve(box_around(p, 4));
  }
  // Happens when a segment crosses the chart although both of its ends lie outside: the line is
  // drawn, but there is no sample to mark.
  if (!first) return;
  const PlanePoint low = frame.pixels(*series.values[*first]);
  const PlanePoint high = frame.pixels(*series.values[*last]);
  // Goes to ends rather than out, because the markers are still to be drawn and would cover it.
  circle(ends, low, 3.2, "end-dot", attribute("fill", "#fff") + attribute("stroke", series.colour));
  placer.reserve(box_around(low, 4));
  const std::string colour(series.colour);
  // A line of one point is a dot: its label also says which line it is.
  if (*last == *first) {
    end_labels.push_back({low, series.name + ", " + scale.text(points[*first].freq_mhz), colour});
    return;
  }
  end_labels.push_back({low, scale.text(points[*first].freq_mhz), colour});
  circle(ends, high, 3.2, "end-dot", attribute("fill", series.colour) + attribute("stroke", series.colour));
  placer.reserve(box_around(high, 4));
  end_labels.push_back({high, scale.text(points[*last].freq_mhz), colour});
}

// The member pointer says which field of a point to read, so one loop can draw every kind.
struct MarkerKind {
  std::string_view css_class;
  std::string_view name;
  std::optional<Reflection> FrequencyPoint::*value;
  std::string_view label_colour;  // of the frequency labels at its ends
};

// Also the source of the legend's second row. css_class selects both the style and, in
// marker_shape, the outline.
constexpr std::array<MarkerKind, 3> kMarkerKinds{{
    {"m-load", "GAMMA OF LOAD", &FrequencyPoint::gamma_load, "#237a3c"},
    {"m-input", "GAMMA OF INPUT", &FrequencyPoint::gamma_input, "#5b5198"},
    {"m-s22-prime", "S22 PRIME", &FrequencyPoint::s22_prime, "#a87300"},
}};

// The marker's outline around (0, 0), half size s: a square, a triangle and
// a diamond, told apart without colour.
std::string marker_shape(std::string_view css_class, double s) {
  // Coordinates are relative to the marker's position. The farthest tip is the diamond's at 1.4 s,
  // the factor with which draw_smith_chart reserves the space of a marker. A class that is neither
  // of the two tested here gets the diamond.
  const auto c = [](double v) { return coordinate(v); };
  if (css_class == "m-load")
    return "M" + c(-s) + "," + c(-s) + " H" + c(s) + " V" + c(s) + " H" + c(-s) + " Z";
  if (css_class == "m-input") {
    return "M0," + c(-1.3 * s) + " L" + c(1.2 * s) + "," + c(0.9 * s) + " L" + c(-1.2 * s) + "," +
           c(0.9 * s) + " Z";
  }
  return "M0," + c(-1.4 * s) + " L" + c(1.4 * s) + ",0 L0," + c(1.4 * s) + " L" + c(-1.4 * s) + ",0 Z";
}

// The outline is written around the origin and moved by the transform, so size and position stay
// independent. data-point carries the point's own index, not its position in the vector.
void marker(std::string& out, std::string_view css_class, PlanePoint at, double size, int point_index,
            std::string_view tooltip, bool off_chart = false) {
  out += "<g";
  out += attribute("class", "marker " + std::string(css_class) + (off_chart ? " off-chart" : ""));
  out += attribute("data-point", std::to_string(point_index));
  out += attribute("transform", "translate(" + coordinate(at.x) + " " + coordinate(at.y) + ")");
  out += ">" + title_element(tooltip) + "<path" + attribute("d", marker_shape(css_class, size)) + "/></g>\n";
}

// Smaller markers as they get denser: 60 still have size 3.6, 61 get 2.8 and 201 get 2.2.
double marker_size(std::size_t oscillating) {
  if (oscillating <= 60) return 3.6;
  if (oscillating <= 200) return 2.8;
  return 2.2;
}

// What the legend has to explain about this chart; the values depend on the data and are known
// only after drawing.
struct SmithResult {
  double outer = 1;         // |Gamma| at the rim
  std::size_t cut_off = 0;  // values of the lines beyond it
  std::size_t pinned = 0;   // markers beyond it, drawn on the rim
  std::size_t marker_stride = 1;
};

// The order matters: the largest value fixes the scale, the scale is needed by the grid and lines,
// and the labels come last because they need to know everything else's place.
SmithResult draw_smith_chart(std::string& out, const ChartData& data, const FrequencyScale& scale) {
  SmithResult result;
  const std::vector<FrequencyPoint>& points = data.points;
  double largest = 0;
  const auto consider = [&largest](const std::optional<Reflection>& g) {
    // Non-finite values are ignored here as they are in the drawing; an infinite one would
    // otherwise force the largest rim.
    if (g && finite(*g)) largest = std::max(largest, std::hypot(g->re, g->im));
  };
  for (const FrequencyPoint& p : points) {
    consider(p.device_s11);
    consider(p.device_s22);
    consider(p.stage_s11);
    consider(p.stage_s22);
    // The marker values count only where markers are drawn, so that values of other frequencies
    // cannot shrink the chart.
    if (oscillates(p)) {
      consider(p.gamma_load);
      consider(p.gamma_input);
      consider(p.s22_prime);
    }
  }
  SmithFrame frame;
  frame.outer = smith_outer_radius(largest);
  // Keeps the rim at 290 pixels: with outer = 2 a unit is 145 pixels, and the unit circle has half
  // the chart's radius.
  frame.pixels_per_unit = kSmithRimPixels / frame.outer;
  result.outer = frame.outer;

  out += "<g id=\"rfstage-smith-chart\"" + attribute("data-outer-gamma", significant(frame.outer, 3)) + ">\n";
  text(out, {kMarginLeft, 112}, "Smith chart (normalised to 50 ohm)", "heading");
  draw_smith_grid(out, frame);
  LabelPlacer placer;

  // A non-finite value becomes an absent point and breaks the line.
  const auto as_point = [](const std::optional<Reflection>& g) -> std::optional<PlanePoint> {
    if (!g || !finite(*g)) return std::nullopt;
    return PlanePoint{g->re, g->im};
  };
  // Drawn in this order, so the stage's lines lie above the transistor's. The indices below rely
  // on it.
  std::array<SmithSeries, 4> series{{
      {"device-s11", "transistor S11", "#3a7fb0", {}},
      {"device-s22", "transistor S22", "#e0642b", {}},
      {"stage-s11", "stage S11" + std::string(kPrime), "#045a8d", {}},
      {"stage-s22", "stage S22" + std::string(kPrime), "#b30000", {}},
  }};
  for (const FrequencyPoint& p : points) {
    series[0].values.push_back(as_point(p.device_s11));
    series[1].values.push_back(as_point(p.device_s22));
    series[2].values.push_back(as_point(p.stage_s11));
    series[3].values.push_back(as_point(p.stage_s22));
  }
  for (const SmithSeries& s : series) {
    for (const auto& v : s.values) {
      // Counts the given values beyond the rim, not the cuts, for the legend's note.
      if (v && std::hypot(v->x, v->y) > frame.outer) ++result.cut_off;
    }
  }
  // Collected across all four lines and written after the markers.
  std::string ends;
  std::vector<EndLabel> end_labels;
  for (const SmithSeries& s : series)
    draw_smith_series(out, ends, end_labels, frame, s, points, scale, placer);

  const std::size_t oscillating =
      static_cast<std::size_t>(std::count_if(points.begin(), points.end(), oscillates));
  const double size = marker_size(oscillating);
  out += "<g id=\"rfstage-markers\"";
  // The same limit at which marker_size takes its smallest size; thinner outlines keep such small
  // markers from being mostly border.
  if (oscillating > 200) out += " class=\"dense\"";
  out += ">\n";
  result.marker_stride = stride_for(oscillating);
  for (const MarkerKind& kind : kMarkerKinds) {
    std::size_t ordinal = 0;
    std::vector<std::pair<PlanePoint, double>> drawn;  // where, at which frequency
    for (const FrequencyPoint& p : points) {
      if (!oscillates(p)) continue;
      // The ordinal advances for each oscillating frequency, even one that lacks this value. All
      // kinds therefore thin out to the same frequencies, and their markers can still be compared.
      if (!drawn_at_stride(ordinal++, oscillating, result.marker_stride)) continue;
      const std::optional<Reflection> g = finite_or_absent(p.*kind.value);
      if (!g) continue;
      // A marker beyond the rim stays in sight: hollow, on the rim in its
      // direction, its tooltip giving the true value.
      const double magnitude = std::hypot(g->re, g->im);
      const bool off_chart = magnitude > frame.outer;
      Reflection shown = *g;
      if (off_chart) {
        ++result.pinned;
        // Pulls the marker's centre in by its size and 1.5 pixels so that it fits inside the rim.
        // With size 3.6 and outer = 2 that is 5.1 / 145 = 0.035, a radius of 1.965.
        const double radius = frame.outer - (size + 1.5) / frame.pixels_per_unit;
        // Scales both parts alike, which keeps the angle. The magnitude is above outer, hence
        // above 1, so the division is sound.
        shown = {g->re / magnitude * radius, g->im / magnitude * radius};
      }
      const std::string tooltip = std::string(kind.name) + " at " + scale.text(p.freq_mhz) +
                                  (off_chart ? " (beyond the chart, drawn at its rim)" : "") + "\n" +
                                  polar_text(*g) + "\n" + tuning_summary(p) + "\npoint " +
                                  std::to_string(p.point_index);
      const PlanePoint at = frame.pixels(shown);
      marker(out, kind.css_class, at, size, p.point_index, tooltip, off_chart);
      // 1.4 times the size covers the largest outline, so a label does not touch a marker's tip.
      placer.reserve(box_around(at, 1.4 * size));
      drawn.emplace_back(at, p.freq_mhz);
    }
    // Markers crowd where the design changes little with frequency: the
    // first and the last say which way the frequency runs.
    if (drawn.size() >= 2) {
      const std::string colour(kind.label_colour);
      end_labels.push_back({drawn.front().first, scale.text(drawn.front().second), colour});
      end_labels.push_back({drawn.back().first, scale.text(drawn.back().second), colour});
    }
  }
  // Closes the marker group before the end dots, so that they are painted above the markers and do
  // not take over the group's class.
  out += "</g>\n" + ends;
  // Every label above every line and marker, each where it hides none.
  std::string labels;
  // The grid's labels choose first and the frequency labels work around them; the latter have more
  // spots to choose from.
  label_smith_grid(labels, frame, placer);
  place_end_labels(labels, placer, end_labels);
  out += "<g id=\"rfstage-smith-labels\">\n" + labels + "</g>\n</g>\n";
  return result;
}

// --- the frequency panels --------------------------------------------------

struct Panel {
  // The position and size are in pixels, the axes in data units. Both axes must span more than
  // zero, since the conversions divide by their range.
  double left = kPanelLeft;
  double top = 0;
  double width = kPanelWidth;
  double height = kPanelHeight;
  Axis x, y;
  // The y axis counts decades: its values are log10 of the data, labelled
  // at log_labels with the values themselves, with unlabelled lines at
  // log_minor.
  bool log_y = false;
  std::vector<double> log_labels, log_minor;

  double px(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * width; }
  // Turned upside down because pixels grow downwards: on an axis from 0 to 2 in the top panel, 1
  // lies at 120 + 165 - 82.5 = 202.5. On a logarithmic axis the argument is the log10 of the
  // value.
  double py(double v) const { return top + height - (v - y.lo) / (y.hi - y.lo) * height; }
  PlanePoint pixels(PlanePoint v) const { return {px(v.x), py(v.y)}; }
  double bottom() const { return top + height; }
};

// Opens the panel's group and leaves it open; the caller draws the data into it and writes the
// closing tag. The grid comes first so that data covers it.
void draw_panel_axes(std::string& out, const Panel& panel, std::string_view id, std::string_view heading,
                     std::string_view y_title, bool y_ticks, const FrequencyScale& scale) {
  out += "<g" + attribute("id", id) + ">\n";
  text(out, {panel.left - 48, panel.top - 12}, heading, "heading");
  // A panel without data has an arbitrary y range, so its ticks are left out.
  if (y_ticks) {
    // Minor lines go first, under the stronger labelled ones.
    for (const double v : panel.log_minor) {
      const double y = panel.py(v);
      line(out, {panel.left, y}, {panel.left + panel.width, y}, "panel-grid minor");
    }
    for (const double v : panel.log_y ? panel.log_labels : panel.y.ticks()) {
      const double y = panel.py(v);
      line(out, {panel.left, y}, {panel.left + panel.width, y}, "panel-grid");
      line(out, {panel.left - 4, y}, {panel.left, y}, "tick");
      // Turns the logarithm back into the value: a tick at 0.301 is labelled 2.
      const std::string label =
          panel.log_y ? significant(std::pow(10.0, v), 3) : tick_label(v, panel.y.decimals);
      out += "<text class=\"tick-label y-tick\" text-anchor=\"end\"" +
             point_attributes("x", "y", {panel.left - 7, y + 4}) + ">" + escape_markup(label) + "</text>\n";
    }
  }
  // The frequency axis has tick marks below the frame but no vertical grid lines.
  for (const double v : panel.x.ticks()) {
    const double x = panel.px(v);
    line(out, {x, panel.bottom()}, {x, panel.bottom() + 4}, "tick");
    out += "<text class=\"tick-label x-tick\" text-anchor=\"middle\"" +
           point_attributes("x", "y", {x, panel.bottom() + 16}) + ">" +
           escape_markup(tick_label(v, panel.x.decimals)) + "</text>\n";
  }
  text(out, {panel.left + panel.width / 2, panel.bottom() + 32},
       "Frequency (" + std::string(scale.unit) + ")", "axis-title", "middle");
  // The text is placed first and then turned about the same point; a rotation about the origin
  // would throw it off the page.
  const PlanePoint y_title_at{panel.left - 44, panel.top + panel.height / 2};
  out += "<text class=\"axis-title\" text-anchor=\"middle\"" + point_attributes("x", "y", y_title_at) +
         attribute("transform",
                   "rotate(-90 " + coordinate(y_title_at.x) + " " + coordinate(y_title_at.y) + ")") +
         ">" + escape_markup(y_title) + "</text>\n";
}

// Separate from the axes because it is drawn after the data, over lines and bands that reach the
// edge.
void draw_panel_frame(std::string& out, const Panel& panel) {
  out += "<rect class=\"frame\"" + point_attributes("x", "y", {panel.left, panel.top}) +
         attribute("width", coordinate(panel.width)) + attribute("height", coordinate(panel.height)) + "/>\n";
}

void centred_note(std::string& out, const Panel& panel, std::string_view message) {
  // Above the middle, clear of the line K = 1 of an empty K panel.
  text(out, {panel.left + panel.width / 2, panel.top + panel.height * 0.3 + 4}, message, "empty-note halo",
       "middle");
}

// Grey bands behind the data where the classic model's first-order
// conversion is unreliable: from halfway to the frequency before a run of
// such frequencies to halfway to the one after it.
void draw_unreliable_bands(std::string& out, const Panel& panel, const std::vector<FrequencyPoint>& points,
                           const FrequencyScale& scale) {
  // Each round of the loop consumes one run of marked frequencies. With 200 and 300 MHz marked
  // between 100 and 400, the band reaches from 150 to 350.
  std::size_t i = 0;
  while (i < points.size()) {
    if (!points[i].first_order_unreliable) {
      ++i;
      continue;
    }
    std::size_t last = i;
    while (last + 1 < points.size() && points[last + 1].first_order_unreliable) ++last;
    const double first_f = scale.shown(points[i].freq_mhz);
    const double last_f = scale.shown(points[last].freq_mhz);
    // A run at the first frequency has no neighbour before it, so the band starts at the frequency
    // itself; the last frequency is treated alike below.
    const double from = i == 0 ? first_f : (scale.shown(points[i - 1].freq_mhz) + first_f) / 2;
    const double to =
        last + 1 == points.size() ? last_f : (last_f + scale.shown(points[last + 1].freq_mhz)) / 2;
    // A lone frequency at an end of the axis still gets a visible band.
    const double left = std::clamp(panel.px(from), panel.left, panel.left + panel.width);
    // At least two pixels wide, because a band that starts and ends at one frequency would have no
    // width.
    const double right = std::max(std::clamp(panel.px(to), panel.left, panel.left + panel.width), left + 2);
    const std::string range =
        i == last ? "at " + scale.text(points[i].freq_mhz)
                  : "from " + scale.number(points[i].freq_mhz) + " to " + scale.text(points[last].freq_mhz);
    out += "<rect class=\"unreliable\"" + point_attributes("x", "y", {left, panel.top}) +
           attribute("width", coordinate(std::min(right, panel.left + panel.width) - left)) +
           attribute("height", coordinate(panel.height)) + ">" +
           title_element("first-order conversion unreliable " + range) + "</rect>\n";
    // Continues behind the run, so that no frequency is covered twice by the translucent grey.
    i = last + 1;
  }
}

// The values as a line (cut at the panel's edges) with an optional dot per
// value that links to its point.
struct PanelSeries {
  // The three vectors have one entry for each point, absent values included, and are read with the
  // same index. sources holds plain pointers into the caller's points, which must stay in place
  // while the panel is drawn.
  std::vector<std::optional<PlanePoint>> values;
  std::vector<const FrequencyPoint*> sources;
  std::vector<std::string> tooltips;
};

// Draws the line and returns whether a value lay outside the panel. A value
// exactly at always_dot_at (K = 1, on the line drawn there) gets its dot
// whatever dots says.
bool draw_panel_series(std::string& out, const Panel& panel, const PanelSeries& series,
                       std::string_view line_class, std::string_view dot_class, bool dots,
                       std::optional<double> always_dot_at = std::nullopt) {
  // Many dots side by side would hide the line: they shrink to hover targets.
  const std::size_t present = static_cast<std::size_t>(
      std::count_if(series.values.begin(), series.values.end(), [](const auto& v) { return v.has_value(); }));
  // Counts present values only, since absent ones have no dot to crowd the line.
  const std::string_view dot_radius = present <= kMostKDots ? "2.6" : "1.3";
  // The limits are in axis units, so on a logarithmic panel the values must already be logarithms.
  const PlanePoint low{panel.x.lo, panel.y.lo};
  const PlanePoint high{panel.x.hi, panel.y.hi};
  std::string path_data;
  for (const Polyline& piece : pieces_inside_box(series.values, low, high)) {
    // Pieces of one point are left to the loop over the dots below, which gives them a tooltip as
    // well.
    if (piece.size() < 2) continue;
    Polyline pixels;
    for (const PlanePoint& v : piece) pixels.push_back(panel.pixels(v));
    if (!path_data.empty()) path_data += ' ';
    path_data += polyline_path(pixels);
  }
  if (!path_data.empty()) {
    out += "<path" + attribute("class", "series " + std::string(line_class)) + attribute("d", path_data) +
           "/>\n";
  }
  bool cut_off = false;
  const std::size_t stride = stride_for(present);
  std::size_t ordinal = 0;
  for (std::size_t i = 0; i < series.values.size(); ++i) {
    const auto& v = series.values[i];
    if (!v) continue;
    // Advances for values outside the panel too, so the ordinal matches the count from which the
    // stride was made.
    const bool at_stride = drawn_at_stride(ordinal++, present, stride);
    const bool inside = v->x >= low.x && v->x <= high.x && v->y >= low.y && v->y <= high.y;
    if (!inside) {
      // Reported to the caller instead of being noted here, as several lines may share one note.
      cut_off = true;
      continue;
    }
    // A lone value has no line: it always gets its dot.
    const bool lone =
        (i == 0 || !series.values[i - 1]) && (i + 1 == series.values.size() || !series.values[i + 1]);
    // An exact comparison is meant: a value merely close to the reference is visible beside it and
    // needs no dot.
    const bool on_reference = always_dot_at && v->y == *always_dot_at;
    // Lone and reference values pass whatever the stride says; the others need both the dots
    // switched on and their turn in the stride.
    if (!lone && !on_reference && (!dots || !at_stride)) continue;
    out += "<circle" + attribute("class", dot_class) +
           attribute("data-point", std::to_string(series.sources[i]->point_index)) +
           point_attributes("cx", "cy", panel.pixels(*v)) + attribute("r", lone ? "3" : dot_radius) + ">" +
           title_element(series.tooltips[i]) + "</circle>\n";
  }
  return cut_off;
}

// The result is in the unit of the page, not in MHz, so values must go through scale.shown before
// they meet this axis. Without a finite frequency it falls back to 0 to 1000, so that the empty
// panels still have an axis.
Axis frequency_axis(const std::vector<FrequencyPoint>& points, const FrequencyScale& scale) {
  double lo = 0;
  double hi = 0;
  bool any = false;
  for (const FrequencyPoint& p : points) {
    if (!std::isfinite(p.freq_mhz)) continue;
    const double f = scale.shown(p.freq_mhz);
    lo = any ? std::min(lo, f) : f;
    hi = any ? std::max(hi, f) : f;
    any = true;
  }
  if (!any) return round_axis(0, 1000, 5);
  return round_axis(lo, hi, 5);
}

// The K panel also draws mu and |Delta| where the points have them: all three
// are read against 1.
struct StabilityLine {
  // Describes one line by the field it reads, in the way MarkerKind does for the markers.
  std::optional<double> FrequencyPoint::*value;
  std::string name;
  std::string_view line_class, dot_class;
};

void draw_k_panel(std::string& out, const std::vector<FrequencyPoint>& points, const Axis& frequencies,
                  const FrequencyScale& scale) {
  Panel panel;
  panel.top = kPanelTops[0];
  panel.x = frequencies;
  const std::array<StabilityLine, 3> kinds{{
      {&FrequencyPoint::k, "K", "k-line", "k-dot"},
      {&FrequencyPoint::mu, "\xCE\xBC", "mu-line", "mu-dot"},
      {&FrequencyPoint::delta_mag, "|\xCE\x94|", "delta-line", "delta-dot"},
  }};
  std::array<PanelSeries, 3> series;
  std::array<bool, 3> present{};
  // Both bounds start at 1, so the reference line is in range even when all values lie on one side
  // of it.
  double lo = 1;
  double hi = 1;
  for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
    for (const FrequencyPoint& p : points) {
      const std::optional<double> v = finite_or_absent(p.*kinds[kind].value);
      if (v) {
        present[kind] = true;
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
      }
      // Absent values are stored as well, to keep the three vectors in step and to break the line.
      series[kind].values.push_back(v ? std::optional<PlanePoint>(PlanePoint{scale.shown(p.freq_mhz), *v})
                                      : std::nullopt);
      series[kind].sources.push_back(&p);
      series[kind].tooltips.push_back(scale.text(p.freq_mhz) + ": " + kinds[kind].name + " = " +
                                      (v ? significant(*v, 4) : "none") + "\npoint " +
                                      std::to_string(p.point_index));
    }
  }
  // Limits the range the axis is built from, so one extreme value does not flatten the rest.
  lo = std::max(lo, kLowestK);
  hi = std::min(hi, kHighestK);
  // Room on both sides, so that K = 1 is never on the frame.
  const double pad = 0.08 * std::max(hi - lo, 0.5);
  // The floor of 0.5 in the padding keeps the range from collapsing: if every value is 1, the pad
  // is 0.04 and the axis runs from 0.96 to 1.04 in steps of 0.02.
  panel.y = round_axis(lo - pad, hi + pad, 4);
  // With K alone the heading and labels name it; once another line is present they have to cover
  // all of them.
  const bool more_than_k = present[1] || present[2];
  draw_panel_axes(out, panel, "rfstage-k-panel",
                  more_than_k ? "Stability: K, \xCE\xBC, |\xCE\x94| (shaded: < 1, potentially unstable)"
                              : "Stability factor K (shaded: K < 1, potentially unstable)",
                  more_than_k ? "K, \xCE\xBC, |\xCE\x94|" : "K", true, scale);
  // The region below 1, where the stage can oscillate (K or mu < 1).
  const double one = panel.py(1);
  if (panel.y.lo < 1) {
    // From the line at 1 down to the bottom of the frame, beneath everything drawn later.
    out += "<rect class=\"unstable\"" + point_attributes("x", "y", {panel.left, one}) +
           attribute("width", coordinate(panel.width)) +
           attribute("height", coordinate(panel.bottom() - one)) + "/>\n";
  }
  draw_unreliable_bands(out, panel, points, scale);
  bool cut_off = false;
  std::string dots;
  // Counts down so that K, the first kind, is painted last and lies on top. The test decrements
  // afterwards, which stops at 0 without an unsigned index wrapping around.
  for (std::size_t kind = kinds.size(); kind-- > 0;) {
    if (!present[kind]) continue;
    // Lines first, then the line at 1 on top of them but thinner, so that
    // values of exactly 1 show on both sides of it; the dots last.
    std::string drawn;
    // The call stands on the left of || on purpose: on the right, once one line had been cut off,
    // the following ones would not be drawn.
    cut_off = draw_panel_series(drawn, panel, series[kind], kinds[kind].line_class, kinds[kind].dot_class,
                                points.size() <= kMostKDots, 1.0) ||
              cut_off;
    // draw_panel_series writes its path before its circles, so the first circle splits line from
    // dots. If there is none, find returns npos and substr takes the whole text as the line.
    const std::size_t dots_from = drawn.find("<circle");
    out += drawn.substr(0, dots_from);
    if (dots_from != std::string::npos) dots += drawn.substr(dots_from);
  }
  line(out, {panel.left, one}, {panel.left + panel.width, one}, "k-one");
  // The dots of all lines together, above the reference line, where a value of exactly 1 would
  // otherwise be hidden.
  out += dots;
  // Beside the frame, where the data never is.
  text(out, {panel.left + panel.width + 5, one + 4}, more_than_k ? "1" : "K = 1", "unstable-label");
  draw_panel_frame(out, panel);
  if (more_than_k) {
    // Which line is which, in the panel's top right corner.
    double x = panel.left + panel.width - 8;
    // Works from the right edge leftwards, so counting down leaves K as the leftmost entry. Kinds
    // without values take no space.
    for (std::size_t kind = kinds.size(); kind-- > 0;) {
      if (!present[kind]) continue;
      const PlanePoint at{x, panel.top + 14};
      text(out, at, kinds[kind].name, "legend-text halo", "end");
      // Steps over the name by its estimated width at font size 11 and a small gap: a single
      // character takes 6.6 + 4 = 10.6 pixels. The line sample of 18 pixels follows, then 30
      // pixels to the next entry.
      x -= 0.6 * 11 * static_cast<double>(code_points(kinds[kind].name)) + 4;
      out += "<path" + attribute("class", "series " + std::string(kinds[kind].line_class)) +
             attribute("d", "M" + coordinate(x - 18) + "," + coordinate(at.y - 4) + " H" + coordinate(x)) +
             "/>\n";
      x -= 30;
    }
  }
  // Shown when K is missing even if another line is drawn, as the panel is mainly about K.
  if (!present[0]) centred_note(out, panel, points.empty() ? "No points" : "No frequency has a value of K");
  if (cut_off) {
    text(out, {panel.left + 6, panel.top + 14},
         "Values outside " + tick_label(kLowestK, 0) + " to " + tick_label(kHighestK, 0) + " are cut off",
         "note");
  }
  out += "</g>\n";
}

// The ticks of a logarithmic axis from 10^first to 10^last: over at most two
// decades 1, 2 and 5 of each are labelled; over more, the powers of ten, with
// unlabelled lines at 2 to 9 of each decade while they stay apart.
void log_ticks(Panel& panel, double first, double last) {
  // first and last are whole decades. Over 0 to 1 the labels are 1, 2, 5 and 10, with thin lines
  // at 3, 4, 6, 7, 8 and 9.
  const double decades = last - first;
  // Beyond six decades every second power of ten is labelled, so that labels do not run into each
  // other in 165 pixels.
  const int step = decades > 6 ? 2 : 1;
  const int count = static_cast<int>(decades);
  for (int n = 0; n <= count; n += step) {
    const double e = first + n;
    panel.log_labels.push_back(e);
    // The top tick has no decade above it inside the axis; beyond four decades the lines in
    // between would be too close.
    if (n == count || decades > 4) continue;
    for (int m = 2; m <= 9; ++m) {
      // The position of m times ten to the e: 20 lies at 1 + 0.301.
      const double v = e + std::log10(static_cast<double>(m));
      if (decades <= 2 && (m == 2 || m == 5)) {
        panel.log_labels.push_back(v);
      } else {
        panel.log_minor.push_back(v);
      }
    }
  }
  std::sort(panel.log_labels.begin(), panel.log_labels.end());
}

// L or C2 of the oscillating frequencies. Values that span more than a
// decade (C2 grows without bound as the input angle nears 180 degrees; L
// falls steeply with frequency) are drawn on a logarithmic axis, so that a
// few large ones do not flatten the rest.
void draw_tuning_panel(std::string& out, const std::vector<FrequencyPoint>& points, const Axis& frequencies,
                       const FrequencyScale& scale, double top, std::string_view id, std::string_view heading,
                       std::string_view y_title, std::optional<double> FrequencyPoint::*value,
                       std::string_view name, std::string_view unit, std::string_view css) {
  // The axis turns logarithmic only above this span: values from 0.5 to 20 have a ratio of 40, or
  // 1.6 decades, and qualify; 2 to 20 is exactly one and stays linear.
  constexpr double kDecadesForLogAxis = 1;
  Panel panel;
  panel.top = top;
  panel.x = frequencies;
  std::vector<std::optional<double>> shown;
  // The lowest positive value is kept apart from lo, which may be 0 and has no logarithm.
  std::optional<double> lo, hi, lowest_positive;
  for (const FrequencyPoint& p : points) {
    // Values of frequencies that do not oscillate count as absent, even if the point has one.
    const std::optional<double> v = oscillates(p) ? finite_or_absent(p.*value) : std::nullopt;
    if (v) {
      lo = std::min(lo.value_or(*v), *v);
      hi = std::max(hi.value_or(*v), *v);
      if (*v > 0) lowest_positive = std::min(lowest_positive.value_or(*v), *v);
    }
    shown.push_back(v);
  }
  // The classic model's L is 0 where the inductor is below 1 nH: such values
  // have no place on a logarithmic axis and sit on its bottom edge instead.
  panel.log_y = lowest_positive && std::log10(*hi / *lowest_positive) > kDecadesForLogAxis;
  PanelSeries series;
  std::vector<std::size_t> at_zero;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const FrequencyPoint& p = points[i];
    const std::optional<double>& v = shown[i];
    std::optional<double> plotted = v;
    if (v && panel.log_y) {
      // On a logarithmic axis the line breaks at a value of 0 or below; its position is noted for
      // the dots on the bottom edge.
      plotted = *v > 0 ? std::optional<double>(std::log10(*v)) : std::nullopt;
      if (*v <= 0) at_zero.push_back(i);
    }
    series.values.push_back(plotted ? std::optional<PlanePoint>(PlanePoint{scale.shown(p.freq_mhz), *plotted})
                                    : std::nullopt);
    series.sources.push_back(&p);
    // The tooltip gets the value itself, not the logarithm that is plotted.
    series.tooltips.push_back(scale.text(p.freq_mhz) + ": " + std::string(name) + " = " +
                              (v ? significant(*v, 6) : "") + " " + std::string(unit) + "\n" +
                              tuning_summary(p) + "\npoint " + std::to_string(p.point_index));
  }
  if (panel.log_y) {
    // Rounded outwards to whole decades: 0.5 to 20 becomes -1 to 2, an axis from 0.1 to 100.
    const double first = std::floor(std::log10(*lowest_positive));
    const double last = std::ceil(std::log10(*hi));
    // Only the range matters on a logarithmic panel; its ticks come from log_ticks, not from the
    // axis's step.
    panel.y = Axis{first, last, last - first > 6 ? 2.0 : 1.0, 0};
    log_ticks(panel, first, last);
    // Half a decade below the lowest tick for the values of 0, so that they
    // are not read as the tick's value.
    if (!at_zero.empty()) panel.y.lo = first - 0.5;
  } else {
    // A linear axis includes 0, so heights can be compared as proportions. Without values, 0 to 1
    // is a placeholder whose ticks are not drawn.
    panel.y = lo ? round_axis(std::min(*lo, 0.0), std::max(*hi, 0.0), 4) : round_axis(0, 1, 4);
  }
  const std::string title = panel.log_y ? std::string(y_title) + ", log scale" : std::string(y_title);
  draw_panel_axes(out, panel, id, heading, title, lo.has_value(), scale);
  draw_unreliable_bands(out, panel, points, scale);
  if (lo) {
    draw_panel_series(out, panel, series, std::string(css) + "-line", std::string(css) + "-dot", true);
    // These dots get a stride of their own, since draw_panel_series sees them as absent and does
    // not count them.
    const std::size_t stride = stride_for(at_zero.size());
    for (std::size_t n = 0; n < at_zero.size(); ++n) {
      if (!drawn_at_stride(n, at_zero.size(), stride)) continue;
      const std::size_t i = at_zero[n];
      out += "<circle" + attribute("class", std::string(css) + "-dot at-zero") +
             attribute("data-point", std::to_string(points[i].point_index)) +
             point_attributes("cx", "cy", {panel.px(scale.shown(points[i].freq_mhz)), panel.bottom()}) +
             attribute("r", "2.6") + ">" + title_element(series.tooltips[i]) + "</circle>\n";
    }
    // Gives the full number of such frequencies, including those the stride leaves without a dot.
    if (!at_zero.empty()) {
      text(out, {panel.left + 6, panel.top + 14},
           std::string(name) + " = " + significant(*lo, 3) + " at " + std::to_string(at_zero.size()) +
               (at_zero.size() == 1 ? " frequency" : " frequencies") + ": hollow dots on the bottom edge",
           "note halo");
    }
  } else {
    // Separates an empty design from one whose frequencies were tried but do not oscillate.
    centred_note(out, panel, points.empty() ? "No points" : "No frequency oscillates in this design");
  }
  draw_panel_frame(out, panel);
  out += "</g>\n";
}

// --- legend and headings ---------------------------------------------------

void draw_legend(std::string& out, const SmithResult& smith, std::size_t oscillating, bool no_points,
                 bool unreliable) {
  const bool negative_resistance_shown = smith.outer > 1;
  out += "<g id=\"rfstage-legend\">\n";
  constexpr double kItemWidth = 150;
  constexpr double kSampleWidth = 26;
  // Rows are 20 pixels apart from y = 768, below the rim at 730; the columns start at 40, 190, 340
  // and 490.
  const auto at = [](int row, int column) {
    return PlanePoint{kMarginLeft + column * kItemWidth, 768 + row * 20.0};
  };
  const std::array<std::pair<std::string_view, std::string>, 4> lines{{
      {"device-s11", "transistor S11"},
      {"stage-s11", "stage S11" + std::string(kPrime)},
      {"device-s22", "transistor S22"},
      {"stage-s22", "stage S22" + std::string(kPrime)},
  }};
  // The samples use the chart's own classes, so a change of style shows in both places.
  for (int i = 0; i < 4; ++i) {
    const PlanePoint p = at(0, i);
    out += "<path" + attribute("class", "series " + std::string(lines[i].first)) +
           attribute("d", "M" + coordinate(p.x) + "," + coordinate(p.y - 4) + " H" +
                              coordinate(p.x + kSampleWidth)) +
           "/>\n";
    text(out, {p.x + kSampleWidth + 6, p.y}, lines[i].second, "legend-text");
  }
  for (int i = 0; i < 3; ++i) {
    const PlanePoint p = at(1, i);
    // Has no data-point attribute and no tooltip, unlike the markers in the chart, because it
    // belongs to no point.
    out += "<g" + attribute("class", "marker " + std::string(kMarkerKinds[i].css_class)) +
           attribute("transform", "translate(" + coordinate(p.x + 8) + " " + coordinate(p.y - 4) + ")") +
           "><path" + attribute("d", marker_shape(kMarkerKinds[i].css_class, 4)) + "/></g>\n";
    text(out, {p.x + 20, p.y}, kMarkerKinds[i].name, "legend-text");
  }
  // The fourth place in the markers' row. Grey stands for all lines here, since the open and the
  // filled dot mean the same on each.
  const PlanePoint ends = at(1, 3);
  circle(out, {ends.x + 4, ends.y - 4}, 3.2, "end-dot", " fill=\"#fff\" stroke=\"#555\"");
  circle(out, {ends.x + 14, ends.y - 4}, 3.2, "end-dot", " fill=\"#555\" stroke=\"#555\"");
  text(out, {ends.x + 24, ends.y}, "lowest / highest frequency", "legend-text");
  // The rows from here on are optional: the counter advances only when one is written, so an
  // absent one leaves no gap.
  int row = 2;
  if (negative_resistance_shown) {
    const PlanePoint p = at(row++, 0);
    out += "<rect class=\"negative-resistance\" stroke=\"#d9c4a8\"" +
           point_attributes("x", "y", {p.x, p.y - 10}) + " width=\"26\" height=\"12\"/>\n";
    text(
        out, {p.x + kSampleWidth + 6, p.y},
        "|" + std::string(kGamma) + "| > 1 (outside the bold unit circle): negative resistance, r < 0 dashed",
        "legend-text");
  }
  if (unreliable) {
    const PlanePoint p = at(row++, 0);
    out += "<rect class=\"unreliable\"" + point_attributes("x", "y", {p.x, p.y - 10}) +
           " width=\"26\" height=\"12\"/>\n";
    text(out, {p.x + kSampleWidth + 6, p.y},
         "frequencies where the classic model's first-order conversion is unreliable", "legend-text");
  }
  // The notes follow the last used row: with no optional row they begin at 768 + 40 - 3 = 805.
  double note_y = 768 + row * 20.0 - 3;
  if (oscillating == 0) {
    text(out, {kMarginLeft, note_y},
         no_points ? "No points to show"
                   : "No frequency oscillates: no GAMMA OF LOAD, GAMMA OF INPUT or S22 PRIME to show",
         "note");
    note_y += 15;
  }
  // A stride above 1 means that markers were left out, which the reader could not tell from the
  // chart.
  if (smith.marker_stride > 1) {
    text(out, {kMarginLeft, note_y},
         "Markers shown for one in " + std::to_string(smith.marker_stride) + " of the " +
             std::to_string(oscillating) + " oscillating frequencies",
         "note");
    note_y += 15;
  }
  // Both cases share one note and its limit, joined by a semicolon when both occur.
  if (smith.cut_off > 0 || smith.pinned > 0) {
    const std::string beyond = "beyond |" + std::string(kGamma) + "| = " + significant(smith.outer, 3);
    std::string note;
    if (smith.cut_off > 0) {
      note = std::to_string(smith.cut_off) + (smith.cut_off == 1 ? " value" : " values") + " of the lines " +
             beyond + " cut off";
    }
    if (smith.pinned > 0) {
      note += note.empty() ? "" : "; ";
      note += std::to_string(smith.pinned) + (smith.pinned == 1 ? " marker " : " markers ") + beyond +
              " drawn hollow on the rim";
    }
    text(out, {kMarginLeft, note_y}, note, "note");
  }
  out += "</g>\n";
}

// Long names are shortened in the middle, where a path is least telling.
std::string shortened(std::string_view s, std::size_t most) {
  // The limit counts characters, so a text with many accented letters is not cut early. Text
  // within it comes back unchanged.
  if (code_points(s) <= most) return std::string(s);
  // Steps back from a continuation byte to the first byte of its character; a cut in between would
  // leave invalid UTF-8.
  const auto boundary = [&s](std::size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0u) == 0x80u) --at;
    return at;
  };
  // Half the limit is kept at each end, counted in bytes: for a limit of 90 that is 45 at the
  // front and 45 at the back. The text is longer than the limit here, so the two parts cannot
  // overlap.
  const std::size_t keep = most / 2;
  const std::size_t head = boundary(keep);
  const std::size_t tail = boundary(s.size() - keep);
  return std::string(s.substr(0, head)) + "\xE2\x80\xA6" + std::string(s.substr(tail));
}

std::string summary(const std::vector<FrequencyPoint>& points, const FrequencyScale& scale) {
  if (points.empty()) return "No frequencies";
  // Indexed by the numeric value of the outcome, so a fifth outcome needs a larger array as well
  // as an entry in the loop below.
  std::array<std::size_t, 4> outcomes{};  // by outcome::Outcome, in its order
  for (const FrequencyPoint& p : points) ++outcomes[static_cast<std::size_t>(p.outcome)];
  std::string s = std::to_string(points.size()) + (points.size() == 1 ? " frequency" : " frequencies");
  if (points.size() == 1) {
    s += " at " + scale.text(points.front().freq_mhz);
  } else {
    // Takes the first and last points as the lowest and highest frequency, without searching for
    // them.
    s += " from " + scale.number(points.front().freq_mhz) + " to " + scale.text(points.back().freq_mhz);
  }
  for (const outcome::Outcome o : {outcome::Outcome::oscillates, outcome::Outcome::no_inductor,
                                   outcome::Outcome::cannot_resonate, outcome::Outcome::error}) {
    const std::size_t count = outcomes[static_cast<std::size_t>(o)];
    if (count == 0) continue;
    // A copy, because the underscores are replaced in it for reading.
    std::string name(outcome::name(o));
    std::replace(name.begin(), name.end(), '_', ' ');
    s += " \xC2\xB7 " + name + ": " + std::to_string(count);
  }
  return s;
}

}  // namespace

// Produces the bare element, which html_report places inside its page; svg wraps the same text as
// a file of its own.
std::string svg_element(const ChartData& data) {
  std::string out;
  // A rough size for each point's markers, dots and tooltips; it only saves reallocations.
  out.reserve(4096 + data.points.size() * 900);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"rfstage-chart\" width=\"" +
         coordinate(kPageWidth) + "\" height=\"" + coordinate(kPageHeight) + "\" viewBox=\"0 0 " +
         coordinate(kPageWidth) + " " + coordinate(kPageHeight) + "\">\n";
  // Written in full here, as a tooltip has room for the text that the visible headings may have to
  // shorten.
  out += title_element(data.title + (data.subtitle.empty() ? "" : " \xE2\x80\x94 " + data.subtitle)) + "\n";
  out += "<style>";
  out += kStyle;
  out += "</style>\n";
  // Painted first: an SVG has no background, and the text would be hard to read on a dark page.
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
  // Chosen once for all parts, so that tooltips, labels and axes agree on the unit.
  const FrequencyScale scale = frequency_scale(data.points);
  text(out, {kMarginLeft, 34}, shortened(data.title, 90), "title");
  text(out, {kMarginLeft, 56}, shortened(data.subtitle, 150), "subtitle");
  text(out, {kMarginLeft, 76}, summary(data.points, scale), "summary");

  const SmithResult smith = draw_smith_chart(out, data, scale);
  // One axis for the three panels, so a frequency lies at the same height of the page's right side
  // in none but at the same x in all of them.
  const Axis frequencies = frequency_axis(data.points, scale);
  draw_k_panel(out, data.points, frequencies, scale);
  draw_tuning_panel(out, data.points, frequencies, scale, kPanelTops[1], "rfstage-l-panel",
                    "Inductor L where it oscillates", "L (nH)", &FrequencyPoint::l_nh, "L", "nH", "l");
  draw_tuning_panel(out, data.points, frequencies, scale, kPanelTops[2], "rfstage-c2-panel",
                    "Capacitor C2 where it oscillates", "C2 (pF)", &FrequencyPoint::c2_pf, "C2", "pF", "c2");
  // Counts every oscillating frequency, not the markers drawn, because the legend's note names the
  // full number.
  const std::size_t oscillating =
      static_cast<std::size_t>(std::count_if(data.points.begin(), data.points.end(), oscillates));
  const bool unreliable = std::any_of(data.points.begin(), data.points.end(),
                                      [](const FrequencyPoint& p) { return p.first_order_unreliable; });
  // Comes after the Smith chart because it needs the counts returned from there.
  draw_legend(out, smith, oscillating, data.points.empty(), unreliable);
  out += "</svg>\n";
  return out;
}

// The XML declaration belongs at the very start of a standalone file and must not appear inside an
// HTML page, which is why it is added here and not in svg_element.
std::string svg(const ChartData& data) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg_element(data);
}

}  // namespace chart
