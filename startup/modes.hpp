#pragma once
// The modes of a built stage: the frequencies of the band where the loop's
// angle is 0 (Im loop changes sign with Re loop > 0), with the loop's
// magnitude and phase slope there.
//
// How they are found. Every record frequency is a sample, and so are the
// ends of the range scanned. Between two neighbouring samples a step is
// halved until the loop's angle turns by at most max_turn_degrees across it:
// the wrapped difference of the two angles, the angle's rate at either end
// (taken inside the step) times its width, and the difference between the
// two all stay within it, and no step spans more than max_step_fraction of
// its frequency (near 0 MHz, of its record interval). Comparing the two
// sampled angles alone would miss a whole turn between them (two modes of a
// high-Q stage inside one record interval); the rates at the ends see the
// turn coming. What this cannot see is a feature narrower than about a
// fiftieth of a step: a loop Q above roughly f / (0.02 h) for steps of h
// MHz, some thousands with the step limit.
//
// Each sign change of Im loop between two samples with Re loop > 0 is a mode,
// refined until the bracket is below 1e-11 f (well within |df| <= 1e-9 f).
// A sample whose Im loop is exactly 0 is a mode when the samples on either
// side have opposite signs. Where the angle near 0 turns back inside one
// step (its rates at the two ends have opposite signs), the turning point
// is looked for: if the angle crosses 0 there, both crossings are modes; a
// touch without a change of sign is not a mode, and neither are two sign
// changes within 1e-9 f of each other (one touch split by rounding, as at a
// record where the slopes on either side have opposite signs). An end of
// the range whose angle is 0 within 1e-12 rad, moving away from 0 into the
// range, is a mode there. The scan takes the device's S on the straight
// lines throughout (a record's own S exactly at its frequency), so the loop
// it follows is continuous; the snapping to a record within
// record_tolerance is for single frequencies asked of loop_at and device_at.
//
// The interpolated S has a kink at each record, so the loop's slope jumps
// there: a mode on a record (within record_tolerance) takes the slope of the
// interval above it (below it at the last record). A frequency where the
// stage's conversion is singular, or its loop infinite, breaks the scan: no
// mode is reported across it.
//
// Worked example (examples/bjt-hybrid-pi.s2p, the exact design at 300 MHz
// with RE 10, C1 2, RL 1000: L 108.897 nH, C2 158.203 pF):
//   scan_band(samples, stage, 300.0).modes holds two modes:
//     f_mhz 300.000000, loop_mag 1.000000 (margin 1: it starts only
//       marginally), phase_slope_deg_per_mhz -0.098721, loaded_q 0.25845,
//       intended;
//     f_mhz 2832.698751, loop_mag 0.272895, slope -0.04075, Q 1.0073: does
//       not start.

#include <optional>
#include <vector>

#include "startup/stage.hpp"

namespace startup {

inline constexpr double max_turn_degrees = 5.0;
inline constexpr double max_step_fraction = 0.01;

struct Mode {
  double f_mhz = 0;
  double loop_mag = 0;  // |loop| at the mode; it starts where this is >= 1
  // d arg loop / df at the mode in degrees per MHz, signed (negative: the
  // angle falls through 0 as the frequency rises).
  double phase_slope_deg_per_mhz = 0;
  // The loop's phase-slope Q: (f / 2) |d arg loop / df| with the angle in
  // radians and f in MHz. How steeply the loop's phase turns at the mode, at
  // 50 ohms: a figure for comparing builds and for frequency stability, not
  // the resonator's own Q (a parallel RLC with conductance G seen through
  // this loop at Y0 = 1/50 S gives 2 omega0 C Y0 / (Y0^2 - G^2)).
  double loaded_q = 0;
  bool starts = false;    // loop_mag >= 1
  bool intended = false;  // the mode nearest f0, starting or not
};

// A point of the loop as the scan sampled it (NaN where the stage has no
// finite loop), for charts.
struct LoopSample {
  double freq_mhz = 0;
  Complex loop{};
};

struct BandScan {
  std::vector<LoopSample> samples;  // increasing frequency, every record among them
  std::vector<Mode> modes;          // increasing frequency
};

// The modes of the stage across the whole band. With f0, the mode nearest
// it (the lower of two at the same distance) is `intended`; without, none.
BandScan scan_band(Band band, const Stage& stage, std::optional<double> f0_mhz = std::nullopt);

// The same over [lo_mhz, hi_mhz] cut to the band (both ends included, and
// sampled); empty where the two do not meet. Cheaper where only modes near a
// frequency matter (the tolerance trials).
BandScan scan_range(Band band, const Stage& stage, double lo_mhz, double hi_mhz,
                    std::optional<double> f0_mhz = std::nullopt);

// The starting modes other than the intended one, in increasing frequency.
std::vector<double> spurious_mhz(const std::vector<Mode>& modes);

}  // namespace startup
