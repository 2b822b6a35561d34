#pragma once
// The points of a design run: every combination of the element values and
// the frequencies, with lmax, ct, rl, re, c1 from outer to inner and the
// frequency innermost, so each design's frequency response is contiguous.

#include <cstdint>
#include <limits>
#include <vector>

#include "design/point.hpp"
#include "exact/exact.hpp"

namespace cli {

using arithmetic::Real;

// The device at one frequency of the run, as the classic session is typed.
struct FrequencyPoint {
  Real freq;                     // MHz
  network::TypedSParams device;  // common-emitter S-parameters
  bool interpolated = false;     // between two records of the file
  // The same device for the exact model: the file's doubles (or their
  // interpolation), never rounded to single.
  double freq_mhz = 0.0;
  exact::SParams device_exact{};
  // The sizes that govern the error of the first-order common-base
  // conversion, from the doubles; they depend on the device alone.
  double cb_epsilon = std::numeric_limits<double>::quiet_NaN();
  double cb_delta = std::numeric_limits<double>::quiet_NaN();
};

// Each element value in double, as the exact model takes it.
struct ExactElements {
  double lmax = 0, ct = 0, rl = 0, re = 0, c1 = 0;
};

struct ElementValues {
  std::vector<Real> lmax, ct, rl, re, c1;
  // The doubles of the same values for the exact model, in the same order;
  // a list left empty takes its singles.
  struct Doubles {
    std::vector<double> lmax, ct, rl, re, c1;
  } exact;
};

// One point of the grid: where it is and what the session is typed.
struct GridPoint {
  std::uint64_t index = 0;
  const FrequencyPoint* frequency = nullptr;
  Real lmax, ct, rl, re, c1;
  ExactElements exact;

  design::PointInputs inputs() const { return {frequency->device, frequency->freq, lmax, ct, rl, re, c1}; }
  exact::Inputs exact_inputs() const {
    return {frequency->device_exact, frequency->freq_mhz, exact.lmax, exact.ct, exact.rl, exact.re, exact.c1};
  }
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
