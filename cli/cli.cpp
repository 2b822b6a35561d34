/*
 * Carries out one design run from the command line and turns the way it ended into an exit status.
 * run() parses the arguments and run_design() does the work; failures travel up as exceptions,
 * which run() prints to standard error and maps to a status. run_design() parses the values, reads
 * the device and builds the grid, and opens the results file only after its checks have passed.
 * Points coming from run_grid() then go to the results writer and to the exports, whose finish()
 * is called only when the run was not interrupted.
 */
#include "cli/cli.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "cli/columns.hpp"
#include "cli/device_points.hpp"
#include "cli/interrupt.hpp"
#include "cli/options.hpp"
#include "cli/plot_writers.hpp"
#include "cli/progress.hpp"
#include "cli/reading_tasks.hpp"
#include "cli/runner.hpp"
#include "cli/usage_error.hpp"

namespace cli {

namespace {

// Ignoring case, as file systems of other systems do (results.JSON).
bool ends_with(std::string_view text, std::string_view end) {
  // Without this test the subtraction below would wrap around for a text shorter than the ending.
  if (text.size() < end.size()) return false;
  const std::string_view tail = text.substr(text.size() - end.size());
  return std::equal(tail.begin(), tail.end(), end.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Writing the results over the device would destroy the input mid-run.
void check_output_is_not_device(const DesignOptions& options) {
  // "-" stands for a standard stream, which has no path to compare.
  if (options.output == "-" || options.device == "-") return;
  struct stat device {};
  struct stat output {};
  // Equal names are caught even if stat() fails. Different names can still reach one file through
  // a link, so device and inode numbers are compared too; an output that does not exist yet fails
  // stat() and counts as different.
  const bool same =
      options.output == options.device ||
      (::stat(options.device.c_str(), &device) == 0 && ::stat(options.output.c_str(), &output) == 0 &&
       device.st_dev == output.st_dev && device.st_ino == output.st_ino);
  if (same)
    throw UsageError("the results file " + options.output + " is the device file",
                     "name another file with -o, or leave -o out for standard output");
}

Format format_for(const DesignOptions& options) {
  if (options.format) return *options.format;
  // A person at a terminal gets the table, while a pipe or a redirection gets CSV. An explicit
  // --format has already won above.
  if (options.output == "-") return ::isatty(STDOUT_FILENO) ? Format::table : Format::csv;
  return ends_with(options.output, ".json") ? Format::json : Format::csv;
}

ElementValues element_values(const DesignOptions& options) {
  ElementValues elements;
  // Fills two lists in step, so that index i in the singles and index i in the doubles come from
  // the same typed value. The classic model calculates with the first and the exact model with the
  // second.
  const auto read = [](const std::string& text, const char* option, std::vector<Real>& singles,
                       std::vector<double>& doubles) {
    for (const Value& value : parse_values(text, option)) {
      singles.push_back(value.single);
      doubles.push_back(value.decimal);
    }
  };
  ElementValues::Doubles& doubles = elements.exact;
  read(options.lmax, "--lmax", elements.lmax, doubles.lmax);
  read(options.ct, "--ct", elements.ct, doubles.ct);
  read(options.rl, "--rl", elements.rl, doubles.rl);
  read(options.re, "--re", elements.re, doubles.re);
  read(options.c1, "--c1", elements.c1, doubles.c1);
  return elements;
}

// --- Exports beside the results: --s2p, --chart, --chart-point, --report.

// The report holds every point in one page that a browser must load and
// that rfstage builds in memory: 100000 points make about 62 MB, which
// Chromium opens in about 3 s. A larger run is refused rather than left to
// grow without bound (the CSV and JSON outputs have no such limit).
constexpr std::uint64_t max_report_points = 100000;

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Lists the exports that were asked for, each with its option name so that an error message can
// say which option to change.
std::vector<std::pair<const char*, std::string>> export_files(const DesignOptions& options) {
  std::vector<std::pair<const char*, std::string>> files;
  if (options.s2p) files.emplace_back("--s2p", *options.s2p);
  if (options.chart) files.emplace_back("--chart", *options.chart);
  if (options.report) files.emplace_back("--report", *options.report);
  return files;
}

// Checks what the command line alone decides.
void check_exports(const DesignOptions& options, const ElementValues& elements) {
  // The run's stage varies with RE and C1, so two values of either would give more than one S' for
  // each frequency.
  if (options.s2p && (elements.re.size() != 1 || elements.c1.size() != 1))
    throw UsageError("--s2p writes one stage, but --re gives " + std::to_string(elements.re.size()) +
                         " values and --c1 " + std::to_string(elements.c1.size()),
                     "give exactly one value each of --re and --c1 (LMAX, CT and RL do not change S')");
  const auto files = export_files(options);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& [option, path] = files[i];
    if (options.device != "-" && same_file(path, options.device))
      throw UsageError(std::string(option) + " " + path + " is the device file", "name another file");
    if (options.output != "-" && same_file(path, options.output))
      throw UsageError(std::string(option) + " " + path + " is also the results file (-o)",
                       "name another file");
    // Comparing only with earlier entries tests each pair once: for three files, 1 with 0, then 2
    // with 0 and 2 with 1.
    for (std::size_t j = 0; j < i; ++j)
      if (same_file(path, files[j].second))
        throw UsageError(std::string(option) + " and " + files[j].first + " name the same file " + path,
                         "name another file");
  }
}

// Checks what needs the grid.
void check_exports(const DesignOptions& options, const Grid& grid) {
  // Points count from 0, so in a run of 60 points 59 is the last one accepted and 60 is refused.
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
    // The singles are compared, not the typed numbers: 100 and 100.000001 are different doubles
    // but round to the same single, and so count as a repeat.
    for (const FrequencyPoint& frequency : grid.frequencies()) freqs.push_back(frequency.freq.value());
    // adjacent_find() sees only neighbours, so equal frequencies must first be brought together.
    std::sort(freqs.begin(), freqs.end());
    if (const auto repeated = std::adjacent_find(freqs.begin(), freqs.end()); repeated != freqs.end())
      throw UsageError("--s2p: the frequency " + shortest(*repeated) + " MHz comes twice in the run",
                       "a Touchstone file holds each frequency once; list each --freq value once");
  }
}

// Quotes a word so that a shell reads it back unchanged. Words of harmless characters stay as they
// are; an empty word becomes '' so that it does not vanish from the line.
std::string shell_word(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("_./:,=+-@%").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting opened again: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// --- end of exports

int run_design(const DesignOptions& options, const std::string& command_line) {
  // The option values are parsed and checked before the device is read, so that a mistake in them
  // is reported without waiting for the file.
  ElementValues elements = element_values(options);
  std::optional<std::vector<Value>> freqs;
  if (options.freq) freqs = parse_values(*options.freq, "--freq");
  check_output_is_not_device(options);
  check_exports(options, elements);

  // hardware_concurrency() may return 0 when the number is unknown, hence the lower limit of one
  // thread.
  const unsigned threads =
      options.jobs > 0 ? options.jobs : std::max(std::thread::hardware_concurrency(), 1u);
  touchstone::Device device;
  try {
    const touchstone::Parallelism parallelism = reading_parallelism(threads);
    device = touchstone::read_file(options.device, &parallelism);
  } catch (const touchstone::ReadError& error) {
    // Rethrown as the type that run() maps to exit_bad_device.
    throw DeviceError(error.what());
  }
  if (!options.quiet)
    for (const std::string& warning : device.warnings)
      std::cerr << "rfstage design: warning: " << warning << "\n";
  // The element values move into the grid, so `elements` must not be used from here on; the check
  // that needs them has already run.
  const Grid grid(frequency_points(device, freqs), std::move(elements));
  check_exports(options, grid);

  install_interrupt_handlers();
  // Opened only after both check_exports() calls, so a refused run does not reach the results
  // file. It is declared before the writers because the CSV writer keeps a reference to it and
  // must be destroyed first.
  OutputFile output(options.output);
  std::unique_ptr<PointWriter> writer;
  switch (format_for(options)) {
    case Format::table: writer = make_table_writer(output, grid, options.device, options.model); break;
    case Format::csv: writer = make_csv_writer(output, options.model); break;
    case Format::json: writer = make_json_writer(output, version(), options.device, options.model); break;
  }
  // --- Exports beside the results.
  RunDescription description;
  description.device = options.device;
  description.option_line = device.option_line;
  description.device_comments = device.comments;
  description.command_line = command_line;
  description.model = options.model.model == Model::exact ? "exact" : "classic";
  description.model_settings = options.model;
  std::vector<std::unique_ptr<PointWriter>> exports;
  if (options.s2p)
    exports.push_back(make_s2p_writer(*options.s2p, grid, description, options.quiet ? nullptr : &std::cerr));
  if (options.chart)
    exports.push_back(make_chart_writer(*options.chart, grid, description, options.chart_point));
  if (options.report)
    exports.push_back(make_report_writer(*options.report, grid, description, options.chart_point));
  // --- end of exports

  // Results shown on the terminal are progress enough; a progress line on
  // the same screen would run into their rows.
  const bool results_on_terminal = options.output == "-" && ::isatty(STDOUT_FILENO);
  // The line appears only if standard error is a terminal, --quiet is off and the results go
  // elsewhere. With the results piped to another program, for example, it is still shown.
  Progress progress(grid.size(), !options.quiet && !results_on_terminal && ::isatty(STDERR_FILENO));
  RunnerSettings settings;
  settings.model = options.model;
  settings.threads = threads;
  settings.stop = &stop_requested();
  settings.progress = [&progress](std::uint64_t done) { progress.update(done); };
  // A const reference limits the render callback to the writer's const methods: the text goes into
  // the string passed in, and the writer's own state changes only in point() and finish().
  const PointWriter& renderer = *writer;
  settings.render = [&renderer](const GridPoint& where, const PointResult& point, std::string& text) {
    renderer.render(where, point, text);
  };
  const bool completed = run_grid(
      grid, settings,
      [&writer, &exports](const GridPoint& where, const PointResult& point, const std::string& rendered) {
        writer->point(where, point, rendered);
        // The render callback calls the results writer alone, so there is no text for the exports
        // and they work from the point itself.
        for (const auto& exported : exports) exported->point(where, point, "");
      });
  progress.finish();
  if (!completed) {
    // An interrupted run gives up its partial results, and returning from this branch also leaves
    // out finish() for every export.
    output.discard();
    const int signal = stop_signal();
    std::cerr << "rfstage design: interrupted"
              << (output.is_standard_output() ? "" : "; no results file written") << "\n";
    // The shell convention for a process ended by a signal: SIGINT is 2, so Ctrl-C gives 130.
    return 128 + signal;
  }
  // The results are finished before the exports, so an export that fails here throws only after
  // they are complete. The exit status then still reports the failed output.
  writer->finish();
  for (const auto& exported : exports) exported->finish();
  return exit_completed;
}

}  // namespace

int run(int argc, const char* const* argv) {
  const ParsedCommand command = parse_command_line(argc, argv);
  // An int means that parsing has already settled the outcome and there is no design to run.
  if (const int* status = std::get_if<int>(&command)) return *status;
  try {
    std::string command_line = "rfstage";
    // Starts at 1 because the program's name is written as the fixed word above, whatever path it
    // was started by.
    for (int i = 1; i < argc; ++i) command_line.append(" ").append(shell_word(argv[i]));
    return run_design(std::get<DesignOptions>(command), command_line);
  } catch (const UsageError& error) {
    std::cerr << "rfstage design: " << error.what() << "\n";
    if (!error.hint().empty()) std::cerr << "Hint: " << error.hint() << "\n";
    std::cerr << "Run 'rfstage design --help' for the options.\n";
    return exit_usage;
  } catch (const DeviceError& error) {
    std::cerr << "rfstage design: " << error.what() << "\n";
    return exit_bad_device;
  } catch (const OutputError& error) {
    std::cerr << "rfstage design: " << error.what() << "\n";
    return exit_output_failed;
  } catch (const std::system_error& error) {
    // Not even one worker thread could be started (a tight ulimit); the
    // results file, if any, was removed on the way out.
    std::cerr << "rfstage design: cannot start a worker thread: " << error.what() << "\n";
    return exit_no_resources;
  } catch (const std::bad_alloc&) {
    std::cerr << "rfstage design: not enough memory\n";
    return exit_no_resources;
  }
}

}  // namespace cli
