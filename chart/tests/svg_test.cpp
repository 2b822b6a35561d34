// The chart read back with libxml2: it is well-formed XML, and chosen values
// land where they must on the Smith chart and on the frequency axes.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart.hpp"
#include "chart/tests/sample_designs.hpp"

namespace {

// Parses the text once and answers XPath queries on it. The node pointers it hands out point into
// the tree it owns, so they must not outlive it; the tests keep it as a local and check ok()
// before they look anything up.
class SvgDocument {
 public:
  // Network access is off and the parser prints nothing: a failed parse leaves doc_ null, and the
  // reason is kept for the test's own message.
  explicit SvgDocument(const std::string& text)
      : doc_(xmlReadMemory(text.data(), static_cast<int>(text.size()), "chart.svg", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
             xmlFreeDoc) {
    if (!doc_) {
      const xmlError* error = xmlGetLastError();
      error_ =
          error && error->message ? "line " + std::to_string(error->line) + ": " + error->message : "unknown";
    }
  }

  bool ok() const { return doc_ != nullptr; }
  const std::string& error() const { return error_; }

  // The nodes an XPath expression selects; the SVG namespace is "s".
  std::vector<xmlNodePtr> select(const std::string& xpath) const {
    std::vector<xmlNodePtr> nodes;
    if (!doc_) return nodes;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc_.get()),
                                                                             xmlXPathFreeContext);
    // XPath 1.0 has no default namespace: a plain svg would match only elements outside any
    // namespace, so expressions have to write s:svg.
    xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("s"),
                       reinterpret_cast<const xmlChar*>("http://www.w3.org/2000/svg"));
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context.get()),
        xmlXPathFreeObject);
    if (!result || !result->nodesetval) return nodes;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
    return nodes;
  }

  // Reports a count other than one but goes on, as the ASSERT macros cannot be used in a function
  // that returns a value. With no match it returns null, which attribute() and content() turn into
  // empty text; with several, the first.
  xmlNodePtr only(const std::string& xpath) const {
    const std::vector<xmlNodePtr> nodes = select(xpath);
    EXPECT_EQ(nodes.size(), 1u) << xpath;
    return nodes.empty() ? nullptr : nodes.front();
  }

 private:
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
  std::string error_;
};

