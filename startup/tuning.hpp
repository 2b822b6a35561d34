#pragma once
// Tuning over CT: the stage with every other part fixed, one CT value after
// another, following one mode. Every mode is a candidate: the first CT takes
// the mode nearest f0, each next CT the one nearest the previously followed
// frequency; a CT without a mode has no frequency and does not start, and
// the following goes on from the last followed frequency.
//
// Worked example (examples/bjt-hybrid-pi.s2p, designed at 300 MHz with a
// varactor at CT 10 pF, RE 10, C1 2, RL 1000, margin 1.5: L 24.393 nH,
// C2 50.429 pF), CT 4, 5, ..., 16 pF: the followed mode falls from 435.14 MHz
// (|loop| 1.81) through 300.00 (1.50) at 10 pF to 243.59 MHz (1.38); kvco
// -35.8 MHz/pF at 5 pF, -13.9 at 10 pF, -7.2 at 16 pF; it starts throughout:
// range CT 4 ... 16 pF, 435.14 ... 243.59 MHz. With steps of 2 pF from 6 pF
// the nearest mode at 8 pF is already a neighbouring one that does not
// start (383.3 MHz, while the followed one moved to 329.9): take steps
// small enough that the mode moves less than half way to its neighbours.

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
