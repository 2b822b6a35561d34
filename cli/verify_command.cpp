/*
 * Carries out one verification, from the option texts to the written results. The texts become a
 * stage and a request, and the file names are checked, before the device is read, so a usage error
 * there costs no computation. The device's band and the request then go to run::verify_stage,
 * whose findings fill the report that all the writers draw on. Errors travel as exceptions; an
 * interrupted run returns its own status before any result is written.
 */
#include "cli/verify_command.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

#include "cli/files.hpp"
#include "cli/interrupt.hpp"
#include "cli/nearest.hpp"
#include "cli/usage_error.hpp"
#include "cli/values.hpp"
#include "design/number_text.hpp"
#include "results/output_file.hpp"
#include "results/verification_writers.hpp"
#include "run/frequencies.hpp"
#include "run/verification.hpp"

namespace cli {

namespace {

// One number, as typed (run::check_request refuses a negative part).
double part_value(const std::string& text, const std::string& option) {
  const std::vector<run::TypedValue> values = parse_values(text, option);
  // The text goes through the full list parser, so "1,2" is parsed and then refused by its count,
  // while a range of one value such as 7:7:1 is accepted.
  if (values.size() != 1)
    throw UsageError(option + ": " + std::to_string(values.size()) + " values given; a stage has one",
                     "give one number (a design point's value, or a standard part)");
  // The exact field keeps the typed number's double; the value rounded to single would lose
  // digits.
  return values.front().exact;
}

// "5%" is 0.05, and so is "0.05".
double fraction(std::string_view text, const std::string& what) {
  // The sign has to come off first, since the number must use up all the remaining text: "5%" is
  // read as 5 and then divided by 100. The error message puts the sign back.
  const bool percent = !text.empty() && text.back() == '%';
  if (percent) text.remove_suffix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan", hence the finiteness test; a NaN would pass the
  // comparison with 0.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0)
    throw UsageError(
        what + ": '" + std::string(text) + (percent ? "%" : "") + "' is not a fraction or percentage",
        "write 5% or 0.05");
  return percent ? value / 100.0 : value;
}

// "l=5%,c2=5%,re=1%": each of the six parts at most once.
startup::Tolerances tolerances(const std::string& text) {
  // A part that the text does not name keeps the value it has in a default Tolerances.
  startup::Tolerances tolerance;
  std::vector<std::string> names, seen;
  for (const run::PartInfo& part : run::stage_parts) names.emplace_back(part.name);
  std::size_t begin = 0;
  // With <= a trailing comma still yields a last, empty item, which is refused for having no '='.
  // For "l=5%," begin becomes 5, equal to the size, and the loop runs once more; for "l=5%" it
  // becomes 5 against a size of 4 and the loop ends.
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find(',', begin), text.size());
    const std::string item = text.substr(begin, end - begin);
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos)
      throw UsageError("--tolerance: '" + item + "' is not PART=TOLERANCE", "for example l=5%,c2=5%,re=1%");
    // Lowered before the lookup and the duplicate check, so "L=5%,l=1%" counts as the same part
    // given twice.
    const std::string name = lowered(item.substr(0, equals));
    const run::PartInfo* part = run::find_stage_part(name);
    if (part == nullptr) {
      const std::string near = nearest(name, names);
      throw UsageError(
          "--tolerance: '" + name + "' is not a part",
          near.empty() ? "the parts are re, c1, l, ct, rl and c2" : "did you mean " + near + "?");
    }
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      throw UsageError("--tolerance: " + name + " is given twice");
    seen.push_back(name);
    // The part's table entry holds a pointer to member, which selects the field to set without a
    // branch for each part.
    tolerance.*(part->tolerance) = fraction(item.substr(equals + 1), "--tolerance " + name);
    begin = end + 1;
  }
  return tolerance;
}

void write_file(const std::string& path, const std::string& text) {
  // The commit comes only after the whole text is written; if the write throws, it is not reached.
  results::OutputFile file(path);
  file.write(text);
  file.commit();
}

}  // namespace

int run_verify(const VerifyOptions& options) {
  const std::pair<const char*, const std::string*> typed[] = {{"re", &options.re}, {"c1", &options.c1},
                                                              {"l", &options.l},   {"ct", &options.ct},
                                                              {"rl", &options.rl}, {"c2", &options.c2}};
  startup::Stage stage;
  // The result of find_stage_part is dereferenced unchecked, so each name in the table above must
  // be one that run::stage_parts knows.
  for (const auto& [name, text] : typed)
    stage.*(run::find_stage_part(name)->value) = part_value(*text, std::string("--") + name);
  run::VerificationRequest request;
  request.stage = stage;
  if (options.f0) request.f0_mhz = part_value(*options.f0, "--f0");
  if (options.tolerance) {
    startup::TrialSettings settings;
    settings.tolerance = tolerances(*options.tolerance);
    settings.trials = options.trials;
    settings.seed = options.seed;
    // finish_verify_command has already lowered the name and refused others, so anything but
    // "normal" is "uniform" here.
    settings.distribution =
        options.distribution == "normal" ? startup::Distribution::normal : startup::Distribution::uniform;
    settings.capture = fraction(options.capture, "--capture");
    request.trial_settings = settings;
  }
  if (options.tune_ct)
    for (const run::TypedValue& value : parse_values(*options.tune_ct, "--tune-ct"))
      request.tune_ct_pf.push_back(value.exact);
  std::vector<std::pair<const char*, std::string>> files;
  // Standard output, "-", is not a file and stays out of the comparison with the device and the
  // other outputs.
  if (options.output != "-") files.emplace_back("-o", options.output);
  if (options.chart) files.emplace_back("--chart", *options.chart);
  if (options.samples) files.emplace_back("--samples", *options.samples);
  check_distinct_files(options.device, files);
  check_ending("--chart", options.chart, {"svg"}, "SVG");

  const unsigned threads = thread_count(options.jobs);
  const touchstone::Device device = read_device("rfstage verify", options.device, threads, options.quiet);
  const std::vector<startup::DeviceSample> band = run::band_of(device, threads);
  run::check_request(band, request);
  // Installed before the long computation, which receives the address of the stop flag.
  install_interrupt_handlers();
  results::VerificationReport report;
  report.device = options.device;
  report.version = version();
  report.found = run::verify_stage(band, request, threads, &stop_requested());
  // Tested before the first write, so an interrupt during the computation leaves no file. SIGINT,
  // signal 2, gives status 130.
  if (stop_requested()) {
    std::cerr << "rfstage verify: interrupted; no file written\n";
    return 128 + stop_signal();
  }

  switch (format_for(options.format, options.output)) {
    case results::Format::table: write_file(options.output, results::verification_table(report)); break;
    case results::Format::csv: write_file(options.output, results::verification_csv(report)); break;
    case results::Format::json: write_file(options.output, results::verification_json(report)); break;
  }
  // The dereference relies on finish_verify_command, which refuses --samples without --tolerance.
  if (options.samples) write_file(*options.samples, results::samples_csv(*report.found.tolerance));
  if (options.chart) write_file(*options.chart, chart::loop_svg(results::verification_chart(report)));
  return exit_completed;
}

}  // namespace cli