// A missing attribute and an empty one both give empty text. xmlGetProp returns a copy that the
// caller must release with xmlFree.
std::string attribute(xmlNodePtr node, const char* name) {
  if (!node) return {};
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// std::stod throws on empty text, so a missing node or attribute ends the test at once instead of
// yielding a number to compare.
double number(xmlNodePtr node, const char* name) { return std::stod(attribute(node, name)); }

std::string content(xmlNodePtr node) {
  if (!node) return {};
  xmlChar* value = xmlNodeGetContent(node);
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

struct Pixel {
  double x, y;
};

Pixel translation(xmlNodePtr node) {
  // If the transform cannot be read, NAN makes later EXPECT_NEAR checks fail too, where a zero
  // might pass as a real place.
  double x = NAN;
  double y = NAN;
  const std::string transform = attribute(node, "transform");
  EXPECT_EQ(std::sscanf(transform.c_str(), "translate(%lf %lf)", &x, &y), 2) << transform;
  return {x, y};
}

// Coordinates are written with two decimals.
constexpr double kCoordinateTolerance = 0.006;

chart::Reflection gamma(double re, double im) { return {re, im}; }

// Three oscillating frequencies with chosen reflections and tuning values.
chart::ChartData known_design() {
  chart::ChartData data;
  data.title = "known.s2p";
  data.subtitle = "RE = 10 ohm";
  const double frequencies[] = {100, 550, 1000};
  const double inductors[] = {200, 120, 50};
  const double capacitors[] = {5, 3, 1};
  const double k[] = {0.5, 0.8, 1.2};
  for (int i = 0; i < 3; ++i) {
    chart::FrequencyPoint p;
    p.point_index = 7 + i;
    p.freq_mhz = frequencies[i];
    p.device_s11 = gamma(0.6, -0.3 * i);
    p.device_s22 = gamma(0.8, -0.1 * i);
    p.stage_s11 = gamma(-0.9, 0.2 * i);
    p.stage_s22 = gamma(0.7, -0.2 * i);
    p.k = k[i];
    p.outcome = outcome::Outcome::oscillates;
    p.l_nh = inductors[i];
    p.c2_pf = capacitors[i];
    p.gamma_load = gamma(0.3 * i, -0.1 * i);
    p.gamma_input = gamma(0.5, 0.5);
    p.s22_prime = gamma(-1.2, 0.3);  // the largest |Gamma|, 1.237: the rim is at 1.5
    data.points.push_back(p);
  }
  return data;
}

TEST(SvgChart, EverySampleIsWellFormedXmlWithLinkedMarkers) {
  for (const auto& [name, data] : chart_samples::sample_charts()) {
    SCOPED_TRACE(name);
    const SvgDocument doc(chart::svg(data));
    ASSERT_TRUE(doc.ok()) << doc.error();
    const xmlNodePtr root = doc.only("/s:svg");
    EXPECT_EQ(attribute(root, "viewBox"), "0 0 1200 850");
    // Every element that links to a point says which, with a tooltip.
    for (const xmlNodePtr node : doc.select("//*[@data-point]")) {
      const std::string index = attribute(node, "data-point");
      EXPECT_TRUE(!index.empty() && index.find_first_not_of("0123456789") == std::string::npos) << index;
      ASSERT_NE(node->children, nullptr);
      EXPECT_STREQ(reinterpret_cast<const char*>(node->children->name), "title");
    }
    std::size_t expected_markers = 0;
    for (const chart::FrequencyPoint& p : data.points) {
      if (p.outcome != outcome::Outcome::oscillates) continue;
      for (const auto* g : {&p.gamma_load, &p.gamma_input, &p.s22_prime}) {
        if (*g && std::isfinite(g->value().re) && std::isfinite(g->value().im)) ++expected_markers;
      }
    }
    EXPECT_EQ(doc.select("//s:g[@id='rfstage-markers']/s:g[contains(@class,'marker')]").size(),
              expected_markers);
  }
}

// Takes the unit circle's centre and radius from the drawing and derives the expected places from
// them, so the test does not depend on where the chart sits on the page.
TEST(SvgChart, SmithChartPlacesReflectionsByTheUnitCircle) {
  const SvgDocument doc(chart::svg(known_design()));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(attribute(doc.only("//s:g[@id='rfstage-smith-chart']"), "data-outer-gamma"), "1.5");
  const xmlNodePtr unit = doc.only("//s:circle[@id='rfstage-unit-circle']");
  const xmlNodePtr rim = doc.only("//s:circle[@class='rim']");
  const double cx = number(unit, "cx");
  const double cy = number(unit, "cy");
  const double r = number(unit, "r");
  EXPECT_EQ(number(rim, "cx"), cx);
  EXPECT_EQ(number(rim, "cy"), cy);
  // Both radii are rounded to two decimals, so 1.5 * 0.005 + 0.005 = 0.0125 can be lost: more than
  // one tolerance of 0.006, less than three.
  EXPECT_NEAR(number(rim, "r"), 1.5 * r, 3 * kCoordinateTolerance);

  const auto marker_at = [&doc](const char* kind, int point) {
    return translation(doc.only("//s:g[contains(@class,'" + std::string(kind) + "') and @data-point='" +
                                std::to_string(point) + "']"));
  };
  struct Expected {
    const char* kind;
    int point;
    double re, im;
  };
  // These repeat what known_design computes with i = point - 7 and must change with it: the load
  // of point 9 is 0.3 * 2 and -0.1 * 2.
  const Expected expected[] = {
      {"m-load", 7, 0, 0},            // Gamma = 0 at the centre
      {"m-load", 9, 0.6, -0.2},       // below the real axis: negative imaginary part
      {"m-input", 8, 0.5, 0.5},       // inside, upper right
      {"m-s22-prime", 7, -1.2, 0.3},  // outside the unit circle, left
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.kind) + " of point " + std::to_string(e.point));
    const Pixel at = marker_at(e.kind, e.point);
    EXPECT_NEAR(at.x, cx + e.re * r, kCoordinateTolerance);
    // Minus, because y grows downwards in SVG while positive imaginary parts are drawn upwards.
    EXPECT_NEAR(at.y, cy - e.im * r, kCoordinateTolerance);
  }
  // The tooltip names the marker, its frequency and its value as magnitude and angle.
  const std::string tooltip =
      content(doc.only("//s:g[contains(@class,'m-input') and @data-point='8']/s:title"));
  // Point 8 has Gamma = 0.5 + 0.5i, so magnitude sqrt(0.5) = 0.7071 at 45 degrees. The escapes
  // below are the UTF-8 bytes of the angle and degree signs.
  EXPECT_NE(tooltip.find("GAMMA OF INPUT at 550 MHz"), std::string::npos) << tooltip;
  EXPECT_NE(tooltip.find("0.7071 \xE2\x88\xA0 45\xC2\xB0"), std::string::npos) << tooltip;
  EXPECT_NE(tooltip.find("L = 120 nH, C2 = 3 pF, K = 0.8"), std::string::npos) << tooltip;
}

