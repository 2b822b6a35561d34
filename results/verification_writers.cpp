/*
 * Turns a verification report into a verdict in words, JSON, CSV of the modes, a table to read,
 * CSV of the tolerance trials and the data of a chart. Each writer only reads its argument and
 * returns a new value, so the order of calls does not matter. The table and the chart take their
 * verdict from the same function and so agree. Texts for programs carry the shortest decimals,
 * while texts for people are rounded to a few digits. Tolerance and tuning parts are left out when
 * the report does not hold them.
 */
#include "results/verification_writers.hpp"

#include <cmath>
#include <cstdio>

#include "chart/markup.hpp"
#include "design/number_text.hpp"
#include "results/cell_text.hpp"

namespace results {

namespace {

// A JSON number, or null where it is not finite.
std::string json_number(double value) {
  // JSON has no notation for NaN or infinity; writing one would make the whole document unreadable
  // to a parser.
  if (!std::isfinite(value)) return "null";
  return design::shortest(value);
}
// An absent value and one that is present but not finite both come out as null, so a reader of the
// JSON cannot tell them apart.
std::string json_number(const std::optional<double>& value) {
  return value ? json_number(*value) : std::string("null");
}
// The CSV writers use these words too, so a change here alters both formats.
const char* json_flag(bool flag) { return flag ? "true" : "false"; }

// A CSV cell: the shortest decimal, empty where not finite.
std::string csv_number(double value) {
  return std::isfinite(value) ? design::shortest(value) : std::string();
}

// For a person: the given significant digits.
std::string digits(double value, int count) {
  if (!std::isfinite(value)) return "-";
  return chart::significant(value, count);
}

// Takes a fraction, not a percentage: 0.05 is handed on as 5, with four significant digits.
std::string percent(double fraction) { return digits(100.0 * fraction, 4) + " %"; }

// Pads on the left so that columns line up at their right edge: "yes" in a width of 8 gets five
// spaces. Text that fills or exceeds the width still gets one space, which keeps it apart from its
// neighbour but pushes the rest of the line to the right.
void append_aligned(std::string& line, const std::string& text, std::size_t width) {
  line.append(text.size() < width ? width - text.size() : 1, ' ');
  line.append(text);
}

std::string stage_words(const startup::Stage& s) {
  return "RE " + digits(s.re_ohm, 6) + " ohm, C1 " + digits(s.c1_pf, 6) + " pF, L " + digits(s.l_nh, 6) +
         " nH, CT " + digits(s.ct_pf, 6) + " pF, RL " + digits(s.rl_ohm, 6) + " ohm, C2 " +
         digits(s.c2_pf, 6) + " pF";
}

std::string tolerance_words(const startup::Tolerances& t) {
  std::string words;
  const std::pair<const char*, double> parts[] = {{"l", t.l},   {"c2", t.c2}, {"re", t.re},
                                                  {"c1", t.c1}, {"ct", t.ct}, {"rl", t.rl}};
  for (const auto& [name, value] : parts) {
    // Parts with a tolerance of exactly 0 are not varied and are not named; if that leaves
    // nothing, the result is "no part".
    if (value == 0) continue;
    words += (words.empty() ? "" : ", ") + std::string(name) + " " + percent(value);
  }
  return words.empty() ? std::string("no part") : words;
}

// Gives the first mode marked intended, or null if there is none. The pointer leads into the
// caller's vector and is good only as long as that vector is unchanged.
const startup::Mode* intended_mode(const std::vector<startup::Mode>& modes) {
  for (const startup::Mode& m : modes)
    if (m.intended) return &m;
  return nullptr;
}

std::string mode_place(const startup::Mode& m) {
  return digits(m.f_mhz, 8) + " MHz (|loop| " + digits(m.loop_mag, 5) + ")";
}

}  // namespace

// With a requested f0 only the intended mode decides whether the stage starts, and other starting
// modes are reported beside it. Without one, any starting mode is enough and the one with the
// largest loop magnitude leads the sentence.
std::string verdict(const VerificationReport& report) {
  const std::vector<startup::Mode>& modes = report.found.scan.modes;
  std::vector<const startup::Mode*> starting;
  for (const startup::Mode& m : modes)
    if (m.starts) starting.push_back(&m);
  // Modes are told apart by address, which works because these pointers and the one from
  // intended_mode lead into the same vector. Passing null leaves no mode out.
  const auto others = [&starting](const startup::Mode* except) {
    std::string list;
    for (const startup::Mode* m : starting)
      if (m != except) list += (list.empty() ? "" : ", ") + digits(m->f_mhz, 8);
    return list;
  };
  if (report.found.request.f0_mhz) {
    const startup::Mode* intended = intended_mode(modes);
    if (intended != nullptr && intended->starts) {
      const std::string spurious = others(intended);
      return "starts at " + digits(intended->f_mhz, 8) + " MHz with margin |loop| " +
             digits(intended->loop_mag, 5) +
             (spurious.empty() ? "; no spurious mode" : "; spurious modes at " + spurious + " MHz");
    }
    // Reached when no mode is intended or the intended one does not start. Either way it is not
    // among the starting modes, so others(nullptr) can list them all without naming it as an
    // alternative to itself.
    std::string words = "does not start near " + digits(*report.found.request.f0_mhz, 8) + " MHz";
    if (intended != nullptr) words += ": the mode nearest it is at " + mode_place(*intended);
    if (!starting.empty()) words += "; it starts instead at " + others(nullptr) + " MHz";
    return words;
  }
  if (starting.empty()) {
    // Stays null only when the scan found no modes at all. The strict comparison keeps the earlier
    // of two equally strong modes.
    const startup::Mode* strongest = nullptr;
    for (const startup::Mode& m : modes)
      if (strongest == nullptr || m.loop_mag > strongest->loop_mag) strongest = &m;
    return strongest == nullptr ? "does not start: no mode in the band"
                                : "does not start: the strongest mode is at " + mode_place(*strongest);
  }
  // The list is not empty here, because the case above has returned, so front() is valid.
  const startup::Mode* strongest = starting.front();
  for (const startup::Mode* m : starting)
    if (m->loop_mag > strongest->loop_mag) strongest = m;
  const std::string also = others(strongest);
  return "starts at " + digits(strongest->f_mhz, 8) + " MHz with margin |loop| " +
         digits(strongest->loop_mag, 5) + (also.empty() ? "" : "; also at " + also + " MHz");
}

// The members are joined by hand, so text values go through json_string for quoting. An f0 that
// was not requested is written as null, whereas tolerance and tuning are missing as keys when they
// were not computed; readers must allow for both.
std::string verification_json(const VerificationReport& report) {
  const startup::Stage& s = report.found.request.stage;
  std::string text =
      "{\"rfstage\": " + json_string(report.version) + ", \"device\": " + json_string(report.device);
  text += ", \"stage\": {";
  // The table of parts supplies both the key and the member pointer that reads the value from the
  // stage, so its order is the order in the JSON. Comparing addresses with the first element
  // leaves out the comma before it.
  for (const run::PartInfo& part : run::stage_parts)
    text += std::string(&part == run::stage_parts.data() ? "" : ", ") + json_string(part.key) + ": " +
            json_number(s.*part.value);
  text += "}";
  text += ", \"f0_mhz\": " + json_number(report.found.request.f0_mhz);
  text += ", \"band_mhz\": [" + json_number(report.found.band_low_mhz) + ", " +
          json_number(report.found.band_high_mhz) + "]";
  text += ", \"modes\": [";
  for (std::size_t i = 0; i < report.found.scan.modes.size(); ++i) {
    const startup::Mode& m = report.found.scan.modes[i];
    text += std::string(i > 0 ? ", " : "") + "{\"f_mhz\": " + json_number(m.f_mhz) +
            ", \"loop_mag\": " + json_number(m.loop_mag) +
            ", \"phase_slope_deg_per_mhz\": " + json_number(m.phase_slope_deg_per_mhz) +
            ", \"loaded_q\": " + json_number(m.loaded_q) + ", \"starts\": " + json_flag(m.starts) +
            ", \"intended\": " + json_flag(m.intended) + "}";
  }
  text += "]";
  // The result and its settings are separate optionals and both are dereferenced below, so both
  // must be present.
  if (report.found.tolerance && report.found.request.trial_settings) {
    const startup::TrialSettings& ts = *report.found.request.trial_settings;
    const startup::ToleranceResult& t = *report.found.tolerance;
    const startup::Tolerances& tol = ts.tolerance;
    text += ", \"tolerance\": {\"parts\": {\"re\": " + json_number(tol.re) +
            ", \"c1\": " + json_number(tol.c1) + ", \"l\": " + json_number(tol.l) +
            ", \"ct\": " + json_number(tol.ct) + ", \"rl\": " + json_number(tol.rl) +
            ", \"c2\": " + json_number(tol.c2) + "}";
    // json_number takes a double, which cannot hold every integer above 2^53; to_string keeps all
    // digits of a large seed.
    text += ", \"trials\": " + std::to_string(ts.trials) + ", \"seed\": " + std::to_string(ts.seed) +
            ", \"distribution\": " + json_string(startup::distribution_name(ts.distribution)) +
            ", \"capture\": " + json_number(ts.capture) + ", \"yield\": " + json_number(t.yield) +
            ", \"yield_low\": " + json_number(t.yield_low) +
            ", \"yield_high\": " + json_number(t.yield_high) +
            ", \"f_osc_p5_mhz\": " + json_number(t.f_osc_p5_mhz) +
            ", \"f_osc_p50_mhz\": " + json_number(t.f_osc_p50_mhz) +
            ", \"f_osc_p95_mhz\": " + json_number(t.f_osc_p95_mhz) + "}";
  }
  if (report.found.tuning) {
    text += ", \"tuning\": [";
    // A row stays in the list even if its frequency, loop magnitude or slope is absent; those
    // become null, so there is one entry for each CT value in the tuning result.
    for (std::size_t i = 0; i < report.found.tuning->rows.size(); ++i) {
      const startup::TuningRow& row = report.found.tuning->rows[i];
      text += std::string(i > 0 ? ", " : "") + "{\"ct_pf\": " + json_number(row.ct_pf) +
              ", \"f_mhz\": " + json_number(row.f_mhz) + ", \"loop_mag\": " + json_number(row.loop_mag) +
              ", \"starts\": " + json_flag(row.starts) +
              ", \"kvco_mhz_per_pf\": " + json_number(row.kvco_mhz_per_pf) + "}";
    }
    text += "]";
  }
  return text + "}\n";
}

// The cells must follow the order of the heading. With no modes the heading stands alone, so the
// result is never an empty text.
std::string verification_csv(const VerificationReport& report) {
  std::string text = "f_mhz,loop_mag,phase_slope_deg_per_mhz,loaded_q,starts,intended\n";
  for (const startup::Mode& m : report.found.scan.modes)
    text += csv_number(m.f_mhz) + "," + csv_number(m.loop_mag) + "," + csv_number(m.phase_slope_deg_per_mhz) +
            "," + csv_number(m.loaded_q) + "," + json_flag(m.starts) + "," + json_flag(m.intended) + "\n";
  return text;
}

std::string verification_table(const VerificationReport& report) {
  std::string text = "device " + report.device + "; band " + digits(report.found.band_low_mhz, 8) + " to " +
                     digits(report.found.band_high_mhz, 8) + " MHz\n";
  text += "stage " + stage_words(report.found.request.stage);
  if (report.found.request.f0_mhz) text += "; f0 " + digits(*report.found.request.f0_mhz, 8) + " MHz";
  text += "\n\n";
  if (report.found.scan.modes.empty()) {
    text += "no mode in the band (the loop's angle never passes 0 with a positive real part)\n";
  } else {
    std::string heading;
    // These widths must equal the ones given to append_aligned for the rows below, or headings and
    // numbers drift apart. They add up to 69 characters a line.
    for (const auto& [name, width] : {std::pair<const char*, std::size_t>{"F MHz", 14},
                                      {"|LOOP|", 11},
                                      {"SLOPE DEG/MHz", 15},
                                      {"LOADED Q", 11},
                                      {"STARTS", 8},
                                      {"INTENDED", 10}})
      append_aligned(heading, name, width);
    text += heading + "\n";
    for (const startup::Mode& m : report.found.scan.modes) {
      std::string line;
      // Nine digits and a decimal point take 10 of the 14 places, which leaves a visible gap
      // before the next column.
      append_aligned(line, digits(m.f_mhz, 9), 14);
      append_aligned(line, digits(m.loop_mag, 5), 11);
      append_aligned(line, digits(m.phase_slope_deg_per_mhz, 5), 15);
      append_aligned(line, digits(m.loaded_q, 5), 11);
      append_aligned(line, m.starts ? "yes" : "no", 8);
      append_aligned(line, m.intended ? "yes" : "no", 10);
      text += line + "\n";
    }
  }
  text += "\n" + verdict(report) + "\n";
  if (report.found.tolerance && report.found.request.trial_settings) {
    const startup::TrialSettings& ts = *report.found.request.trial_settings;
    const startup::ToleranceResult& t = *report.found.tolerance;
    text += "\ntolerance: " + std::to_string(ts.trials) + " trials with " + tolerance_words(ts.tolerance) +
            " (" + startup::distribution_name(ts.distribution) + ", seed " + std::to_string(ts.seed) +
            ", capture " + percent(ts.capture) + "): yield " + percent(t.yield) + " (95 % interval " +
            percent(t.yield_low) + " to " + percent(t.yield_high) + ")";
    // Only the median is tested; the 5 % and 95 % values are dereferenced on the strength of it,
    // so the three must be set together.
    if (t.f_osc_p50_mhz)
      text += "; f_osc " + digits(*t.f_osc_p5_mhz, 7) + " / " + digits(*t.f_osc_p50_mhz, 7) + " / " +
              digits(*t.f_osc_p95_mhz, 7) + " MHz at 5 / 50 / 95 %";
    text += "\n";
  }
  if (report.found.tuning) {
    text += "\ntuning over CT (the other parts fixed):\n";
    std::string heading;
    // As in the table of modes, these widths are repeated in the rows below and must be changed
    // together with them.
    for (const auto& [name, width] : {std::pair<const char*, std::size_t>{"CT pF", 10},
                                      {"F MHz", 14},
                                      {"|LOOP|", 11},
                                      {"STARTS", 8},
                                      {"KVCO MHz/pF", 13}})
      append_aligned(heading, name, width);
    text += heading + "\n";
    for (const startup::TuningRow& row : report.found.tuning->rows) {
      std::string line;
      append_aligned(line, digits(row.ct_pf, 6), 10);
      // The value is tested before it is dereferenced. An absent one shows as "-", the same sign
      // that digits gives for a number that is not finite.
      append_aligned(line, row.f_mhz ? digits(*row.f_mhz, 9) : "-", 14);
      append_aligned(line, row.loop_mag ? digits(*row.loop_mag, 5) : "-", 11);
      append_aligned(line, row.starts ? "yes" : "no", 8);
      append_aligned(line, row.kvco_mhz_per_pf ? digits(*row.kvco_mhz_per_pf, 5) : "-", 13);
      text += line + "\n";
    }
    // The frequencies are printed in the order of the CT ends they belong to, not by size, so the
    // first may be the higher one.
    if (const auto& range = report.found.tuning->range)
      text += "tuning range: CT " + digits(range->ct_low_pf, 6) + " to " + digits(range->ct_high_pf, 6) +
              " pF (" + digits(range->f_at_ct_low_mhz, 8) + " to " + digits(range->f_at_ct_high_mhz, 8) +
              " MHz), " +
              (range->without_gaps ? "starting at every CT between"
                                   : "with CT values between that do not start") +
              "\n";
    else
      text += "tuning range: none (the followed mode starts at no CT given)\n";
  }
  return text;
}

// Writes a row for every trial, numbered from 0, including those that do not start. Their f_osc
// and loop magnitude cells are left empty, so that averages taken over these columns cover only
// starting trials.
std::string samples_csv(const startup::ToleranceResult& tolerance) {
  std::string text = "trial,re_ohm,c1_pf,l_nh,ct_pf,c2_pf,rl_ohm,starts,f_osc_mhz,loop_mag\n";
  for (std::size_t i = 0; i < tolerance.trials.size(); ++i) {
    const startup::Trial& t = tolerance.trials[i];
    const startup::Stage& s = t.stage;
    // C2 comes before RL here, as in the heading and unlike the order in stage_words.
    text += std::to_string(i) + "," + csv_number(s.re_ohm) + "," + csv_number(s.c1_pf) + "," +
            csv_number(s.l_nh) + "," + csv_number(s.ct_pf) + "," + csv_number(s.c2_pf) + "," +
            csv_number(s.rl_ohm) + "," + json_flag(t.starts) + "," +
            (t.starts ? csv_number(t.f_osc_mhz) : "") + "," + (t.starts ? csv_number(t.loop_mag) : "") + "\n";
  }
  return text;
}

chart::LoopChartData verification_chart(const VerificationReport& report) {
  chart::LoopChartData data;
  // A device given as "-" is titled as standard input.
  data.title = "rfstage verify: " + (report.device == "-" ? std::string("standard input") : report.device);
  data.subtitle = stage_words(report.found.request.stage);
  data.verdict = verdict(report);
  data.f0_mhz = report.found.request.f0_mhz;
  // std::arg gives radians between -pi and pi, so the chart gets degrees between -180 and 180: a
  // loop value of 0 + 1i becomes magnitude 1 at 90 degrees.
  for (const startup::LoopSample& s : report.found.scan.samples)
    data.loop.push_back({s.freq_mhz, std::abs(s.loop), std::arg(s.loop) * 180.0 / exact::pi});
  for (const startup::Mode& m : report.found.scan.modes)
    data.modes.push_back({m.f_mhz, m.loop_mag, m.loaded_q, m.starts, m.intended});
  if (report.found.tuning)
    for (const startup::TuningRow& row : report.found.tuning->rows)
      data.tuning.push_back({row.ct_pf, row.f_mhz, row.starts});
  // Unlike the JSON and the table, the chart also needs f0 here, because its capture window is
  // laid around that frequency. Without f0 the yield stays unset.
  if (report.found.tolerance && report.found.request.trial_settings && report.found.request.f0_mhz) {
    const startup::ToleranceResult& t = *report.found.tolerance;
    chart::YieldChart y;
    y.trials = t.trials.size();
    y.starting = t.starting;
    y.yield = t.yield;
    y.yield_low = t.yield_low;
    y.yield_high = t.yield_high;
    // The window is even in ratio, not in MHz: with f0 at 100 and a capture of 0.25 it runs from
    // 100 / 1.25 = 80 to 100 * 1.25 = 125.
    y.window_low_mhz = *report.found.request.f0_mhz / (1 + report.found.request.trial_settings->capture);
    y.window_high_mhz = *report.found.request.f0_mhz * (1 + report.found.request.trial_settings->capture);
    // Trials that do not start add no frequency, so this list can be shorter than the trial count,
    // or empty.
    for (const startup::Trial& trial : t.trials)
      if (trial.starts) y.f_osc_mhz.push_back(trial.f_osc_mhz);
    data.yield = y;
  }
  return data;
}

}  // namespace results
