// The band scan of a design point's built stage and its buildable choice of
// standard parts.

#include "startup/design_point.hpp"

#include <cmath>
#include <limits>

namespace startup {

namespace {
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
}  // namespace

PointVerification verify_point(Band band, const Stage& stage, double f0_mhz) {
  const BandScan scan = scan_band(band, stage, f0_mhz);
  PointVerification v;
  for (const Mode& m : scan.modes) {
    if (m.starts) ++v.modes_starting;
    if (m.intended) v.oscillation = m;
  }
  v.spurious_mhz = spurious_mhz(scan.modes);
  return v;
}

namespace {

// The mode nearest f0 over the whole band, found in windows around f0 that
// widen fourfold until the nearest mode in one lies no farther from f0 than
// the window reaches on either side (so no mode outside could be nearer).
// Designs oscillate near their own frequency, so the first window, 2 % of
// f0 each way, mostly settles it at a fraction of the whole band's cost.
std::optional<Mode> nearest_mode(Band band, const Stage& stage, double f0_mhz) {
  const double first = band.front().freq_mhz, last = band.back().freq_mhz;
  for (double width = 0.02;; width *= 4) {
    const double lo = f0_mhz / (1 + width), hi = f0_mhz * (1 + width);
    const bool whole_band = lo <= first && hi >= last;
    const BandScan scan =
        whole_band ? scan_band(band, stage, f0_mhz) : scan_range(band, stage, lo, hi, f0_mhz);
    for (const Mode& m : scan.modes) {
      if (!m.intended) continue;
      const double reach = std::min(lo > first ? f0_mhz - lo : INFINITY, hi < last ? hi - f0_mhz : INFINITY);
      if (whole_band || std::abs(m.f_mhz - f0_mhz) <= reach) return m;
    }
    if (whole_band) return std::nullopt;
  }
}

}  // namespace

BuildableChoice buildable_choice(Band band, const Stage& designed, double f0_mhz, exact::Series series) {
  BuildableChoice best{false, nan, nan, nan, nan};
  const exact::StandardNeighbours l = exact::standard_neighbours(designed.l_nh, series);
  const exact::StandardNeighbours c2 = exact::standard_neighbours(designed.c2_pf, series);
  if (std::isnan(l.below) || std::isnan(c2.below)) return best;
  const double l_values[] = {l.below, l.above}, c2_values[] = {c2.below, c2.above};
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::size_t j = 0; j < 2; ++j) {
      // A value that is itself standard gives the same stage twice.
      if ((i == 1 && l.above == l.below) || (j == 1 && c2.above == c2.below)) continue;
      Stage built = designed;
      built.l_nh = l_values[i];
      built.c2_pf = c2_values[j];
      const std::optional<Mode> m = nearest_mode(band, built, f0_mhz);
      if (!m || !m->starts) continue;
      const double distance = std::abs(m->f_mhz - f0_mhz), best_distance = std::abs(best.f_osc_mhz - f0_mhz);
      if (!best.found || distance < best_distance ||
          (distance == best_distance && m->loop_mag > best.loop_mag))
        best = {true, built.l_nh, built.c2_pf, m->f_mhz, m->loop_mag};
    }
  }
  return best;
}

}  // namespace startup
