// The verify chart read back with libxml2: well-formed for every shape of
// data, the modes marked on both panels, the angle's line broken where it
// wraps, the histogram holding every starting trial.

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cmath>
#include <memory>
#include <string>

#include "chart/loop_chart.hpp"

namespace {

using chart::LoopChartData;

using Document = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

Document parse(const std::string& svg) {
  return {xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "loop.svg", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
          xmlFreeDoc};
}

// The text of every node an XPath expression selects (namespace "s").
std::vector<std::string> select(const Document& doc, const std::string& xpath) {
  std::vector<std::string> found;
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc.get()),
                                                                           xmlXPathFreeContext);
  xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>("s"),
                     reinterpret_cast<const xmlChar*>("http://www.w3.org/2000/svg"));
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context.get()),
      xmlXPathFreeObject);
  if (!result || !result->nodesetval) return found;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
    found.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    xmlFree(text);
  }
  return found;
}

// A stage with a starting intended mode, a spurious one and a quiet one.
LoopChartData full() {
  LoopChartData d;
  d.title = "rfstage verify: <odd> & \"name\".s2p";
  d.subtitle = "RE 10 ohm";
  d.verdict = "starts at 300 MHz";
  d.f0_mhz = 300;
  for (double f = 15; f <= 3000; f *= 1.01) {
    const double deg = 170 - 200 * std::log10(f / 15);  // falls through 0 and wraps below -180
    d.loop.push_back(
        {f, 0.5 + 1.2 * std::exp(-std::pow(std::log(f / 300) * 8, 2)), deg < -180 ? deg + 360 : deg});
  }
  d.modes = {{300, 1.5, 1.2, true, true}, {800, 1.1, 3, true, false}, {2000, 0.4, 0.5, false, false}};
  for (double ct = 4; ct <= 16; ct += 1) d.tuning.push_back({ct, 600 - 20 * ct, ct < 14});
  d.tuning.push_back({17, std::nullopt, false});
  chart::YieldChart y;
  y.trials = 100;
  y.starting = 60;
  y.yield = 0.6;
  y.yield_low = 0.5;
  y.yield_high = 0.7;
  y.window_low_mhz = 300 / 1.1;
  y.window_high_mhz = 330;
  for (int i = 0; i < 60; ++i) y.f_osc_mhz.push_back(290 + i * 0.3);
  d.yield = y;
  return d;
}

TEST(LoopChart, WellFormedForEveryShapeOfData) {
  LoopChartData no_samples;
  LoopChartData gaps = full();
  for (std::size_t i = 10; i < gaps.loop.size(); i += 50) gaps.loop[i] = {gaps.loop[i].freq_mhz, NAN, NAN};
  LoopChartData only_tuning = full();
  only_tuning.yield.reset();
  LoopChartData nobody_starts = full();
  nobody_starts.tuning.clear();
  nobody_starts.yield->starting = 0;
  nobody_starts.yield->f_osc_mhz.clear();
  LoopChartData crowded = full();
  for (int i = 0; i < 40; ++i)
    crowded.modes.push_back({100.0 + 10 * i, 1.0 + 0.01 * i, 2, i % 2 == 0, false});
  LoopChartData huge_loop = full();
  huge_loop.loop[30].loop_mag = 1e6;
  LoopChartData one_frequency;
  one_frequency.loop = {{100, 0.5, 10}};
  const struct {
    const char* name;
    LoopChartData data;
    bool bottom_row;
  } cases[] = {
      {"no samples", no_samples, false},      {"gaps", gaps, true},       {"only tuning", only_tuning, true},
      {"nobody starts", nobody_starts, true}, {"crowded", crowded, true}, {"huge loop", huge_loop, true},
      {"one frequency", one_frequency, false}};
  for (const auto& c : cases) {
    const std::string svg = chart::loop_svg(c.data);
    const Document doc = parse(svg);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(select(doc, "//s:text[contains(., 'Tuning') or contains(., 'Tolerance')]").empty(),
              !c.bottom_row)
        << c.name;
    EXPECT_EQ(svg.find("nan"), std::string::npos) << c.name;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << c.name;
  }
}

TEST(LoopChart, ModesTuningAndHistogram) {
  const LoopChartData d = full();
  const Document doc = parse(chart::loop_svg(d));
  ASSERT_TRUE(doc);
  EXPECT_EQ(select(doc, "//s:text[@class='title']").front(), d.title);
  // Each mode on both panels, plus one of each kind in the legend.
  EXPECT_EQ(select(doc, "//s:circle[@class='mode-starts']").size(), 2u * 2 + 2);
  EXPECT_EQ(select(doc, "//s:circle[@class='mode-quiet']").size(), 1u * 2 + 1);
  EXPECT_EQ(select(doc, "//s:circle[@class='mode-intended']").size(), 1u * 2 + 1);
  EXPECT_EQ(select(doc, "//s:circle[@class='mode-starts']/s:title[contains(., '800 MHz')]").size(), 2u);
  // The angle wraps once from -180 to +180: two pieces of line (and the
  // legend's sample).
  EXPECT_EQ(select(doc, "//s:path[@class='series angle-line']").size(), 2u + 1);
  // Tuning: one dot per CT with a mode, filled where it starts.
  EXPECT_EQ(select(doc, "//s:circle[@class='tuning-starts']").size(), 10u);
  EXPECT_EQ(select(doc, "//s:circle[@class='tuning-quiet']").size(), 3u);
  // The bars hold every starting trial.
  std::size_t in_bars = 0;
  for (const std::string& t : select(doc, "//s:rect[@class='bar']/s:title")) in_bars += std::stoul(t);
  EXPECT_EQ(in_bars, 60u);
  EXPECT_EQ(select(doc, "//s:text[contains(., 'yield 60 %')]").size(), 1u);
}

}  // namespace
