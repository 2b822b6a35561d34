#pragma once
// The built stage at any frequency of the device's band: the exact model's
// stage (RE in series with the emitter, C1 from the input terminal to the
// collector) loaded by L, CT and RL in parallel and terminated at its input
// by C2, and its loop gain loop(f) = Gamma_S(f) Gamma_in(f), all at 50 ohms.
// The engine knows nothing of files, consoles or threads: the caller hands
// it the device as samples and, where work can be shared out, a callback.
//
// Worked example (the caller converts a touchstone::Device's records):
//
//   std::vector<startup::DeviceSample> samples;
//   for (const touchstone::NetworkRecord& r : device.network)
//     samples.push_back({r.frequency_mhz, {touchstone::to_complex(r.s11), touchstone::to_complex(r.s12),
//                                          touchstone::to_complex(r.s21), touchstone::to_complex(r.s22)}});
//   const startup::Stage stage{.re_ohm = 10, .c1_pf = 2, .l_nh = 108.9, .ct_pf = 0, .rl_ohm = 1000,
//                              .c2_pf = 158.2};
//   std::optional<startup::LoopPoint> p = startup::loop_at(samples, stage, 300.0);
//   // on examples/bjt-hybrid-pi.s2p: |p->loop| = 1.000019 at -0.0003 degrees (the
//   // exact design at 300 MHz with RE 10, C1 2, RL 1000 has L 108.897, C2 158.203,
//   // where the loop is 1 at 0 degrees)

#include <functional>
#include <optional>
#include <span>

#include "exact/exact.hpp"

namespace startup {

using Complex = exact::Complex;

// One record of the device: its frequency in MHz and its common-emitter S at
// 50 ohms (s21 the forward gain).
struct DeviceSample {
  double freq_mhz = 0;
  exact::SParams s{};
};

// The device across its band: samples in strictly increasing, positive and
// finite frequency, at least one. The engine reads them and keeps nothing.
using Band = std::span<const DeviceSample>;

// The parts of the built stage in the units a design point prints them:
// RE and RL in ohms, C1, CT and C2 in pF, L in nH. L = 0 or RL = 0 is a
// short at the collector; RL may be infinite (no resistor); C2 = 0 is an
// open at the input.
struct Stage {
  double re_ohm = 0;
  double c1_pf = 0;
  double l_nh = 0;
  double ct_pf = 0;
  double rl_ohm = 0;
  double c2_pf = 0;
};

// Relative distance within which a frequency is taken as a record's own: it
// gets that record's S (as the design mode takes a typed frequency).
inline constexpr double record_tolerance = 1e-9;

// The device's S at f MHz: a record's S at a record frequency (within
// record_tolerance relative), else linear in the real and imaginary parts of
// S between the two records around f. nullopt outside the records' range
// (and further than record_tolerance from its ends).
// Example: records at 100 and 200 MHz with S11 = 0.5 and 0.5j give
// S11 = 0.25 + 0.25j at 150 MHz (not 0.5 at 45 degrees).
std::optional<exact::SParams> device_at(Band band, double freq_mhz);

// The stage's reflections and loop gain at one frequency.
struct LoopPoint {
  Complex gamma_load{};    // L, CT and RL in parallel at the collector
  Complex gamma_in{};      // the stage's input with that load
  Complex gamma_source{};  // C2 to ground at the input
  Complex loop{};          // gamma_source * gamma_in
};

// The stage at f MHz. nullopt outside the band, or where the stage's
// conversion is singular or its loop is not finite (a pole of Gamma_in).
std::optional<LoopPoint> loop_at(Band band, const Stage& stage, double freq_mhz);

// How a caller shares work out: calls task(i) once for every i in
// [0, count), in any order, possibly on several threads at once, and
// returns when all have returned (as touchstone::Parallelism::run does).
// The tasks throw nothing but std::bad_alloc, which the callback passes on.
// An empty callback runs the tasks in order on the calling thread; results
// never depend on how the tasks were split.
using ParallelFor = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;

}  // namespace startup
