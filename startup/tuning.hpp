#pragma once
// Tuning over CT: the stage with every other part fixed, one CT value after
// another, following one mode. Every mode is a candidate: the first CT takes
// the mode nearest f0, each next CT the one nearest the previously followed
// frequency; a CT without a mode has no frequency and does not start, and
// the following goes on from the last followed frequency.
//
// Worked example (examples/bjt-hybrid-pi.s2p, a design at 300 MHz with CT 2 pF,
// CT 0, 1, 2, 3, 4 pF): the followed mode falls as CT rises; kvco of row i is
// (f_i - f_{i-1}) / (CT_i - CT_{i-1}) in MHz per pF, and the tuning range is
// the span of CT over which the followed mode starts.

#include <optional>
#include <span>
#include <vector>

#include "startup/stage.hpp"

namespace startup {

struct TuningRow {
  double ct_pf = 0;
  std::optional<double> f_mhz;     // the followed mode; absent where CT has no mode
  std::optional<double> loop_mag;  // |loop| there
  bool starts = false;
  // (f_i - f_{i-1}) / (CT_i - CT_{i-1}); absent in the first row, where
  // either row has no mode, or where the two CT are equal.
  std::optional<double> kvco_mhz_per_pf;
};

// The CT values whose followed mode starts: their smallest and largest, the
// followed frequencies there, and whether every row with a CT between the
// two starts as well (false: the span has holes).
struct TuningRange {
  double ct_low_pf = 0, ct_high_pf = 0;
  double f_at_ct_low_mhz = 0, f_at_ct_high_mhz = 0;
  bool without_gaps = true;
};

struct Tuning {
  std::vector<TuningRow> rows;       // in the order of the CT values given
  std::optional<TuningRange> range;  // absent when no row starts
};

// The stage's CT is replaced by each value in turn. The band scans run
// through `parallel` when given (one task per CT value); the following is
// then done in order, so the result is the same.
Tuning tune_ct(Band band, const Stage& stage, double f0_mhz, std::span<const double> ct_values_pf,
               const ParallelFor& parallel = nullptr);

}  // namespace startup
