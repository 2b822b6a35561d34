#pragma once
// The records of the one design that the chart draws: the design holding
// point `chart_point` of the run (the frequency runs innermost, so a
// design is one contiguous block of points).

#include <cstdint>
#include <vector>

#include "chart/chart.hpp"
#include "results/writer.hpp"

namespace results {

class ChartDesign {
 public:
  ChartDesign(const run::Grid& grid, std::uint64_t chart_point);
  // Keeps the record if it belongs to the design.
  void take(const design::Record& record);
  chart::ChartData data(const RunDescription& run) const;

 private:
  std::uint64_t first_ = 0, count_ = 0;
  std::vector<design::Record> records_;
};

}  // namespace results
