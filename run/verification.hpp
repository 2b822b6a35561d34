#pragma once
// The checks a run adds to a model's design point, from the device's whole
// band: with --verify the modes of the stage built with the design's parts
// (the standard ones with --series), and with --series the buildable choice
// among the standard values on either side of L and of C2. Both read the
// record's own values, so they hold for every model.

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "design/grid_point.hpp"
#include "design/model.hpp"
#include "startup/design_point.hpp"
#include "startup/tolerance.hpp"
#include "startup/tuning.hpp"
#include "touchstone/touchstone.hpp"

namespace run {

// The device's records as the start-up engine takes them, converted on up
// to `threads` threads (the result is the same for any number).
std::vector<startup::DeviceSample> band_of(const touchstone::Device& device, unsigned threads = 1);

// Whether the settings ask for anything of verify_record.
bool checks_asked(const design::Settings& settings);

// The band a design run's checks need: band_of() when checks_asked(), else
// empty (a large device's band costs as much time and memory as its
// records, for nothing when no point is checked).
std::vector<startup::DeviceSample> band_for_checks(const touchstone::Device& device,
                                                   const design::Settings& settings, unsigned threads);

// Fills the record's verification and buildable columns; a point that does
// not oscillate, or has no part to build, keeps them empty.
void verify_record(startup::Band band, const design::Settings& settings, design::Record& record);

// The six parts of a built stage, declared once: the name its option and
// its tolerance take (--re, re=1%), its key in the results (re_ohm), and
// where the stage and the tolerances hold it. In the order of the JSON's
// "stage".
struct PartInfo {
  const char* name;
  const char* key;
  std::string_view unit;
  std::string_view meaning;
  double startup::Stage::*value;
  double startup::Tolerances::*tolerance;
};
// The parts the stage shares with a design point take its words.
inline constexpr const design::ElementInfo& re_part = design::info(design::Element::re);
inline constexpr const design::ElementInfo& c1_part = design::info(design::Element::c1);
inline constexpr const design::ElementInfo& ct_part = design::info(design::Element::ct);
inline constexpr const design::ElementInfo& rl_part = design::info(design::Element::rl);
inline constexpr std::array<PartInfo, 6> stage_parts = {{
    {"re", "re_ohm", re_part.unit, re_part.meaning, &startup::Stage::re_ohm, &startup::Tolerances::re},
    {"c1", "c1_pf", c1_part.unit, c1_part.meaning, &startup::Stage::c1_pf, &startup::Tolerances::c1},
    {"l", "l_nh", "nH", "inductor L at the collector", &startup::Stage::l_nh, &startup::Tolerances::l},
    {"ct", "ct_pf", ct_part.unit, ct_part.meaning, &startup::Stage::ct_pf, &startup::Tolerances::ct},
    {"rl", "rl_ohm", rl_part.unit, rl_part.meaning, &startup::Stage::rl_ohm, &startup::Tolerances::rl},
    {"c2", "c2_pf", "pF", "input capacitor C2", &startup::Stage::c2_pf, &startup::Tolerances::c2},
}};
// The part of that name, or null.
const PartInfo* find_stage_part(std::string_view name);

// rfstage verify: what to examine of one built stage.
struct VerificationRequest {
  startup::Stage stage;
  std::optional<double> f0_mhz;                          // the intended frequency
  std::optional<startup::TrialSettings> trial_settings;  // the tolerance trials (needs f0)
  std::vector<double> tune_ct_pf;                        // the tuning over CT (needs f0)
};

// What it found.
struct Verification {
  VerificationRequest request;
  double band_low_mhz = 0, band_high_mhz = 0;
  startup::BandScan scan;
  std::optional<startup::ToleranceResult> tolerance;
  std::optional<startup::Tuning> tuning;
};

// Throws UsageError with the CLI's words for a negative part, a capture
// window of 0, the trials or the tuning without f0, or f0 outside the band.
void check_request(startup::Band band, const VerificationRequest& request);

// The stage's modes across the band, and the trials and the tuning asked
// for, on up to `threads` threads (the result is the same for any number).
// With `stop` set the remaining trials are skipped: the caller checks it.
// `poll`, when given, is called now and then on the calling thread while
// the trials run (a front end checks for Ctrl-C there and sets `stop`).
Verification verify_stage(startup::Band band, const VerificationRequest& request, unsigned threads,
                          const std::atomic<bool>* stop = nullptr,
                          const std::function<void()>& poll = nullptr);

}  // namespace run
