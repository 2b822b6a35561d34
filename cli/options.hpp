#pragma once
// The command line of rfstage's design mode, parsed with CLI11. Element and
// frequency values are kept as their texts here and read by parse_values,
// so that every VALUES error names its option the same way.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "design/model.hpp"
#include "results/writers.hpp"

namespace cli {

struct DesignOptions {
  std::string device;  // a path, or "-" for standard input
  // The VALUES of each element, by design::Element; CT defaults to 0.
  std::array<std::string, design::element_count> elements{"", "0", "", "", ""};
  std::optional<std::string> freq;        // default: every frequency of the file
  std::optional<results::Format> format;  // default: chosen by where the results go
  std::string output = "-";
  unsigned jobs = 0;  // 0: every hardware thread
  bool quiet = false;
  const design::Model* model = &design::default_model();  // --model
  design::Settings settings;                              // --series
  std::optional<std::string> columns;                     // --columns LIST

  // Exports beside the results: the stage as a Touchstone file, the chart
  // of one design and the HTML report (each a file path).
  std::optional<std::string> s2p, chart, report;
  std::uint64_t chart_point = 0;  // an index of the run's points: its design is drawn
};

// rfstage verify: one built stage examined across the device's band.
struct VerifyOptions {
  std::string device;  // a path, or "-" for standard input
  // The parts as typed (one number each), by startup::Part's names.
  std::string re, c1, l, c2, rl, ct = "0";
  std::optional<std::string> f0;  // MHz; needed by the tolerance trials and the tuning
  std::optional<results::Format> format;
  std::string output = "-";
  unsigned jobs = 0;  // 0: every hardware thread
  bool quiet = false;
  std::optional<std::string> chart;  // --chart FILE.svg
  // --tolerance "l=5%,c2=5%": the trials; their number, seed, distribution
  // and capture window, and --samples FILE for every trial.
  std::optional<std::string> tolerance;
  std::uint64_t trials = 1000;
  std::uint64_t seed = 1;
  std::string distribution = "uniform";
  std::string capture = "10%";
  std::optional<std::string> samples;
  std::optional<std::string> tune_ct;  // --tune-ct VALUES
};

// What the command line asks for: a design run, a verification, or an exit
// status after the help, the version or a usage error has been printed.
using ParsedCommand = std::variant<DesignOptions, VerifyOptions, int>;

ParsedCommand parse_command_line(int argc, const char* const* argv);

// rfstage's version, as --version and the JSON output show it.
const char* version();

}  // namespace cli
