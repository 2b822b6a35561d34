#include "cli/verify_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <thread>

#include "cli/command_line.hpp"
#include "cli/files.hpp"
#include "cli/interrupt.hpp"
#include "cli/nearest.hpp"
#include "cli/usage_error.hpp"
#include "cli/values.hpp"
#include "design/number_text.hpp"
#include "results/output_file.hpp"
#include "results/verification_writers.hpp"
#include "run/frequencies.hpp"
#include "run/reading_tasks.hpp"
#include "run/verification.hpp"

namespace cli {

namespace {

// One number of 0 or more, as typed.
double part_value(const std::string& text, const std::string& option) {
  const std::vector<run::TypedValue> values = parse_values(text, option);
  if (values.size() != 1)
    throw UsageError(option + ": " + std::to_string(values.size()) + " values given; a stage has one",
                     "give one number (a design point's value, or a standard part)");
  const double value = values.front().exact;
  if (value < 0)
    throw UsageError(option + ": " + design::shortest(value) + " is negative", "a part is 0 or more");
  return value;
}

// "5%" is 0.05, and so is "0.05".
double fraction(std::string_view text, const std::string& what) {
  const bool percent = !text.empty() && text.back() == '%';
  if (percent) text.remove_suffix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0)
    throw UsageError(
        what + ": '" + std::string(text) + (percent ? "%" : "") + "' is not a fraction or percentage",
        "write 5% or 0.05");
  return percent ? value / 100.0 : value;
}

// "l=5%,c2=5%,re=1%": each of the six parts at most once.
startup::Tolerances tolerances(const std::string& text) {
  startup::Tolerances tolerance;
  const std::pair<const char*, double startup::Tolerances::*> parts[] = {
      {"re", &startup::Tolerances::re}, {"c1", &startup::Tolerances::c1}, {"l", &startup::Tolerances::l},
      {"ct", &startup::Tolerances::ct}, {"rl", &startup::Tolerances::rl}, {"c2", &startup::Tolerances::c2}};
  std::vector<std::string> names, seen;
  for (const auto& [name, member] : parts) names.emplace_back(name);
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    const std::string item = text.substr(begin, end - begin);
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos)
      throw UsageError("--tolerance: '" + item + "' is not PART=TOLERANCE", "for example l=5%,c2=5%,re=1%");
    const std::string name = lowered(item.substr(0, equals));
    const auto part =
        std::find_if(std::begin(parts), std::end(parts), [&name](const auto& p) { return name == p.first; });
    if (part == std::end(parts)) {
      const std::string near = nearest(name, names);
      throw UsageError(
          "--tolerance: '" + name + "' is not a part",
          near.empty() ? "the parts are re, c1, l, ct, rl and c2" : "did you mean " + near + "?");
    }
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      throw UsageError("--tolerance: " + name + " is given twice");
    seen.push_back(name);
    tolerance.*(part->second) = fraction(item.substr(equals + 1), "--tolerance " + name);
    begin = end + 1;
  }
  return tolerance;
}

// The trials and the tuning shared out over the threads, each task skipped
// once a signal asks the run to stop.
startup::ParallelFor parallel_for(unsigned threads) {
  return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
    run::run_tasks(threads, count, [&task](std::size_t i) {
      if (!stop_requested().load(std::memory_order_relaxed)) task(i);
    });
  };
}

void write_file(const std::string& path, const std::string& text) {
  results::OutputFile file(path);
  file.write(text);
  file.commit();
}

}  // namespace

int run_verify(const VerifyOptions& options) {
  startup::Stage stage;
  stage.re_ohm = part_value(options.re, "--re");
  stage.c1_pf = part_value(options.c1, "--c1");
  stage.l_nh = part_value(options.l, "--l");
  stage.ct_pf = part_value(options.ct, "--ct");
  stage.rl_ohm = part_value(options.rl, "--rl");
  stage.c2_pf = part_value(options.c2, "--c2");
  std::optional<double> f0;
  if (options.f0) f0 = part_value(*options.f0, "--f0");
  std::optional<startup::TrialSettings> trials;
  if (options.tolerance) {
    startup::TrialSettings settings;
    settings.tolerance = tolerances(*options.tolerance);
    settings.trials = options.trials;
    settings.seed = options.seed;
    settings.distribution =
        options.distribution == "normal" ? startup::Distribution::normal : startup::Distribution::uniform;
    settings.capture = fraction(options.capture, "--capture");
    if (!(settings.capture > 0)) throw UsageError("--capture: the window must be wider than 0");
    trials = settings;
  }
  std::vector<double> cts;
  if (options.tune_ct)
    for (const run::TypedValue& value : parse_values(*options.tune_ct, "--tune-ct")) {
      if (value.exact < 0)
        throw UsageError("--tune-ct: " + design::shortest(value.exact) + " pF is negative");
      cts.push_back(value.exact);
    }
  std::vector<std::pair<const char*, std::string>> files;
  if (options.output != "-") files.emplace_back("-o", options.output);
  if (options.chart) files.emplace_back("--chart", *options.chart);
  if (options.samples) files.emplace_back("--samples", *options.samples);
  check_distinct_files(options.device, files);
  check_ending("--chart", options.chart, {"svg"}, "SVG");

  const unsigned threads = thread_count(options.jobs);
  const touchstone::Device device = read_device("rfstage verify", options.device, threads, options.quiet);
  const std::vector<startup::DeviceSample> band = run::band_of(device);
  results::VerificationReport report;
  report.device = options.device;
  report.version = version();
  report.stage = stage;
  report.f0_mhz = f0;
  report.band_low_mhz = band.front().freq_mhz;
  report.band_high_mhz = band.back().freq_mhz;
  if (f0 && (*f0 < report.band_low_mhz || *f0 > report.band_high_mhz))
    throw UsageError("--f0: " + design::shortest(*f0) + " MHz is outside the band of the file (" +
                         design::shortest(report.band_low_mhz) + " to " +
                         design::shortest(report.band_high_mhz) + " MHz)",
                     "a mode outside the measured band cannot be seen");

  install_interrupt_handlers();
  const startup::ParallelFor parallel = parallel_for(threads);
  report.scan = startup::scan_band(band, stage, f0);
  if (trials) {
    report.trial_settings = trials;
    report.tolerance = startup::tolerance_trials(band, stage, *f0, *trials, parallel);
  }
  if (!cts.empty()) report.tuning = startup::tune_ct(band, stage, *f0, cts, parallel);
  if (stop_requested()) {
    std::cerr << "rfstage verify: interrupted; no file written\n";
    return 128 + stop_signal();
  }

  switch (format_for(options.format, options.output)) {
    case results::Format::table: write_file(options.output, results::verification_table(report)); break;
    case results::Format::csv: write_file(options.output, results::verification_csv(report)); break;
    case results::Format::json: write_file(options.output, results::verification_json(report)); break;
  }
  if (options.samples) write_file(*options.samples, results::samples_csv(*report.tolerance));
  if (options.chart) write_file(*options.chart, chart::loop_svg(results::verification_chart(report)));
  return exit_completed;
}

}  // namespace cli
