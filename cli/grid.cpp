#include "cli/grid.hpp"

#include <array>
#include <limits>
#include <string>

#include "cli/usage_error.hpp"

namespace cli {

Grid::Grid(std::vector<FrequencyPoint> frequencies, ElementValues elements)
    : frequencies_(std::move(frequencies)), elements_(std::move(elements)) {
  const std::array<std::uint64_t, 6> counts = {elements_.lmax.size(), elements_.ct.size(),
                                               elements_.rl.size(),   elements_.re.size(),
                                               elements_.c1.size(),   frequencies_.size()};
  std::uint64_t size = 1;
  for (const std::uint64_t count : counts) {
    if (count == 0) throw UsageError("the grid has no points", "every option needs at least one value");
    if (size > std::numeric_limits<std::uint64_t>::max() / count)
      throw UsageError("the grid has more points than can be counted", "use fewer values");
    size *= count;
  }
  size_ = size;
}

GridPoint Grid::at(std::uint64_t index) const {
  GridPoint point;
  point.index = index;
  std::uint64_t rest = index;
  const auto take = [&rest](std::size_t count) {
    const std::uint64_t position = rest % count;
    rest /= count;
    return static_cast<std::size_t>(position);
  };
  // Innermost first.
  point.frequency = &frequencies_[take(frequencies_.size())];
  point.c1 = elements_.c1[take(elements_.c1.size())];
  point.re = elements_.re[take(elements_.re.size())];
  point.rl = elements_.rl[take(elements_.rl.size())];
  point.ct = elements_.ct[take(elements_.ct.size())];
  point.lmax = elements_.lmax[take(elements_.lmax.size())];
  return point;
}

}  // namespace cli
