// Writes the verify chart of the worked example (examples/bjt-hybrid-pi.s2p):
// the design at 300 MHz with margin 1.5 and a varactor CT of 10 pF (RE 10,
// C1 2, RL 1000), built with its buildable E24 parts, its yield over 1000
// trials at 5 % on every part, and its tuning over CT 4 ... 16 pF. Shows how
// a front end fills chart::LoopChartData from the engine's results.
//   startup_chart_example OUT.svg [MARGIN]

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "chart/loop_chart.hpp"
#include "chart/markup.hpp"
#include "startup/design_point.hpp"
#include "startup/tests/support.hpp"
#include "startup/tolerance.hpp"
#include "startup/tuning.hpp"

// Designs a stage at 300 MHz, swaps its L and C2 for standard values, and runs the band scan, the
// tolerance trials and the CT tuning on that one built stage. The three results are then copied
// into a single chart data object, which is rendered as SVG and summed up on the console. A wrong
// argument count ends with status 2 before any of this work.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: startup_chart_example OUT.svg [MARGIN]\n");
    return 2;
  }
  const startup_test::TestDevice d = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  const double f0 = 300.0;
  const double margin = argc == 3 ? std::atof(argv[2]) : 1.5;
  // The zeros for L and C2 are what the design works out; RE 10, C1 2, CT 10 and RL 1000 are
  // given. r is kept for the exact values in the printout, while designed is the stage that gets
  // rounded.
  const auto [r, designed] = startup_test::design_at(d, 19, {10, 2, 0, 10, 1000, 0}, margin, 500);  // 300 MHz
  const startup::BuildableChoice b = startup::buildable_choice(d.band, designed, f0, exact::Series::E24);
  // Only L and C2 change, so the results below belong to the rounded stage, whose mode need not
  // sit exactly at f0.
  startup::Stage built = designed;
  built.l_nh = b.l_nh;
  built.c2_pf = b.c2_pf;

  const startup::BandScan scan = startup::scan_band(d.band, built, f0);
  startup::TrialSettings settings;
  settings.tolerance = {0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
  const startup::ToleranceResult trials = startup::tolerance_trials(d.band, built, f0, settings);
  std::vector<double> cts;
  // The bound lies just above 16 so that rounding in the sum cannot drop the last step: 25 values
  // in all.
  for (double ct = 4; ct <= 16.0001; ct += 0.5) cts.push_back(ct);
  const startup::Tuning tuning = startup::tune_ct(d.band, built, f0, cts);

  chart::LoopChartData data;
  data.title = "rfstage verify: examples/bjt-hybrid-pi.s2p";
  data.subtitle = "RE 10 ohm, C1 2 pF, L " + chart::significant(built.l_nh, 4) +
                  " nH, CT 10 pF, RL 1000 ohm, C2 " + chart::significant(built.c2_pf, 4) +
                  " pF (E24, designed at margin " + chart::significant(margin, 3) + ")";
  data.f0_mhz = f0;
  for (const startup::LoopSample& s : scan.samples)
    data.loop.push_back({s.freq_mhz, std::abs(s.loop), std::arg(s.loop) * 180.0 / exact::pi});
  // Stays as it is unless the intended mode starts. Other starting modes are only counted after
  // it, so the text can say that the stage does not start and still list a spurious mode.
  std::string verdict = "does not start";
  for (const startup::Mode& m : scan.modes) {
    data.modes.push_back({m.f_mhz, m.loop_mag, m.loaded_q, m.starts, m.intended});
    if (m.intended && m.starts)
      verdict = "starts at " + chart::significant(m.f_mhz, 6) + " MHz with |loop| " +
                chart::significant(m.loop_mag, 4);
  }
  const std::vector<double> spurious = startup::spurious_mhz(scan.modes);
  verdict +=
      spurious.empty() ? "; no spurious mode" : "; " + std::to_string(spurious.size()) + " spurious mode(s)";
  data.verdict = verdict;
  for (const startup::TuningRow& row : tuning.rows) data.tuning.push_back({row.ct_pf, row.f_mhz, row.starts});
  chart::YieldChart y;
  y.trials = trials.trials.size();
  y.starting = trials.starting;
  y.yield = trials.yield;
  y.yield_low = trials.yield_low;
  y.yield_high = trials.yield_high;
  // The window is symmetric as a ratio, not in MHz: a capture of 0.25 would give 300 / 1.25 = 240
  // up to 300 * 1.25 = 375 MHz.
  y.window_low_mhz = f0 / (1 + settings.capture);
  y.window_high_mhz = f0 * (1 + settings.capture);
  // A trial that does not start adds no frequency, so this list can be shorter than y.trials.
  for (const startup::Trial& t : trials.trials)
    if (t.starts) y.f_osc_mhz.push_back(t.f_osc_mhz);
  data.yield = y;

  std::ofstream(argv[1]) << chart::loop_svg(data);
  // A percentile without a value prints as -1, which cannot be mistaken for a frequency.
  std::printf("L %.6g -> %g nH, C2 %.6g -> %g pF; %s; yield %g [%g, %g]; p5 %g p50 %g p95 %g\n", r.l_nh,
              b.l_nh, r.c2_pf, b.c2_pf, verdict.c_str(), trials.yield, trials.yield_low, trials.yield_high,
              trials.f_osc_p5_mhz.value_or(-1), trials.f_osc_p50_mhz.value_or(-1),
              trials.f_osc_p95_mhz.value_or(-1));
  if (tuning.range)
    std::printf("tuning: starts over CT %g..%g pF, %g..%g MHz%s\n", tuning.range->ct_low_pf,
                tuning.range->ct_high_pf, tuning.range->f_at_ct_low_mhz, tuning.range->f_at_ct_high_mhz,
                tuning.range->without_gaps ? "" : " (with gaps)");
  return 0;
}
