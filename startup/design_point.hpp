#pragma once
// The checks `design --verify` adds to an oscillating design point: the band
// scan of its built stage, and the buildable choice among the standard
// values on either side of L and of C2.
//
// Worked example (examples/bjt-hybrid-pi.s2p, the exact design at 300 MHz
// with RE 10, C1 2, RL 1000, margin 1.5: L 182.982 nH, C2 50.429 pF):
//   verify_point(samples, stage, 300.0): modes_starting 1, the oscillation at
//   300.000000 MHz with |loop| 1.500000 and loaded_q 1.0206, no spurious
//   mode;
//   buildable_choice(samples, stage, 300.0, exact::Series::E24): of 180 and
//   200 nH with 47 and 51 pF, 180 nH with 51 pF, starting at 301.750384 MHz
//   with |loop| 1.496947.

#include <cstddef>
#include <optional>
#include <vector>

#include "startup/modes.hpp"

namespace startup {

struct PointVerification {
  std::size_t modes_starting = 0;
  // The mode nearest the point's frequency, starting or not (its loop_mag
  // says whether it starts); absent when the band has no mode. It gives the
  // columns f_osc_mhz, osc_loop_mag and loaded_q.
  std::optional<Mode> oscillation;
  // The starting modes other than that one, increasing (spurious_mhz).
  std::vector<double> spurious_mhz;
};

// The band scan of the stage with f0 the design point's frequency.
PointVerification verify_point(Band band, const Stage& stage, double f0_mhz);

// Of the standard values on either side of the design's L and of its C2
// (four stages, fewer where a value is itself standard), the one whose mode
// nearest f0 starts and lies nearest f0; between two at the same distance,
// the larger |loop|, then the first in the order (L down, C2 down), (L down,
// C2 up), (L up, C2 down), (L up, C2 up). `found` is false when none of them
// starts there, or when L or C2 has no standard value (not positive).
struct BuildableChoice {
  bool found = false;
  double l_nh = 0, c2_pf = 0;  // NaN when not found
  double f_osc_mhz = 0, loop_mag = 0;
};
BuildableChoice buildable_choice(Band band, const Stage& designed, double f0_mhz, exact::Series series);

}  // namespace startup
