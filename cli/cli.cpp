#include "cli/cli.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "cli/device_points.hpp"
#include "cli/interrupt.hpp"
#include "cli/options.hpp"
#include "cli/progress.hpp"
#include "cli/runner.hpp"
#include "cli/usage_error.hpp"

namespace cli {

namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Writing the results over the device would destroy the input mid-run.
void check_output_is_not_device(const DesignOptions& options) {
  if (options.output == "-" || options.device == "-") return;
  struct stat device {};
  struct stat output {};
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
  if (options.output == "-") return ::isatty(STDOUT_FILENO) ? Format::table : Format::csv;
  return ends_with(options.output, ".json") ? Format::json : Format::csv;
}

ElementValues element_values(const DesignOptions& options) {
  ElementValues elements;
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

int run_design(const DesignOptions& options) {
  ElementValues elements = element_values(options);
  std::optional<std::vector<Value>> freqs;
  if (options.freq) freqs = parse_values(*options.freq, "--freq");
  check_output_is_not_device(options);

  touchstone::Device device;
  try {
    device = touchstone::read_file(options.device);
  } catch (const touchstone::ReadError& error) {
    throw DeviceError(error.what());
  }
  if (!options.quiet)
    for (const std::string& warning : device.warnings)
      std::cerr << "rfstage design: warning: " << warning << "\n";
  const Grid grid(frequency_points(device, freqs), std::move(elements));

  install_interrupt_handlers();
  OutputFile output(options.output);
  std::unique_ptr<PointWriter> writer;
  switch (format_for(options)) {
    case Format::table: writer = make_table_writer(output, grid, options.device, options.model); break;
    case Format::csv: writer = make_csv_writer(output, options.model); break;
    case Format::json: writer = make_json_writer(output, version(), options.device, options.model); break;
  }

  Progress progress(grid.size(), !options.quiet && ::isatty(STDERR_FILENO));
  RunnerSettings settings;
  settings.model = options.model;
  settings.threads = options.jobs > 0 ? options.jobs : std::max(std::thread::hardware_concurrency(), 1u);
  settings.stop = &stop_requested();
  settings.progress = [&progress](std::uint64_t done) { progress.update(done); };
  const PointWriter& renderer = *writer;
  settings.render = [&renderer](const GridPoint& where, const PointResult& point, std::string& text) {
    renderer.render(where, point, text);
  };
  const bool completed =
      run_grid(grid, settings,
               [&writer](const GridPoint& where, const PointResult& point, const std::string& rendered) {
                 writer->point(where, point, rendered);
               });
  progress.finish();
  if (!completed) {
    output.discard();
    const int signal = stop_signal();
    std::cerr << "rfstage design: interrupted"
              << (output.is_standard_output() ? "" : "; no results file written") << "\n";
    return 128 + signal;
  }
  writer->finish();
  return exit_completed;
}

}  // namespace

int run(int argc, const char* const* argv) {
  const ParsedCommand command = parse_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&command)) return *status;
  try {
    return run_design(std::get<DesignOptions>(command));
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
  }
}

}  // namespace cli
