// The report page as text: hostile device comments and point data stay
// text, and the chart is embedded as an element. Its behaviour in a browser
// is tested by report_browser_test.py.

#include "chart/report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "chart/tests/sample_designs.hpp"

namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(HtmlReport, DeviceHeaderAndPointDataCannotLeaveTheirElements) {
  chart::ReportData report = chart_samples::sample_report(40, 2);
  report.points_json = R"([{"outcome":"error","error":"</script><script>window.injected=1</script><!--"}])";
  report.csv_file_name = "run</script><script>window.injected=2</script>.csv";
  report.default_columns = {"k\"</script>", "outcome"};
  const std::string page = chart::html_report(report);
  // Only the page's own three: the points, the settings and the script.
  EXPECT_EQ(occurrences(page, "<script"), 3u);
  EXPECT_EQ(occurrences(page, "</script>"), 3u);
  EXPECT_EQ(occurrences(page, "<!--"), 0u);
  EXPECT_NE(page.find("! Fitted by &lt;hand&gt; &amp; checked &lt;/script&gt;&lt;script&gt;"),
            std::string::npos);
  EXPECT_NE(page.find(R"("error":"\u003c/script>\u003cscript>window.injected=1\u003c/script>\u003c!--")"),
            std::string::npos);
  EXPECT_NE(page.find("run &lt;1&gt; &amp; co.html"), std::string::npos);
}

TEST(HtmlReport, EmbedsTheChartAndAllPoints) {
  const chart::ReportData report = chart_samples::sample_report(40, 2);
  const std::string page = chart::html_report(report);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(occurrences(page, "<?xml"), 0u);
  EXPECT_EQ(occurrences(page, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"rfstage-chart\""), 1u);
  EXPECT_EQ(occurrences(page, "\"freq_mhz\":"), 80u);
  // Nothing from elsewhere: no links, no sources, no imports.
  EXPECT_EQ(occurrences(page, "src="), 0u);
  EXPECT_EQ(occurrences(page, "href="), 0u);
  EXPECT_EQ(occurrences(page, "http://"), 1u);  // the SVG namespace
  EXPECT_EQ(occurrences(page, "https://"), 0u);
  EXPECT_EQ(occurrences(page, "@import"), 0u);
}

// The table's first columns: those given, else the ones a person reads
// first; the inputs shown as written likewise.
TEST(HtmlReport, SettingsNameTheFirstColumns) {
  chart::ReportData report;
  report.title = "settings";
  EXPECT_NE(
      chart::html_report(report).find(
          R"({"default_columns":["freq_mhz","k","outcome","l_nh","c2_pf","gamma_input_mag","s22_prime_mag",)"
          R"("first_order_unreliable"],"input_columns":["freq_mhz","lmax_nh","ct_pf","rl_ohm","re_ohm",)"
          R"("c1_pf"],"csv_file_name":"points.csv"})"),
      std::string::npos);
  report.default_columns = {"outcome", "k"};
  report.input_columns = {"re_ohm"};
  report.csv_file_name = "sweep \"1\".csv";
  EXPECT_NE(
      chart::html_report(report).find(
          R"({"default_columns":["outcome","k"],"input_columns":["re_ohm"],"csv_file_name":"sweep \"1\".csv"})"),
      std::string::npos);
}

TEST(HtmlReport, EmptyPointDataIsAnEmptyList) {
  chart::ReportData report;
  report.title = "nothing";
  const std::string page = chart::html_report(report);
  EXPECT_NE(page.find("<script type=\"application/json\" id=\"points-data\">[]</script>"), std::string::npos);
}

}  // namespace