// Tick labels sit centred below their tick (x) or 4 px below the middle of
// their tick (y, so that the text is centred on it).
constexpr double kYLabelBelowTick = 4;

TEST(SvgChart, FrequencyAndValueTicksMatchTheDots) {
  const SvgDocument doc(chart::svg(known_design()));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const std::string l_panel = "//s:g[@id='rfstage-l-panel']";
  // The label must equal the whole text, so 100 does not also find 1000. A label the chart leaves
  // out makes number() throw.
  const auto x_tick = [&](const std::string& panel, const std::string& label) {
    return number(doc.only(panel + "//s:text[contains(@class,'x-tick') and text()='" + label + "']"), "x");
  };
  const auto y_tick = [&](const std::string& panel, const std::string& label) {
    return number(doc.only(panel + "//s:text[contains(@class,'y-tick') and text()='" + label + "']"), "y") -
           kYLabelBelowTick;
  };
  const auto dot = [&](const std::string& panel, const char* css, int point) {
    return doc.only(panel + "//s:circle[@class='" + css + "' and @data-point='" + std::to_string(point) +
                    "']");
  };
  // The axis runs 0 to 1000 MHz: 1000 MHz on its tick, 100 MHz a tenth along.
  const xmlNodePtr frame = doc.only(l_panel + "/s:rect[@class='frame']");
  // Also used for the C2 panel below, which therefore has to share the L panel's left edge and
  // width.
  const double left = number(frame, "x");
  const double width = number(frame, "width");
  EXPECT_NEAR(x_tick(l_panel, "0"), left, kCoordinateTolerance);
  EXPECT_NEAR(number(dot(l_panel, "l-dot", 9), "cx"), x_tick(l_panel, "1000"), kCoordinateTolerance);
  EXPECT_NEAR(number(dot(l_panel, "l-dot", 7), "cx"), left + 0.1 * width, kCoordinateTolerance);
  EXPECT_NEAR(number(dot(l_panel, "l-dot", 7), "cy"), y_tick(l_panel, "200"), kCoordinateTolerance);
  EXPECT_NEAR(number(dot(l_panel, "l-dot", 9), "cy"), y_tick(l_panel, "50"), kCoordinateTolerance);

  const std::string c2_panel = "//s:g[@id='rfstage-c2-panel']";
  EXPECT_NEAR(number(dot(c2_panel, "c2-dot", 8), "cy"), y_tick(c2_panel, "3"), kCoordinateTolerance);
  EXPECT_NEAR(number(dot(c2_panel, "c2-dot", 8), "cx"), left + 0.55 * width, kCoordinateTolerance);

  // K = 1 and the shaded region below it.
  const std::string k_panel = "//s:g[@id='rfstage-k-panel']";
  const xmlNodePtr one = doc.only(k_panel + "/s:line[@class='k-one']");
  EXPECT_NEAR(number(one, "y1"), y_tick(k_panel, "1.0"), kCoordinateTolerance);
  EXPECT_NEAR(number(dot(k_panel, "k-dot", 8), "cy"), y_tick(k_panel, "0.8"), kCoordinateTolerance);
  const xmlNodePtr unstable = doc.only(k_panel + "/s:rect[@class='unstable']");
  const xmlNodePtr k_frame = doc.only(k_panel + "/s:rect[@class='frame']");
  // A rect's y is its top edge: the shading starts at the K = 1 line and ends at the frame's lower
  // edge. The second check adds rounded numbers, hence the doubled tolerance.
  EXPECT_NEAR(number(unstable, "y"), number(one, "y1"), kCoordinateTolerance);
  EXPECT_NEAR(number(unstable, "y") + number(unstable, "height"),
              number(k_frame, "y") + number(k_frame, "height"), 2 * kCoordinateTolerance);
}

