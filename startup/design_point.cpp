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
      const std::optional<Mode> m = verify_point(band, built, f0_mhz).oscillation;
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
