/*
 * Checks the values a run is given and numbers the combinations of them. The check functions throw
 * UsageError for values no run can use. Grid fixes its size once in the constructor, and at()
 * decodes an index into one value per element and a frequency, so points need not be stored.
 */
#include "run/grid.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "design/number_text.hpp"
#include "run/errors.hpp"

namespace run {

// NaN needs its own test, because it compares false with 0 and would pass as not negative.
void check_part_value(std::string_view option, double value, std::string_view unit,
                      std::string_view meaning) {
  if (std::isnan(value)) throw UsageError(std::string(option) + ": not a number");
  if (value < 0.0)
    throw UsageError(
        std::string(option) + ": " + design::shortest(value) + " " + std::string(unit) + " is negative",
        "the " + std::string(meaning) + " is a part value of 0 or more");
}

void check_part_values(const design::ElementInfo& element, const std::vector<TypedValue>& values,
                       std::string_view option) {
  for (const TypedValue& value : values)
    check_part_value(option, value.nearest_double, element.unit, element.meaning);
}

void check_settings(const design::Model& model, const design::Settings& settings) {
  // Written as a negation so that NaN is refused as well.
  if (!(settings.margin >= 1.0) || !std::isfinite(settings.margin))
    throw UsageError("--margin: " + design::shortest(settings.margin) + " is below 1",
                     "M is the |GAMMA OF INPUT| the design asks for: 1 or more (1.2 to 2 are usual)");
  if (settings.margin != 1.0 && model.name() != "exact")
    throw UsageError("--margin is a setting of the exact model", "leave out --model classic, or --margin");
}

Grid::Grid(std::vector<design::FrequencyPoint> frequencies, ElementValues elements)
    : frequencies_(std::move(frequencies)), elements_(std::move(elements)) {
  // Counts the member, as the parameter has been moved from.
  std::uint64_t size = frequencies_.size();
  if (size == 0) throw UsageError("the grid has no points", "every option needs at least one value");
  for (const std::vector<TypedValue>& values : elements_) {
    const std::uint64_t count = values.size();
    if (count == 0) throw UsageError("the grid has no points", "every option needs at least one value");
    // Divides before multiplying, so the product cannot wrap; count is not zero here.
    if (size > std::numeric_limits<std::uint64_t>::max() / count)
      throw UsageError("the grid has more points than can be counted", "use fewer values");
    size *= count;
  }
  size_ = size;
}

// Reads the index as a mixed-radix number, frequency as the lowest digit. With 3 frequencies and 2
// values of the last element, index 5 gives 5 % 3 = 2, the third frequency, then 1 % 2 = 1, the
// second value. The point refers to a frequency inside the grid, so the grid must outlive it.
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
