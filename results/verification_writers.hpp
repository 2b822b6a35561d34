#pragma once
// What `rfstage verify` writes: the modes of one built stage as JSON, CSV
// or a table for a person, every tolerance trial as CSV, and the chart.
//
// JSON: {"rfstage": VERSION, "device": PATH,
//        "stage": {"re_ohm", "c1_pf", "l_nh", "ct_pf", "rl_ohm", "c2_pf"},
//        "f0_mhz": number or null, "band_mhz": [fmin, fmax],
//        "modes": [{"f_mhz", "loop_mag", "phase_slope_deg_per_mhz", "loaded_q", "starts", "intended"}],
//        "tolerance": {...}, "tuning": [...]}
// the last two only when asked for. Numbers are the shortest decimals that
// read back to the same double; a value that is not known is null.

#include <optional>
#include <string>

#include "chart/loop_chart.hpp"
#include "run/verification.hpp"

namespace results {

struct VerificationReport {
  std::string device;   // the device argument as given ("-": standard input)
  std::string version;  // rfstage's
  run::Verification found;
};

std::string verification_json(const VerificationReport& report);
// One row a mode under the header f_mhz,loop_mag,phase_slope_deg_per_mhz,loaded_q,starts,intended.
std::string verification_csv(const VerificationReport& report);
// The modes, the band and the verdict; the trials and the tuning when given.
std::string verification_table(const VerificationReport& report);
// One line: where it starts and with what margin, its spurious modes; or
// that it does not start.
std::string verdict(const VerificationReport& report);

// Every trial in order under the header
// trial,re_ohm,c1_pf,l_nh,ct_pf,c2_pf,rl_ohm,starts,f_osc_mhz,loop_mag;
// f_osc_mhz and loop_mag empty for a trial that does not start.
std::string samples_csv(const startup::ToleranceResult& tolerance);

chart::LoopChartData verification_chart(const VerificationReport& report);

}  // namespace results
