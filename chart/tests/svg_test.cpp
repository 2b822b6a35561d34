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
    // Indices run from 7 to 9, not from 0, so a chart that wrote the position in the vector as
    // data-point would fail the lookups.
    p.point_index = 7 + i;
    p.freq_mhz = frequencies[i];
    p.device_s11 = gamma(0.6, -0.3 * i);
    p.device_s22 = gamma(0.8, -0.1 * i);
    p.stage_s11 = gamma(-0.9, 0.2 * i);
    p.stage_s22 = gamma(0.7, -0.2 * i);
    p.k = k[i];
    p.outcome = "oscillates";
    p.l_nh = inductors[i];
    p.c2_pf = capacitors[i];
    p.gamma_load = gamma(0.3 * i, -0.1 * i);
    p.gamma_input = gamma(0.5, 0.5);
    p.s22_prime = gamma(-1.2, 0.3);  // the largest |Gamma|, 1.237: the rim is at 1.5
    data.points.push_back(p);
  }
  return data;
}

// Marker counts are compared without allowing for thinning: the longest sample has 400
// frequencies, of which 275 oscillate, below the limit of 500 that the dense sweep test checks.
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
      // ASSERT, because the next line follows the pointer. The title has to be the very first
      // child: even white space before it would be a text node and fail.
      ASSERT_NE(node->children, nullptr);
      EXPECT_STREQ(reinterpret_cast<const char*>(node->children->name), "title");
    }
    std::size_t expected_markers = 0;
    for (const chart::FrequencyPoint& p : data.points) {
      if (p.outcome != "oscillates") continue;
      for (const auto* g : {&p.gamma_load, &p.gamma_input, &p.s22_prime}) {
        // Being finite is the only condition on a value: 3e30 in the extreme sample lies far
        // outside the chart and still counts, since its marker is pinned to the rim.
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
  // Point 20 is the failed one in the middle of the sweep, so this sets an S22 where there was
  // none. Its magnitude is about 30.8, far beyond the outer circle of 4.
  data.points[20].stage_s22 = gamma(-25, 18);
  data.points[21].s22_prime = gamma(3e30, -1e30);
  // Only an oscillating point gets a marker, so the pinned one expected below depends on this
  // outcome, which design_points decides.
  ASSERT_EQ(data.points[21].outcome, "oscillates");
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
    // Rules out an empty or barely read path, for which the loop below would pass with next to
    // nothing checked.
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
  // 3e30 - 1e30i points the same way as 3 - i, about -18.4 degrees. cy - at.y turns the downward y
  // back into an upward imaginary part.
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
  // Two frequency labels per line, whatever the number of points.
  EXPECT_EQ(doc.select("//s:text[contains(@class,'freq-label')]").size(), 8u);
  EXPECT_EQ(doc.select("//s:circle[@class='k-dot']").size(), 0u);
  EXPECT_LT(dense.size(), 600000u);

  // Thousands of oscillating frequencies: at most 500 markers of each kind
  // and 500 dots in a panel, the first and the last among them.
  sweep.frequencies = 3000;
  // Same band with 3000 points: 600 to 2672 oscillate except the failed 1500, 2072 in all. One in
  // four would be 518 markers, over the limit; one in five is about 415, between the two limits
  // checked.
  const chart::ChartData many = chart_samples::design_chart(sweep);
  const SvgDocument thinned(chart::svg(many));
  ASSERT_TRUE(thinned.ok()) << thinned.error();
  int first = -1;
  int last = -1;
  for (const chart::FrequencyPoint& p : many.points) {
    if (p.outcome != "oscillates") continue;
    if (first < 0) first = p.point_index;
    last = p.point_index;
  }
  const std::vector<xmlNodePtr> loads = thinned.select("//s:g[contains(@class,'m-load')][@data-point]");
  EXPECT_LE(loads.size(), 500u);
  EXPECT_GE(loads.size(), 400u);
  ASSERT_FALSE(loads.empty());
  // Steps of five through 2072 points end at position 2070, so the last one, at 2071, has to be
  // kept on its own.
  EXPECT_EQ(attribute(loads.front(), "data-point"), std::to_string(first));
  EXPECT_EQ(attribute(loads.back(), "data-point"), std::to_string(last));
  EXPECT_LE(thinned.select("//s:circle[@class='l-dot']").size(), 500u);
  EXPECT_EQ(
      thinned.select("//s:text[@class='note' and starts-with(text(),'Markers shown for one in')]").size(),
      1u);

  // Equal limits give one point at t = 0.5, which oscillates, so it has an L dot, a K dot and its
  // load, input and S22 PRIME markers.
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

}  // namespace