// C2 from 3 to 3000 pF spans three decades: the panel counts decades, and
// a value lies at its logarithm between the ticks of the powers of ten.
TEST(SvgChart, WideTuningValuesUseALogarithmicAxis) {
  chart::ChartData data = known_design();
  for (chart::FrequencyPoint& p : data.points)
    if (p.point_index == 9) p.c2_pf = 3000.0;
  const SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const std::string c2_panel = "//s:g[@id='rfstage-c2-panel']";
  const auto y_tick = [&](const std::string& label) {
    return number(doc.only(c2_panel + "//s:text[contains(@class,'y-tick') and text()='" + label + "']"),
                  "y") -
           kYLabelBelowTick;
  };
  const auto dot_y = [&](int point) {
    return number(
        doc.only(c2_panel + "//s:circle[@class='c2-dot' and @data-point='" + std::to_string(point) + "']"),
        "cy");
  };
  // Negative, as larger values sit higher and y grows downwards. Adding a share of it therefore
  // moves up: 3 lies log10(3) = 0.477 of a decade above the tick of 1, and 3000 as far above that
  // of 1000.
  const double decade = y_tick("10") - y_tick("1");
  EXPECT_NEAR(y_tick("1000") - y_tick("100"), decade, kCoordinateTolerance);
  EXPECT_NEAR(dot_y(8), y_tick("1") + std::log10(3.0) * decade, kCoordinateTolerance);
  EXPECT_NEAR(dot_y(9), y_tick("1000") + std::log10(3.0) * decade, kCoordinateTolerance);
  EXPECT_EQ(doc.select(c2_panel + "//s:text[contains(text(),'log scale')]").size(), 1u);
  // The L panel of the same design stays linear.
  EXPECT_EQ(doc.select("//s:g[@id='rfstage-l-panel']//s:text[contains(text(),'log scale')]").size(), 0u);
}

TEST(SvgChart, TextIsEscapedAndMadeValid) {
  chart::ChartData data = known_design();
  data.title = "<b>&\"x\"</svg>";
  // 0xFF cannot occur in UTF-8 and 0x01 is not allowed in XML 1.0; each must come back as U+FFFD,
  // the bytes EF BF BD expected below. The = and the space also end the hex escapes, which would
  // take in any hex digit that followed.
  data.subtitle = "RE \xFF= 10\x01 ohm";
  const SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(content(doc.only("//s:text[@class='title']")), "<b>&\"x\"</svg>");
  EXPECT_EQ(content(doc.only("//s:text[@class='subtitle']")), "RE \xEF\xBF\xBD= 10\xEF\xBF\xBD ohm");
}

TEST(SvgChart, SaysSoWhenNothingOscillates) {
  chart_samples::DesignShape stable;
  stable.oscillates = false;
  const SvgDocument doc(chart::svg(chart_samples::design_chart(stable)));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc.select("//s:text[text()='No frequency oscillates in this design']").size(), 2u);
  EXPECT_EQ(doc.select("//s:g[contains(@class,'marker') and @data-point]").size(), 0u);
  EXPECT_EQ(
      doc.select("//s:g[@id='rfstage-legend']/s:text[starts-with(text(),'No frequency oscillates')]").size(),
      1u);
}

// Every coordinate pair of a path.
std::vector<Pixel> path_points(const std::string& d) {
  // Path data here is commands followed by "X,Y" pairs.
  std::vector<Pixel> points;
  // Command letters are skipped, not interpreted, so the pairs are taken as absolute positions:
  // M1,2 L3,4 gives (1, 2) and (3, 4).
  const char* at = d.c_str();
  while (*at != '\0') {
    if (std::isalpha(static_cast<unsigned char>(*at)) || *at == ' ') {
      ++at;
      continue;
    }
    char* end = nullptr;
    const double x = std::strtod(at, &end);
    EXPECT_EQ(*end, ',') << d;
    // Stops after the reported failure: end may be at the terminating zero, and reading from end +
    // 1 would go past the text.
    if (*end != ',') break;
    const double y = std::strtod(end + 1, &end);
    points.push_back({x, y});
    at = end;
  }
  return points;
}

