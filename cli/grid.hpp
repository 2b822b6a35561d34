#pragma once
// The points of a design run: every combination of the element values and
// the frequencies, with lmax, ct, rl, re, c1 from outer to inner and the
// frequency innermost, so each design's frequency response is contiguous.

#include <cstdint>
#include <vector>

#include "design/point.hpp"

namespace cli {

using arithmetic::Real;

// The device at one frequency of the run, as the classic session is typed.
struct FrequencyPoint {
  Real freq;                     // MHz
  network::TypedSParams device;  // common-emitter S-parameters
  bool interpolated = false;     // between two records of the file
};

struct ElementValues {
  std::vector<Real> lmax, ct, rl, re, c1;
};

// One point of the grid: where it is and what the session is typed.
struct GridPoint {
  std::uint64_t index = 0;
  const FrequencyPoint* frequency = nullptr;
  Real lmax, ct, rl, re, c1;

  design::PointInputs inputs() const { return {frequency->device, frequency->freq, lmax, ct, rl, re, c1}; }
};

class Grid {
 public:
  // Throws UsageError when the grid is empty or has more points than a
  // 64-bit count holds.
  Grid(std::vector<FrequencyPoint> frequencies, ElementValues elements);

  std::uint64_t size() const noexcept { return size_; }
  GridPoint at(std::uint64_t index) const;

  const std::vector<FrequencyPoint>& frequencies() const noexcept { return frequencies_; }
  const ElementValues& elements() const noexcept { return elements_; }

 private:
  std::vector<FrequencyPoint> frequencies_;
  ElementValues elements_;
  std::uint64_t size_ = 0;
};

}  // namespace cli
