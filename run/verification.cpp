/*
 * Turns a device's records into the band the start-up engine reads, and uses that band to check
 * either the points of a design run or one built stage. For a design run, band_for_checks()
 * supplies the band and verify_record() adds results to a record from the record's own values. For
 * a single stage, verify_stage() first has check_request() reject bad input, then scans the band
 * and runs the trials and the tuning as parallel tasks. The checks take the first and last samples
 * as the band's limits, so there the band must not be empty and must run upwards in frequency.
 */
#include "run/verification.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "design/number_text.hpp"
#include "run/errors.hpp"
#include "run/grid.hpp"
#include "run/reading_tasks.hpp"

namespace run {

std::vector<startup::DeviceSample> band_of(const touchstone::Device& device, unsigned threads) {
  const std::vector<touchstone::NetworkRecord>& records = device.network;
  std::vector<startup::DeviceSample> band(records.size());
  // Four sines and cosines a record: parts of 64k records keep each task
  // long against its start.
  constexpr std::size_t part = std::size_t{1} << 16;
  // Rounds the number of parts up: 150000 records make three tasks, the last with 18928 records,
  // and no records make none. Each task writes only its own elements of the presized vector, so no
  // lock is needed and the order stays that of the records.
  run_tasks(threads, (records.size() + part - 1) / part, [&](std::size_t task) {
    const std::size_t end = std::min(records.size(), (task + 1) * part);
    for (std::size_t i = task * part; i < end; ++i) {
      const touchstone::NetworkRecord& r = records[i];
      band[i] = {r.frequency_mhz,
                 {touchstone::to_complex(r.s11), touchstone::to_complex(r.s12), touchstone::to_complex(r.s21),
                  touchstone::to_complex(r.s22)}};
    }
  });
  return band;
}

bool checks_asked(const design::Settings& settings) { return settings.verify || settings.series.has_value(); }

std::vector<startup::DeviceSample> band_for_checks(const touchstone::Device& device,
                                                   const design::Settings& settings, unsigned threads) {
  if (!checks_asked(settings)) return {};
  return band_of(device, threads);
}

void verify_record(startup::Band band, const design::Settings& settings, design::Record& record) {
  // Both parts are dereferenced below, so a record without them stops here. With neither check
  // asked the band is never read, which is why it may then be empty.
  if (record.outcome != outcome::Outcome::oscillates || !record.l_nh || !record.c2_pf) return;
  using design::Element;
  const double f0 = record.freq_mhz.value;
  startup::Stage stage;
  stage.re_ohm = record.value(Element::re).value;
  stage.c1_pf = record.value(Element::c1).value;
  stage.l_nh = record.l_nh->value;
  stage.ct_pf = record.value(Element::ct).value;
  stage.rl_ohm = record.value(Element::rl).value;
  stage.c2_pf = record.c2_pf->value;
  if (settings.series) {
    // Must run before the stage takes the standard parts below, because the choice starts from the
    // design's exact L and C2.
    const startup::BuildableChoice choice = startup::buildable_choice(band, stage, f0, *settings.series);
    if (choice.found) {
      record.l_buildable_nh = design::finite_number(choice.l_nh);
      record.c2_buildable_pf = design::finite_number(choice.c2_pf);
      record.buildable_f_osc_mhz = design::finite_number(choice.f_osc_mhz);
      record.buildable_loop_mag = design::finite_number(choice.loop_mag);
    }
  }
  if (!settings.verify) return;
  // With --series the stage that gets built is the one of standard parts.
  if (settings.series) {
    // Without both standard parts there is no stage to verify; buildable values set above stay in
    // the record.
    if (!record.l_series_nh || !record.c2_series_pf) return;
    stage.l_nh = record.l_series_nh->value;
    stage.c2_pf = record.c2_series_pf->value;
  }
  const startup::PointVerification checked = startup::verify_point(band, stage, f0);
  record.modes_starting = design::Number{static_cast<double>(checked.modes_starting), design::Digits::whole};
  if (checked.oscillation) {
    record.f_osc_mhz = design::finite_number(checked.oscillation->f_mhz);
    record.osc_loop_mag = design::finite_number(checked.oscillation->loop_mag);
    record.loaded_q = design::finite_number(checked.oscillation->loaded_q);
  }
  for (const double f : checked.spurious_mhz) {
    // Puts the separator before every value but the first, as in 120;340.
    if (!record.spurious_mhz.empty()) record.spurious_mhz.push_back(';');
    design::append_number(record.spurious_mhz, design::double_number(f));
  }
}

const PartInfo* find_stage_part(std::string_view name) {
  // The match is exact, case included. The pointer refers to the constant table, so it stays valid
  // for the whole run.
  for (const PartInfo& part : stage_parts)
    if (name == part.name) return &part;
  return nullptr;
}

void check_request(startup::Band band, const VerificationRequest& request) {
  const startup::Stage& s = request.stage;
  for (const PartInfo& part : stage_parts)
    check_part_value(std::string("--") + part.name, s.*part.value, part.unit, part.meaning);
  // No null check is needed, as the table has a "ct" entry.
  const PartInfo& ct = *find_stage_part("ct");
  for (const double value : request.tune_ct_pf) check_part_value("--tune-ct", value, ct.unit, ct.meaning);
  // When both are asked for, the message names --tolerance. Passing this check is what lets
  // verify_stage() dereference f0.
  if (!request.f0_mhz && (request.trial_settings || !request.tune_ct_pf.empty()))
    throw UsageError(std::string(request.trial_settings ? "--tolerance" : "--tune-ct") + " needs --f0",
                     "the trials and the tuning follow the mode nearest the intended frequency");
  if (request.trial_settings) {
    const startup::TrialSettings& t = *request.trial_settings;
    // Written as a negated comparison so that NaN is refused too; the tolerances and f0 below use
    // the same form.
    if (!(t.capture > 0) || !std::isfinite(t.capture))
      throw UsageError("--capture: the window must be wider than 0");
    if (t.trials < 1 || t.trials > 10'000'000) throw UsageError("--trials: from 1 to 10000000 trials");
    const startup::Tolerances& tol = t.tolerance;
    for (const double value : {tol.re, tol.c1, tol.l, tol.ct, tol.rl, tol.c2})
      if (!(value >= 0) || !std::isfinite(value))
        throw UsageError("--tolerance: " + design::shortest(value) + " is not a tolerance",
                         "write 5% or 0.05");
  }
  const double low = band.front().freq_mhz, high = band.back().freq_mhz;
  // Both ends of the band are allowed.
  if (request.f0_mhz && !(*request.f0_mhz >= low && *request.f0_mhz <= high))
    throw UsageError("--f0: " + design::shortest(*request.f0_mhz) + " MHz is outside the band of the file (" +
                         design::shortest(low) + " to " + design::shortest(high) + " MHz)",
                     "a mode outside the measured band cannot be seen");
}

Verification verify_stage(startup::Band band, const VerificationRequest& request, unsigned threads,
                          const std::atomic<bool>* stop, const std::function<void()>& poll) {
  check_request(band, request);
  const std::thread::id caller = std::this_thread::get_id();
  const startup::ParallelFor parallel = [threads, stop, &poll, caller](
                                            std::size_t count, const std::function<void(std::size_t)>& task) {
    run_tasks(threads, count, [&task, stop, &poll, caller](std::size_t i) {
      // Polling comes before the stop test, so a stop set by poll already skips this task. Tasks
      // on other threads never call poll.
      if (poll && std::this_thread::get_id() == caller) poll();
      // A skipped task still counts as run and leaves its result unfilled, so after a stop the
      // results may be incomplete. Relaxed order is enough because the flag carries no other data.
      if (stop == nullptr || !stop->load(std::memory_order_relaxed)) task(i);
    });
  };
  Verification result;
  result.request = request;
  result.band_low_mhz = band.front().freq_mhz;
  result.band_high_mhz = band.back().freq_mhz;
  const startup::Stage& stage = request.stage;
  // The scan gets neither the stop flag nor the task runner, so a stop does not shorten it.
  result.scan = startup::scan_band(band, stage, request.f0_mhz);
  if (request.trial_settings)
    result.tolerance =
        startup::tolerance_trials(band, stage, *request.f0_mhz, *request.trial_settings, parallel);
  if (!request.tune_ct_pf.empty())
    result.tuning = startup::tune_ct(band, stage, *request.f0_mhz, request.tune_ct_pf, parallel);
  return result;
}

}  // namespace run
