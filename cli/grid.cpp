/*
 * Turns lists of element values and frequencies into a numbered set of design points. The
 * constructor takes over the lists, checks them and fixes the size; at() then works out a point
 * from its index alone. No list of points is stored, so memory grows with the lengths of the lists
 * and not with their product.
 */
#include "cli/grid.hpp"

#include <array>
#include <limits>
#include <stdexcept>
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
    // A zero count has to be refused before the next test, which divides by it.
    if (count == 0) throw UsageError("the grid has no points", "every option needs at least one value");
    // Tested by division because the product itself would wrap: size * count fits exactly when
    // size <= max / count.
    if (size > std::numeric_limits<std::uint64_t>::max() / count)
      throw UsageError("the grid has more points than can be counted", "use fewer values");
    size *= count;
  }
  size_ = size;
  const auto same_length = [](const std::vector<Real>& singles, const std::vector<double>& doubles) {
    // An empty list of doubles passes, since at() then widens the singles. Any other length must
    // match, because at() uses one position for both lists.
    return doubles.empty() || doubles.size() == singles.size();
  };
  const ElementValues::Doubles& doubles = elements_.exact;
  if (!same_length(elements_.lmax, doubles.lmax) || !same_length(elements_.ct, doubles.ct) ||
      !same_length(elements_.rl, doubles.rl) || !same_length(elements_.re, doubles.re) ||
      !same_length(elements_.c1, doubles.c1))
    throw std::invalid_argument("Grid: the doubles of an element differ in number from its singles");
}

// Reads the index as a number with mixed digits, the innermost list giving the lowest digit. With
// 3 frequencies and 2 values of c1, index 4 gives frequency 4 % 3 = 1, then c1 from 4 / 3 = 1, and
// 0 for the rest. The index must be below size(). The point refers to the grid's own frequency, so
// it must not outlive the grid.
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
  const auto element = [&take](const std::vector<Real>& singles, const std::vector<double>& doubles,
                               Real& single, double& exact) {
    const std::size_t i = take(singles.size());
    single = singles[i];
    exact = doubles.empty() ? static_cast<double>(singles[i].value()) : doubles[i];
  };
  const ElementValues::Doubles& doubles = elements_.exact;
  // The order of these calls is the order of the points: each take() uses up one digit of rest.
  element(elements_.c1, doubles.c1, point.c1, point.exact.c1);
  element(elements_.re, doubles.re, point.re, point.exact.re);
  element(elements_.rl, doubles.rl, point.rl, point.exact.rl);
  element(elements_.ct, doubles.ct, point.ct, point.exact.ct);
  element(elements_.lmax, doubles.lmax, point.lmax, point.exact.lmax);
  return point;
}

}  // namespace cli
