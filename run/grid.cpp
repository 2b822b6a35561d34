#include "run/grid.hpp"

#include <limits>

#include "run/errors.hpp"

namespace run {

Grid::Grid(std::vector<design::FrequencyPoint> frequencies, ElementValues elements)
    : frequencies_(std::move(frequencies)), elements_(std::move(elements)) {
  std::uint64_t size = frequencies_.size();
  if (size == 0) throw UsageError("the grid has no points", "every option needs at least one value");
  for (const std::vector<TypedValue>& values : elements_) {
    const std::uint64_t count = values.size();
    if (count == 0) throw UsageError("the grid has no points", "every option needs at least one value");
    if (size > std::numeric_limits<std::uint64_t>::max() / count)
      throw UsageError("the grid has more points than can be counted", "use fewer values");
    size *= count;
  }
  size_ = size;
}

design::GridPoint Grid::at(std::uint64_t index) const {
  design::GridPoint point;
  point.index = index;
  std::uint64_t rest = index;
  const auto take = [&rest](std::size_t count) {
    const std::uint64_t position = rest % count;
    rest /= count;
    return static_cast<std::size_t>(position);
  };
  // Innermost first.
  point.frequency = &frequencies_[take(frequencies_.size())];
  for (std::size_t e = design::element_count; e-- > 0;) {
    const TypedValue& value = elements_[e][take(elements_[e].size())];
    point.values[e] = {value.single, value.exact};
  }
  return point;
}

}  // namespace run