TEST(SvgChart, ReflectionsBeyondTheRimAreCutOrPinned) {
  chart::ChartData data = chart_samples::design_chart({});
  data.points[20].stage_s22 = gamma(-25, 18);
  data.points[21].s22_prime = gamma(3e30, -1e30);
  ASSERT_EQ(data.points[21].outcome, outcome::Outcome::oscillates);
  const SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(attribute(doc.only("//s:g[@id='rfstage-smith-chart']"), "data-outer-gamma"), "4");
  const xmlNodePtr rim = doc.only("//s:circle[@class='rim']");
  const double cx = number(rim, "cx");
  const double cy = number(rim, "cy");
  const double r = number(rim, "r");
  const std::vector<xmlNodePtr> lines =
      doc.select("//s:g[@id='rfstage-smith-chart']/s:path[contains(@class,'series')]");
  ASSERT_EQ(lines.size(), 4u);
  for (const xmlNodePtr line : lines) {
    const std::vector<Pixel> points = path_points(attribute(line, "d"));
    EXPECT_GT(points.size(), 10u) << attribute(line, "class");
    for (const Pixel& p : points) {
      EXPECT_LE(std::hypot(p.x - cx, p.y - cy), r + kCoordinateTolerance) << attribute(line, "class");
    }
  }
  // The far S22 PRIME stays in sight on the rim, in its direction.
  const xmlNodePtr pinned = doc.only("//s:g[contains(@class,'off-chart')]");
  EXPECT_EQ(attribute(pinned, "data-point"), "21");
  const Pixel at = translation(pinned);
  EXPECT_LT(std::hypot(at.x - cx, at.y - cy), r);
  EXPECT_GT(std::hypot(at.x - cx, at.y - cy), r - 8);
  EXPECT_NEAR(std::atan2(cy - at.y, at.x - cx), std::atan2(-1.0, 3.0), 1e-4);
  EXPECT_EQ(doc.select("//s:text[@class='note' and contains(text(),'drawn hollow on the rim')]").size(), 1u);
}

TEST(SvgChart, DenseSweepStaysLightAndSinglePointShows) {
  chart_samples::DesignShape sweep;
  sweep.frequencies = 400;
  sweep.lowest_mhz = 10;
  sweep.highest_mhz = 3000;
  const std::string dense = chart::svg(chart_samples::design_chart(sweep));
  const SvgDocument doc(dense);
  ASSERT_TRUE(doc.ok()) << doc.error();
  // At most two frequency labels per line and per kind of marker, whatever
  // the number of points.
  EXPECT_LE(doc.select("//s:text[contains(@class,'freq-label')]").size(), 14u);
  EXPECT_EQ(doc.select("//s:circle[@class='k-dot']").size(), 0u);
  EXPECT_LT(dense.size(), 600000u);

  // Thousands of oscillating frequencies: at most 500 markers of each kind
  // and 500 dots in a panel, the first and the last among them.
  sweep.frequencies = 3000;
  const chart::ChartData many = chart_samples::design_chart(sweep);
  const SvgDocument thinned(chart::svg(many));
  ASSERT_TRUE(thinned.ok()) << thinned.error();
  int first = -1;
  int last = -1;
  for (const chart::FrequencyPoint& p : many.points) {
    if (p.outcome != outcome::Outcome::oscillates) continue;
    if (first < 0) first = p.point_index;
    last = p.point_index;
  }
  const std::vector<xmlNodePtr> loads = thinned.select("//s:g[contains(@class,'m-load')][@data-point]");
  EXPECT_LE(loads.size(), 500u);
  EXPECT_GE(loads.size(), 400u);
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(attribute(loads.front(), "data-point"), std::to_string(first));
  EXPECT_EQ(attribute(loads.back(), "data-point"), std::to_string(last));
  EXPECT_LE(thinned.select("//s:circle[@class='l-dot']").size(), 500u);
  EXPECT_EQ(
      thinned.select("//s:text[@class='note' and starts-with(text(),'Markers shown for one in')]").size(),
      1u);

  chart_samples::DesignShape single;
  single.frequencies = 1;
  single.lowest_mhz = single.highest_mhz = 433.92;
  const SvgDocument one(chart::svg(chart_samples::design_chart(single)));
  ASSERT_TRUE(one.ok()) << one.error();
  // Each line is a single dot, its frequency labelled once.
  EXPECT_EQ(one.select("//s:text[contains(@class,'freq-label') and contains(text(),', 433.92 MHz')]").size(),
            4u);
  EXPECT_EQ(one.select("//s:circle[@class='l-dot']").size(), 1u);
  EXPECT_EQ(one.select("//s:circle[@class='k-dot']").size(), 1u);
  EXPECT_EQ(one.select("//s:g[contains(@class,'marker') and @data-point='0']").size(), 3u);
}

