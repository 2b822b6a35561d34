#include "chart/report.hpp"

#include <string>
#include <string_view>

#include "chart/markup.hpp"
#include "chart/report_assets.hpp"
#include "chart/svg_element.hpp"

namespace chart {
namespace {

// JSON inside a script element: the only sequence that could end the element
// early starts with '<', which valid JSON has only inside strings, where
// \u003c means the same.
std::string json_for_script(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 16);
  for (const char c : json) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return valid_utf8(out);
}

}  // namespace

std::string html_report(const ReportData& data) {
  std::string page;
  page.reserve(8192 + data.points_json.size() + data.chart.points.size() * 1000);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + escape_markup(data.title) + "</title>\n";
  page += "<style>";
  page += kReportStyle;
  page += "</style>\n</head>\n<body>\n";
  page += "<h1>" + escape_markup(data.title) + "</h1>\n";
  page += "<h2>Command</h2>\n<pre class=\"command-line\">" + escape_markup(data.command_line) + "</pre>\n";
  page += "<h2>Device file header</h2>\n<pre class=\"device-header\">";
  for (std::size_t i = 0; i < data.device_header.size(); ++i) {
    if (i > 0) page += '\n';
    page += escape_markup(data.device_header[i]);
  }
  page += "</pre>\n";
  page += "<h2>Chart</h2>\n<div class=\"chart\">\n" + svg_element(data.chart) + "</div>\n";
  page += "<h2>All points</h2>\n<div id=\"controls\"></div>\n";
  page +=
      "<p id=\"row-count\"><noscript>The table needs JavaScript; the chart above works without "
      "it.</noscript></p>\n";
  page += "<div class=\"table-wrap\"><table id=\"points\"><thead></thead><tbody></tbody></table></div>\n";
  page += "<div id=\"point-tip\" hidden></div>\n";
  page += "<script type=\"application/json\" id=\"points-data\">";
  page += data.points_json.empty() ? std::string("[]") : json_for_script(data.points_json);
  page += "</script>\n<script>";
  page += kReportScript;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace chart
