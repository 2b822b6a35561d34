#pragma once
// A self-contained HTML page of a design run: the command, the device file's
// header, the chart, and a table of every point that sorts and filters.

#include <array>
#include <string>
#include <string_view>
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
  // The columns the table shows at first, in this order; names the points
  // lack are left out. Empty: kDefaultReportColumns.
  std::vector<std::string> default_columns;
  // The inputs of a point: shown as the run took them rather than rounded,
  // and as columns at first wherever they vary. Empty: kReportInputColumns.
  std::vector<std::string> input_columns;
  // The name the page offers for its CSV download of every point.
  std::string csv_file_name = "points.csv";
};

// The columns a person reads first: frequency, K, outcome, L, C2,
// |GAMMA OF INPUT|, |S22'| and, in the classic model, the mark of an
// unreliable first-order conversion.
// clang-format off
inline constexpr std::array<std::string_view, 8> kDefaultReportColumns{
    "freq_mhz", "k", "outcome", "l_nh", "c2_pf", "gamma_input_mag", "s22_prime_mag", "first_order_unreliable"};
// clang-format on
inline constexpr std::array<std::string_view, 6> kReportInputColumns{"freq_mhz", "lmax_nh", "ct_pf",
                                                                     "rl_ohm",   "re_ohm",  "c1_pf"};

// One HTML document that needs no network and no other file.
std::string html_report(const ReportData& data);

}  // namespace chart
