/*
 * Runs one command from its arguments to an exit status. The arguments are parsed into options,
 * and the verify command is handed on from there. The design command checks what it can before
 * reading the device, then builds the grid, checks the exports against it, and opens the outputs.
 * The grid runner then calls back once per point, and each point goes to the tally, the results
 * writer and the exports. Functions below the entry point report trouble by throwing, and the
 * entry point turns each kind of exception into a message and a status.
 */
#include "cli/cli.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "cli/columns_option.hpp"
#include "cli/files.hpp"
#include "cli/interrupt.hpp"
#include "cli/options.hpp"
#include "cli/progress.hpp"
#include "cli/usage_error.hpp"
#include "cli/values.hpp"
#include "cli/verify_command.hpp"
#include "design/number_text.hpp"
#include "results/writers.hpp"
#include "run/frequencies.hpp"
#include "run/runner.hpp"
#include "run/verification.hpp"

namespace cli {

namespace {

// The report holds every point in one page that a browser must load and
// that rfstage builds in memory: 100000 points make about 62 MB, which
// Chromium opens in about 3 s. A larger run is refused rather than left to
// grow without bound (the CSV and JSON outputs have no such limit).
constexpr std::uint64_t max_report_points = 100000;

// Parses one list of values per circuit element and checks its range at once, so a bad value is
// reported under its own option name. The arrays here and in the options are both indexed by the
// Element enumerator, so the order of design::elements does not matter.
run::ElementValues element_values(const DesignOptions& options) {
  run::ElementValues values;
  for (const design::ElementInfo& element : design::elements) {
    const std::size_t e = static_cast<std::size_t>(element.element);
    const std::string option = "--" + std::string(element.name);
    values[e] = parse_values(options.elements[e], option);
    run::check_part_values(element, values[e], option);
  }
  return values;
}

// Pairs each requested export with the option that named it, so that a clash can be reported in
// the user's terms. The results file is not in this list; the caller puts -o in front.
std::vector<std::pair<const char*, std::string>> export_files(const DesignOptions& options) {
  std::vector<std::pair<const char*, std::string>> files;
  if (options.s2p) files.emplace_back("--s2p", *options.s2p);
  if (options.chart) files.emplace_back("--chart", *options.chart);
  if (options.report) files.emplace_back("--report", *options.report);
  return files;
}

// Checks what the command line alone decides: no file written may be one
// read or another written.
void check_files(const DesignOptions& options, const run::ElementValues& values) {
  const std::size_t re_count = values[static_cast<std::size_t>(design::Element::re)].size();
  const std::size_t c1_count = values[static_cast<std::size_t>(design::Element::c1)].size();
  std::vector<std::pair<const char*, std::string>> files;
  if (options.output != "-") files.emplace_back("-o", options.output);
  // Runs ahead of the --s2p check so that overwriting the device file is the first thing reported.
  // Only -o is in the list at this point; the exports are compared further down.
  if (options.output != "-" && options.device != "-" && same_file(options.output, options.device))
    check_distinct_files(options.device, files);
  // The stage is fixed by one --re and one --c1 value. Two --re values with three --c1 values
  // would make six stages, so anything but one of each is refused.
  if (options.s2p && (re_count != 1 || c1_count != 1))
    throw UsageError("--s2p writes one stage, but --re gives " + std::to_string(re_count) +
                         " values and --c1 " + std::to_string(c1_count),
                     "give exactly one value each of --re and --c1 (LMAX, CT and RL do not change S')");
  const auto exports = export_files(options);
  // The exports follow -o because check_distinct_files compares each file with the earlier ones
  // and words a clash with -o as one with the results file.
  files.insert(files.end(), exports.begin(), exports.end());
  check_distinct_files(options.device, files);
  check_ending("--chart", options.chart, {"svg"}, "SVG");
  check_ending("--report", options.report, {"html", "htm"}, "HTML");
}

// Checks what needs the grid.
void check_exports(const DesignOptions& options, const run::Grid& grid) {
  // Points count from 0, so a grid of 40 points accepts 0 to 39. The index matters only to the
  // chart and the report, and is not checked without them.
  if ((options.chart || options.report) && options.chart_point >= grid.size())
    throw UsageError("--chart-point " + std::to_string(options.chart_point) + " is beyond the run's " +
                         std::to_string(grid.size()) + " points",
                     "points count from 0 in the order of the results");
  if (options.report && grid.size() > max_report_points)
    throw UsageError("--report: the run has " + std::to_string(grid.size()) + " points, more than the " +
                         std::to_string(max_report_points) + " a report page holds",
                     "narrow the grid for the report, or use --format json for the whole run");
  if (options.s2p) {
    std::vector<float> freqs;
    for (const design::FrequencyPoint& frequency : grid.frequencies())
      freqs.push_back(frequency.freq.value());
    // Sorting a copy puts equal frequencies side by side, so one pass over neighbours finds a
    // repeat wherever it stood: 900, 1000, 900 becomes 900, 900, 1000. The comparison is between
    // singles, so two values that round to the same single count as a repeat.
    std::sort(freqs.begin(), freqs.end());
    if (const auto repeated = std::adjacent_find(freqs.begin(), freqs.end()); repeated != freqs.end())
      throw UsageError("--s2p: the frequency " + design::shortest(*repeated) + " MHz comes twice in the run",
                       "a Touchstone file holds each frequency once; list each --freq value once");
  }
}

// Quotes a word so that a POSIX shell reads it back as one argument. Plain words stay bare, an
// empty word becomes '' so that it does not vanish, and a quote inside closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shell_word(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    // isalnum is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_./:,=+-@%").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Counts the outcomes for the closing line.
struct Tally {
  std::uint64_t points = 0;
  // The enumerator is used directly as the index, so its values must stay within 0 to 3; a new
  // outcome needs a larger array.
  std::array<std::uint64_t, 4> outcomes{};  // by outcome::Outcome
  void add(outcome::Outcome o) {
    ++points;
    ++outcomes[static_cast<std::size_t>(o)];
  }
};

// "46200 points in 0.84 s: 25784 oscillate, 10119 no inductor within LMAX,
// 10297 cannot resonate the input, 0 faults; results in sweep.csv"
std::string closing_line(const Tally& tally, double seconds, const std::string& output) {
  char time[32];
  // Three significant digits: 0.8412 prints as 0.841 and 12.345 as 12.3, while 1234.5 turns to
  // 1.23e+03.
  std::snprintf(time, sizeof time, "%.3g", seconds);
  std::string line = "rfstage design: " + std::to_string(tally.points) + " points in " + time + " s: ";
  const auto count = [&tally](outcome::Outcome o) {
    return std::to_string(tally.outcomes[static_cast<std::size_t>(o)]);
  };
  line += count(outcome::Outcome::oscillates) + " oscillate, " + count(outcome::Outcome::no_inductor) +
          " no inductor within LMAX, " + count(outcome::Outcome::cannot_resonate) +
          " cannot resonate the input, " + count(outcome::Outcome::error) + " faults; results in " + output;
  return line;
}

// The checks run from cheap to costly: the options alone, then the device file, then the grid.
// Outputs are opened after the last of them, so a usage error found here comes before any output
// object exists.
int run_design(const DesignOptions& options, const std::string& command_line) {
  const auto started = std::chrono::steady_clock::now();
  run::ElementValues values = element_values(options);
  std::optional<std::vector<run::TypedValue>> freqs;
  if (options.freq) freqs = parse_values(*options.freq, "--freq");
  // Must come before the grid is built, because the grid takes the element values by move and
  // leaves nothing here to count.
  check_files(options, values);
  const std::vector<const results::Column*> columns =
      options.columns ? chosen_columns(*options.columns, *options.model, options.settings)
                      : results::run_columns(*options.model, options.settings);

  const unsigned threads = thread_count(options.jobs);
  const touchstone::Device device = read_device("rfstage design", options.device, threads, options.quiet);
  const run::Grid grid(run::frequency_points(device, freqs), std::move(values));
  const std::vector<startup::DeviceSample> band = run::band_for_checks(device, options.settings, threads);
  check_exports(options, grid);

  // Set up before the outputs are opened, so that an interrupt during the run is seen through the
  // stop flag and the results file can be discarded in order.
  install_interrupt_handlers();
  results::RunDescription description;
  description.device = options.device;
  description.option_line = device.option_line;
  description.device_comments = device.comments;
  description.command_line = command_line;
  description.version = version();
  description.model = options.model;
  description.settings = options.settings;
  // The description keeps a pointer, not a copy. The grid is declared before the writers and so
  // outlives them.
  description.grid = &grid;

  // Declared before the writer that is built on it, since locals are destroyed in reverse order.
  results::OutputFile output(options.output);
  std::unique_ptr<results::PointWriter> writer;
  // CSV and JSON take the column list worked out above. The table uses it only when --columns was
  // given, and otherwise shows the selection meant for a person reading.
  switch (format_for(options.format, options.output)) {
    case results::Format::table:
      writer = options.columns ? results::make_table_writer(output, description, columns, true)
                               : results::make_table_writer(
                                     output, description,
                                     results::person_columns(*options.model, options.settings), false);
      break;
    case results::Format::csv: writer = results::make_csv_writer(output, columns); break;
    case results::Format::json: writer = results::make_json_writer(output, description, columns); break;
  }
  std::vector<std::unique_ptr<results::PointSink>> exports;
  if (options.s2p)
    exports.push_back(
        results::make_s2p_writer(*options.s2p, description, options.quiet ? nullptr : &std::cerr));
  if (options.chart)
    exports.push_back(results::make_chart_writer(*options.chart, description, options.chart_point));
  if (options.report)
    exports.push_back(
        results::make_report_writer(*options.report, description, options.chart_point, columns));

  // Results shown on the terminal are progress enough; a progress line on
  // the same screen would run into their rows.
  const bool results_on_terminal = options.output == "-" && ::isatty(STDOUT_FILENO);
  // Also decides on the closing line below, so a redirected standard error gets neither progress
  // nor summary.
  const bool person_watching = !options.quiet && ::isatty(STDERR_FILENO);
  Progress progress(grid.size(), person_watching && !results_on_terminal);
  run::RunnerSettings settings;
  settings.model = options.model;
  settings.design = options.settings;
  settings.band = band;
  settings.threads = threads;
  settings.stop = &stop_requested();
  settings.progress = [&progress](std::uint64_t done) { progress.update(done); };
  // Rendering goes through a const reference, which keeps the render callback to the writer's
  // const interface; changes to the writer's state go through the other callbacks.
  const results::PointWriter& renderer = *writer;
  settings.render = [&renderer](const design::Record& record, std::string& text) {
    renderer.render(record, text);
  };
  settings.texts = [&writer](std::string& texts) { writer->rendered(texts); };
  Tally tally;
  // The tally is updated without a lock, so this callback relies on being run for one point at a
  // time. The text argument is unused here; rendered text reaches the writer through
  // settings.texts.
  const bool completed = run::run_grid(grid, settings, [&](const design::Record& record, std::string_view) {
    tally.add(record.outcome);
    writer->point(record);
    for (const auto& exported : exports) exported->point(record);
  });
  // Ends the progress display before the interruption message or closing line goes to the same
  // stream.
  progress.finish();
  // On an interrupt the results are discarded and neither the writer nor the exports are finished.
  if (!completed) {
    output.discard();
    const int signal = stop_signal();
    std::cerr << "rfstage design: interrupted"
              << (output.is_standard_output() ? "" : "; no results file written") << "\n";
    // The shell convention for a process ended by a signal: SIGINT, number 2, gives 130.
    return 128 + signal;
  }
  // The results are finished first; if that throws, no export is finished.
  writer->finish();
  for (const auto& exported : exports) exported->finish();
  if (person_watching && !output.is_standard_output()) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cerr << closing_line(tally, seconds, options.output) << "\n";
  }
  return exit_completed;
}

}  // namespace

