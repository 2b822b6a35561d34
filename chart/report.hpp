#pragma once
// A self-contained HTML page of a design run: the command, the device file's
// header, the chart, and a table of every point that sorts and filters.

#include <string>
#include <vector>

#include "chart/chart.hpp"

namespace chart {

struct ReportData {
  std::string title;
  std::string command_line;
  std::vector<std::string> device_header;  // the device file's option line and comment lines
  ChartData chart;
  // The JSON array of all points of the run, each an object with the result
  // columns as keys (null for an empty value), as the design mode writes it.
  std::string points_json;
};

// One HTML document that needs no network and no other file.
std::string html_report(const ReportData& data);

}  // namespace chart
