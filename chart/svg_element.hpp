#pragma once
// The chart as an <svg> element without the XML declaration, for pages that
// embed it.

#include <string>

#include "chart/chart.hpp"

namespace chart {

std::string svg_element(const ChartData& data);

}  // namespace chart