// The lines all start near the open circuit at the lowest frequency: one
// label names it for all of them, in the text colour.
TEST(SvgChart, EndsAtOneSpotShareOneLabel) {
  chart::ChartData data = known_design();
  chart::FrequencyPoint& first = data.points.front();
  first.device_s11 = gamma(0.99, -0.02);
  first.device_s22 = gamma(0.99, 0.0);
  first.stage_s11 = gamma(1.0, -0.01);
  first.stage_s22 = gamma(1.01, 0.0);
  const SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const xmlNodePtr unit = doc.only("//s:circle[@id='rfstage-unit-circle']");
  const double open_x = number(unit, "cx") + number(unit, "r");
  const double open_y = number(unit, "cy");
  std::vector<xmlNodePtr> near_open_circuit;
  for (const xmlNodePtr label : doc.select("//s:text[contains(@class,'freq-label') and text()='100 MHz']")) {
    if (std::hypot(number(label, "x") - open_x, number(label, "y") - open_y) < 40)
      near_open_circuit.push_back(label);
  }
  ASSERT_EQ(near_open_circuit.size(), 1u);
  EXPECT_EQ(attribute(near_open_circuit.front()->parent, "style"), "fill: #222");
}

// Whether the segment from a to b passes through the box, by sampling it
// finely (a reference that shares nothing with the chart's clipping).
bool passes_through(Pixel a, Pixel b, double left, double top, double right, double bottom) {
  constexpr int kSamples = 200;
  for (int i = 0; i <= kSamples; ++i) {
    const double t = static_cast<double>(i) / kSamples;
    const double x = a.x + t * (b.x - a.x);
    const double y = a.y + t * (b.y - a.y);
    if (x > left && x < right && y > top && y < bottom) return true;
  }
  return false;
}

// No label of the Smith chart (grid values, frequencies) lies under a
// marker or is crossed by a line across frequency.
TEST(SvgChart, LabelsAreClearOfMarkersAndLines) {
  for (const auto& [name, data] : chart_samples::sample_charts()) {
    if (name == "sweep400" || name == "extreme" || name == "empty") continue;  // crowded or empty by design
    SCOPED_TRACE(name);
    const SvgDocument doc(chart::svg(data));
    ASSERT_TRUE(doc.ok()) << doc.error();
    std::vector<Pixel> markers;
    for (const xmlNodePtr m : doc.select("//s:g[@id='rfstage-markers']/s:g[contains(@class,'marker')]")) {
      markers.push_back(translation(m));
    }
    std::vector<std::vector<Pixel>> lines;
    for (const xmlNodePtr l :
         doc.select("//s:g[@id='rfstage-smith-chart']/s:path[contains(@class,'series')]")) {
      lines.push_back(path_points(attribute(l, "d")));
    }
    for (const xmlNodePtr label : doc.select("//s:g[@id='rfstage-smith-labels']//s:text")) {
      const std::string text = content(label);
      const double size = attribute(label, "class").find("rim-label") != std::string::npos ? 11 : 10;
      // The glyphs' extent, a little smaller than any estimate of it.
      const double width = 0.5 * size * static_cast<double>(text.size() - (text.size() > 3 ? 1 : 0));
      double left = number(label, "x");
      const std::string anchor = attribute(label, "text-anchor");
      if (anchor == "middle") left -= width / 2;
      if (anchor == "end") left -= width;
      const double right = left + width;
      const double bottom = number(label, "y");
      const double top = bottom - 0.7 * size;
      for (const Pixel& m : markers) {
        EXPECT_FALSE(m.x > left - 2 && m.x < right + 2 && m.y > top - 2 && m.y < bottom + 2)
            << "'" << text << "' under a marker at " << m.x << "," << m.y;
      }
      for (const std::vector<Pixel>& points : lines) {
        for (std::size_t i = 1; i < points.size(); ++i) {
          EXPECT_FALSE(passes_through(points[i - 1], points[i], left, top, right, bottom))
              << "'" << text << "' crossed by a line at " << points[i].x << "," << points[i].y;
        }
      }
    }
  }
}

