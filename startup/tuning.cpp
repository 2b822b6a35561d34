// Tuning over CT: a band scan per CT value, then the mode followed from f0.

#include "startup/tuning.hpp"

#include <algorithm>
#include <cmath>

#include "startup/modes.hpp"

namespace startup {

namespace {

// The strict comparison keeps the earlier of two modes equally far from f_mhz. The result points
// into modes, and is null when the list is empty.
const Mode* nearest(const std::vector<Mode>& modes, double f_mhz) {
  const Mode* best = nullptr;
  for (const Mode& m : modes)
    if (!best || std::abs(m.f_mhz - f_mhz) < std::abs(best->f_mhz - f_mhz)) best = &m;
  return best;
}

// Relies on tune_ct setting starts only together with f_mhz, so a starting row always has a
// frequency to read.
std::optional<TuningRange> starting_span(const std::vector<TuningRow>& rows) {
  std::optional<TuningRange> range;
  for (const TuningRow& row : rows) {
    if (!row.starts) continue;
    if (!range) {
      range = TuningRange{row.ct_pf, row.ct_pf, *row.f_mhz, *row.f_mhz, true};
      continue;
    }
    if (row.ct_pf < range->ct_low_pf) {
      range->ct_low_pf = row.ct_pf;
      range->f_at_ct_low_mhz = *row.f_mhz;
    }
    if (row.ct_pf > range->ct_high_pf) {
      range->ct_high_pf = row.ct_pf;
      range->f_at_ct_high_mhz = *row.f_mhz;
    }
  }
  // Gaps need a second pass: the CT values may come in any order, so the ends are final only after
  // every row is seen.
  if (range)
    for (const TuningRow& row : rows)
      if (!row.starts && row.ct_pf >= range->ct_low_pf && row.ct_pf <= range->ct_high_pf)
        range->without_gaps = false;
  return range;
}

}  // namespace

Tuning tune_ct(Band band, const Stage& stage, double f0_mhz, std::span<const double> ct_values_pf,
               const ParallelFor& parallel) {
  // Sized before the scans, so each task writes only its own element and the tasks may finish in
  // any order.
  std::vector<std::vector<Mode>> modes(ct_values_pf.size());
  const auto scan = [&](std::size_t i) {
    Stage tuned = stage;
    tuned.ct_pf = ct_values_pf[i];
    modes[i] = scan_band(band, tuned).modes;
  };
  if (parallel) {
    parallel(ct_values_pf.size(), scan);
  } else {
    for (std::size_t i = 0; i < ct_values_pf.size(); ++i) scan(i);
  }

  Tuning tuning;
  // Changes only when a row finds a mode, so a row without one passes the last frequency on to the
  // next.
  double followed = f0_mhz;
  for (std::size_t i = 0; i < ct_values_pf.size(); ++i) {
    TuningRow row;
    row.ct_pf = ct_values_pf[i];
    if (const Mode* m = nearest(modes[i], followed)) {
      row.f_mhz = m->f_mhz;
      row.loop_mag = m->loop_mag;
      row.starts = m->starts;
      followed = m->f_mhz;
    }
    if (i > 0) {
      // Read before push_back, while back() is still row i - 1.
      const TuningRow& previous = tuning.rows.back();
      if (row.f_mhz && previous.f_mhz && row.ct_pf != previous.ct_pf)
        row.kvco_mhz_per_pf = (*row.f_mhz - *previous.f_mhz) / (row.ct_pf - previous.ct_pf);
    }
    tuning.rows.push_back(row);
  }
  tuning.range = starting_span(tuning.rows);
  return tuning;
}

}  // namespace startup