int run(int argc, const char* const* argv) {
  // A failed write (a closed pipe, a file-size limit) must show up as a
  // write error, not end the process unannounced.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  std::string name = "rfstage design";  // the command, in messages
  try {
    const ParsedCommand command = parse_command_line(argc, argv);
    // A plain int means that parsing has already settled the call, and the number is the exit
    // status.
    if (const int* status = std::get_if<int>(&command)) return *status;
    // Set before either command runs, so that the handlers below name the right one in their
    // messages.
    name = std::holds_alternative<VerifyOptions>(command) ? "rfstage verify" : "rfstage design";
    if (const VerifyOptions* verify = std::get_if<VerifyOptions>(&command)) return run_verify(*verify);
    // Rebuilds the command for the run description, with a fixed program name in place of argv[0],
    // so the path it was started by does not show. Each argument is quoted as needed, so the line
    // can be pasted into a shell.
    std::string command_line = "rfstage";
    for (int i = 1; i < argc; ++i) command_line.append(" ").append(shell_word(argv[i]));
    return run_design(std::get<DesignOptions>(command), command_line);
  } catch (const UsageError& error) {
    std::cerr << name << ": " << error.what() << "\n";
    if (!error.hint().empty()) std::cerr << "Hint: " << error.hint() << "\n";
    std::cerr << "Run '" << name << " --help' for the options.\n";
    return exit_usage;
  } catch (const DeviceError& error) {
    std::cerr << name << ": " << error.what() << "\n";
    return exit_bad_device;
  } catch (const run::ClosedPipe&) {
    // Nobody reads on: say nothing, as other tools do, and end as a process
    // ended by SIGPIPE would.
    return 128 + SIGPIPE;
  } catch (const OutputError& error) {
    std::cerr << name << ": " << error.what() << "\n";
    return exit_output_failed;
  } catch (const std::system_error& error) {
    // Not even one worker thread could be started (a tight ulimit); the
    // results file, if any, was removed on the way out.
    std::cerr << name << ": cannot start a worker thread: " << error.what() << "\n";
    return exit_no_resources;
  } catch (const std::bad_alloc&) {
    return report_out_of_memory();
  }
}

int report_out_of_memory() noexcept {
  constexpr std::string_view message = "rfstage design: not enough memory\n";
  // Calls write directly because a stream might need memory. The result is dropped on purpose: if
  // the message cannot be written, the exit status still tells what happened.
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  return exit_no_resources;
}

}  // namespace cli