// The first and the last marker of each kind are labelled with their
// frequency, and every marker's tooltip names its own.
TEST(SvgChart, MarkerRunsAreLabelledAtTheirEnds) {
  const chart::ChartData data = chart_samples::design_chart({});
  const SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<double> oscillating;
  for (const chart::FrequencyPoint& p : data.points)
    if (p.outcome == outcome::Outcome::oscillates) oscillating.push_back(p.freq_mhz);
  ASSERT_GE(oscillating.size(), 2u);
  for (const double f : {oscillating.front(), oscillating.back()}) {
    char label[32];
    std::snprintf(label, sizeof label, "%.6g MHz", f);
    EXPECT_GE(
        doc.select("//s:text[contains(@class,'freq-label') and text()='" + std::string(label) + "']").size(),
        1u)
        << label;
  }
  for (const xmlNodePtr title : doc.select("//s:g[contains(@class,'m-input')]/s:title")) {
    EXPECT_EQ(content(title).rfind("GAMMA OF INPUT at ", 0), 0u);
    EXPECT_NE(content(title).find(" MHz"), std::string::npos);
  }
}

// From 10 GHz on the page counts in GHz: axes, labels, tooltips, summary.
TEST(SvgChart, HighFrequenciesInGigahertz) {
  chart::ChartData data = known_design();
  data.points[0].freq_mhz = 8000;
  data.points[1].freq_mhz = 14000;
  data.points[2].freq_mhz = 20000;
  const SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc.select("//s:text[@class='axis-title' and text()='Frequency (GHz)']").size(), 3u);
  EXPECT_EQ(doc.select("//s:text[contains(text(),'MHz')]").size(), 0u);
  EXPECT_EQ(
      doc.select("//s:g[@id='rfstage-l-panel']//s:text[contains(@class,'x-tick') and text()='20']").size(),
      1u);
  EXPECT_NE(content(doc.only("//s:text[@class='summary']")).find("from 8 to 20 GHz"), std::string::npos);
  EXPECT_EQ(content(doc.only("//s:g[contains(@class,'m-input') and @data-point='8']/s:title"))
                .rfind("GAMMA OF INPUT at 14 GHz", 0),
            0u);
  // The dots lie where the GHz ticks say.
  const std::string l_panel = "//s:g[@id='rfstage-l-panel']";
  const double tick_20 =
      number(doc.only(l_panel + "//s:text[contains(@class,'x-tick') and text()='20']"), "x");
  EXPECT_NEAR(number(doc.only(l_panel + "//s:circle[@data-point='9']"), "cx"), tick_20, kCoordinateTolerance);
}

// L over more than a decade is drawn on a logarithmic axis with 1, 2 and 5
// labelled; an L of 0 (below 1 nH in the classic model) sits on the bottom
// edge, hollow, and is counted in a note.
TEST(SvgChart, InductorsOverMoreThanADecadeOnALogAxis) {
  chart::ChartData data = known_design();
  data.points[0].l_nh = 40;
  data.points[1].l_nh = 20;
  data.points[2].l_nh = 2;
  SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const std::string l_panel = "//s:g[@id='rfstage-l-panel']";
  EXPECT_EQ(doc.select(l_panel + "//s:text[contains(text(),'log scale')]").size(), 1u);
  const auto y_tick = [&](const std::string& label) {
    return number(doc.only(l_panel + "//s:text[contains(@class,'y-tick') and text()='" + label + "']"), "y") -
           kYLabelBelowTick;
  };
  const double decade = y_tick("1") - y_tick("10");
  EXPECT_NEAR(y_tick("1") - y_tick("2"), std::log10(2.0) * decade, kCoordinateTolerance);
  EXPECT_NEAR(y_tick("10") - y_tick("50"), std::log10(5.0) * decade, kCoordinateTolerance);
  EXPECT_NEAR(number(doc.only(l_panel + "//s:circle[@data-point='8']"), "cy"), y_tick("20"),
              kCoordinateTolerance);
  EXPECT_NEAR(number(doc.only(l_panel + "//s:circle[@data-point='9']"), "cy"), y_tick("2"),
              kCoordinateTolerance);

  data.points[1].l_nh = 2;
  data.points[2].l_nh = 0;
  doc = SvgDocument(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc.select(l_panel + "//s:text[contains(text(),'log scale')]").size(), 1u);
  const xmlNodePtr zero = doc.only(l_panel + "//s:circle[contains(@class,'at-zero')]");
  const xmlNodePtr frame = doc.only(l_panel + "/s:rect[@class='frame']");
  EXPECT_EQ(attribute(zero, "data-point"), "9");
  EXPECT_NEAR(number(zero, "cy"), number(frame, "y") + number(frame, "height"), kCoordinateTolerance);
  EXPECT_EQ(doc.select(l_panel + "//s:text[starts-with(text(),'L = 0 at 1 frequency')]").size(), 1u);
}

