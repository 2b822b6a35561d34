#pragma once
// The points of a design run: every combination of the element values and
// the frequencies, with LMAX, CT, RL, RE and C1 from outer to inner (the
// order of design::elements) and the frequency innermost, so each design's
// frequency response is contiguous.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "design/grid_point.hpp"
#include "design/model.hpp"

namespace run {

// A number as the user typed it.
struct TypedValue {
  double nearest_double = 0.0;  // the double nearest the decimal typed
  design::Real single;          // the single a classic session reads for it
  // The number the item means, which the exact model takes: the nearest
  // double of a typed number; for a range item START + i*STEP rounded to 15
  // significant digits, so that 0:1:0.1 gives 0.3, not 0.30000000000000004.
  double exact = 0.0;
};

using ElementValues = std::array<std::vector<TypedValue>, design::element_count>;

// A negative part is not a part: the stage it describes cannot be built.
// Throws UsageError naming `option` ("--re: -1 ohm is negative", the hint
// saying what the part is), for every front end and command alike.
void check_part_value(std::string_view option, double value, std::string_view unit, std::string_view meaning);
// The same for each of the values, stopping at the first negative one.
void check_part_values(const design::ElementInfo& element, const std::vector<TypedValue>& values,
                       std::string_view option);

// The design settings a model can take: --margin is 1 or more, and a
// setting of the exact model only. Throws UsageError with the CLI's words.
void check_settings(const design::Model& model, const design::Settings& settings);

class Grid {
 public:
  // Throws UsageError when the grid is empty or has more points than a
  // 64-bit count holds.
  Grid(std::vector<design::FrequencyPoint> frequencies, ElementValues elements);

  std::uint64_t size() const noexcept { return size_; }
  design::GridPoint at(std::uint64_t index) const;

  const std::vector<design::FrequencyPoint>& frequencies() const noexcept { return frequencies_; }
  const std::vector<TypedValue>& values(design::Element element) const {
    return elements_[static_cast<std::size_t>(element)];
  }

 private:
  std::vector<design::FrequencyPoint> frequencies_;
  ElementValues elements_;
  std::uint64_t size_ = 0;
};

}  // namespace run
