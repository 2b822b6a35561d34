/*
 * Writes the page into one string in document order, with the chart embedded as inline SVG and the
 * table left empty for the page's script to fill. The script gets its input from two JSON
 * elements, the points and the settings. Caller text takes one of two routes: escape_markup where
 * it is page content, json_for_script where it sits inside a script element; the style and script
 * constants go in verbatim.
 */
#include "chart/report.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
  // Runs after the replacement; it changes only bytes that are not valid UTF-8, so the ASCII
  // escapes above survive.
  return valid_utf8(out);
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Exactly enough: backslash, u, four hex digits and the terminating zero take 7 bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A template because the caller's names are a vector of strings and the defaults an array of
// string views.
template <typename Names>
std::string json_list(const Names& names) {
  std::string out = "[";
  for (const auto& name : names) {
    // A length above 1 means a name already follows the opening bracket, so a comma is due.
    if (out.size() > 1) out += ",";
    out += json_string(name);
  }
  return out + "]";
}

// What the page's script needs besides the points.
std::string settings_json(const ReportData& data) {
  // An empty list cannot mean "no columns": it selects the default.
  const auto or_default = [](const std::vector<std::string>& given, const auto& fallback) {
    return given.empty() ? json_list(fallback) : json_list(given);
  };
  return "{\"default_columns\":" + or_default(data.default_columns, kDefaultReportColumns) +
         ",\"input_columns\":" + or_default(data.input_columns, kReportInputColumns) +
         ",\"csv_file_name\":" + json_string(data.csv_file_name) + "}";
}

}  // namespace

std::string html_report(const ReportData& data) {
  std::string page;
  // Only an estimate that saves reallocations; the string still grows beyond it.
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
    // Line breaks go between the lines only, since a pre element shows them as they are.
    if (i > 0) page += '\n';
    page += escape_markup(data.device_header[i]);
  }
  page += "</pre>\n";
  page += "<h2>Chart</h2>\n<div class=\"chart\">\n" + svg_element(data.chart) + "</div>\n";
  page += "<h2>All points</h2>\n<p id=\"shared-values\"></p>\n<div id=\"controls\"></div>\n";
  page += "<div id=\"table-tools\"></div>\n";
  page += "<details id=\"column-chooser\"><summary>Columns</summary></details>\n";
  page +=
      "<p id=\"row-count\"><noscript>The table needs JavaScript; the chart above works without "
      "it.</noscript></p>\n";
  page += "<div class=\"table-wrap\"><table id=\"points\"><thead></thead><tbody></tbody></table></div>\n";
  page += "<div id=\"point-tip\" hidden></div>\n";
  page += "<script type=\"application/json\" id=\"points-data\">";
  // An empty string is not valid JSON, so no points become an empty array.
  page += data.points_json.empty() ? std::string("[]") : json_for_script(data.points_json);
  page += "</script>\n<script type=\"application/json\" id=\"report-settings\">";
  // Column names and the file name may contain '<' too, so the settings need the same escaping as
  // the points.
  page += json_for_script(settings_json(data));
  page += "</script>\n<script>";
  page += kReportScript;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace chart