// mu and |Delta| join K where the points have them; a K of exactly 1 keeps
// a dot above the line at 1 even when the K line has none.
TEST(SvgChart, StabilityPanelDrawsMuDeltaAndKOfOne) {
  chart::ChartData data = known_design();
  const double mu[] = {0.5, 1.5, 1.0};
  for (int i = 0; i < 3; ++i) {
    data.points[i].mu = mu[i];
    data.points[i].delta_mag = 0.25 * (i + 1);
  }
  SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const std::string k_panel = "//s:g[@id='rfstage-k-panel']";
  const auto y_tick = [&](const std::string& label) {
    return number(doc.only(k_panel + "//s:text[contains(@class,'y-tick') and text()='" + label + "']"), "y") -
           kYLabelBelowTick;
  };
  EXPECT_NEAR(number(doc.only(k_panel + "//s:circle[@class='mu-dot' and @data-point='8']"), "cy"),
              y_tick("1.5"), kCoordinateTolerance);
  EXPECT_NEAR(number(doc.only(k_panel + "//s:circle[@class='delta-dot' and @data-point='7']"), "cy"),
              (y_tick("0.0") + y_tick("0.5")) / 2, kCoordinateTolerance);
  EXPECT_EQ(doc.select(k_panel + "//s:text[text()='\xCE\xBC']").size(), 1u);

  // 100 frequencies (too many for dots), K = 1 at two of them.
  chart_samples::DesignShape many;
  many.frequencies = 100;
  chart::ChartData dense = chart_samples::design_chart(many);
  dense.points[30].k = 1.0;
  dense.points[31].k = 1.0;
  doc = SvgDocument(chart::svg(dense));
  ASSERT_TRUE(doc.ok()) << doc.error();
  const std::vector<xmlNodePtr> dots = doc.select(k_panel + "//s:circle[@class='k-dot']");
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_NEAR(number(dots[0], "cy"), number(doc.only(k_panel + "/s:line[@class='k-one']"), "y1"),
              kCoordinateTolerance);
  // In document order: the K line, then the line at 1 over it, then the dots.
  const std::vector<xmlNodePtr> order =
      doc.select(k_panel + "/*[@class='series k-line' or @class='k-one' or @class='k-dot']");
  ASSERT_GE(order.size(), 4u);  // and the legend's sample of the K line
  EXPECT_EQ(attribute(order[0], "class"), "series k-line");
  EXPECT_EQ(attribute(order[1], "class"), "k-one");
}

// The classic model's unreliable frequencies are grey bands in every panel
// that cover them, named in the legend; none without them.
TEST(SvgChart, UnreliableFrequenciesAreMarked) {
  chart::ChartData data = known_design();
  SvgDocument doc(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_EQ(doc.select("//s:rect[@class='unreliable']").size(), 0u);
  data.points[2].first_order_unreliable = true;
  doc = SvgDocument(chart::svg(data));
  ASSERT_TRUE(doc.ok()) << doc.error();
  for (const char* panel : {"rfstage-k-panel", "rfstage-l-panel", "rfstage-c2-panel"}) {
    SCOPED_TRACE(panel);
    const std::string at = "//s:g[@id='" + std::string(panel) + "']";
    const xmlNodePtr band = doc.only(at + "/s:rect[@class='unreliable']");
    const xmlNodePtr frame = doc.only(at + "/s:rect[@class='frame']");
    // From halfway between 550 and 1000 MHz to the end of the axis at 1000.
    EXPECT_NEAR(number(band, "x"), number(frame, "x") + 0.775 * number(frame, "width"), kCoordinateTolerance);
    EXPECT_NEAR(number(band, "x") + number(band, "width"), number(frame, "x") + number(frame, "width"),
                2 * kCoordinateTolerance);
    EXPECT_EQ(content(doc.only(at + "/s:rect[@class='unreliable']/s:title")),
              "first-order conversion unreliable at 1000 MHz");
  }
  EXPECT_EQ(doc.select("//s:g[@id='rfstage-legend']/s:rect[@class='unreliable']").size(), 1u);
}

}  // namespace
