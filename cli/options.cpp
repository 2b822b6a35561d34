#include "cli/options.hpp"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>

#include "cli/usage_error.hpp"

#ifndef RFSTAGE_VERSION
#error "RFSTAGE_VERSION must be defined by the build"
#endif

namespace cli {

namespace {

constexpr const char* values_help =
    "\nVALUES is a number (4.7, 1e3), a comma list (1,2.2,4.7) or an inclusive range\n"
    "START:STOP:STEP (0:20:2); comma items may be ranges. Each number is read as a\n"
    "classic session reads it: to the nearest double, then to the nearest single.\n"
    "Points run with LMAX, CT, RL, RE and C1 from outer to inner, frequency innermost.\n\n"
    "Exit status: 0 run completed (design failures and faults of single points are\n"
    "outcomes), 1 unreadable or invalid device file, 2 usage error, 3 results not\n"
    "written, 130/143 interrupted (no results file is left).\n";

}  // namespace

const char* version() { return RFSTAGE_VERSION; }

ParsedCommand parse_command_line(int argc, const char* const* argv) {
  CLI::App app("rfstage designs a transistor RF oscillator stage. Without arguments it runs the classic\n"
               "console dialogue; `rfstage design` computes every design point of a Touchstone file.",
               "rfstage");
  app.set_version_flag("--version", std::string("rfstage ") + version());
  app.require_subcommand(0, 1);

  DesignOptions options;
  std::string freq_text;
  Format format = Format::csv;
  CLI::App* design = app.add_subcommand(
      "design", "A measured two-port Touchstone file in, every design point out (table, CSV or JSON).");
  design->add_option("DEVICE", options.device, "two-port Touchstone file, or - for standard input")
      ->required();
  design->add_option("--lmax", options.lmax, "largest allowed inductor L (nH)")->required()->type_name("VALUES");
  design->add_option("--ct", options.ct, "tuning capacitor CT (pF); default 0")->type_name("VALUES");
  design->add_option("--rl", options.rl, "load resistance RL (ohms)")->required()->type_name("VALUES");
  design->add_option("--re", options.re, "emitter resistor RE (ohms)")->required()->type_name("VALUES");
  design->add_option("--c1", options.c1, "feedback capacitor C1 (pF)")->required()->type_name("VALUES");
  CLI::Option* freq_option =
      design->add_option("--freq", freq_text,
                         "frequencies (MHz); default every network-data frequency of the file, in file order");
  freq_option->type_name("VALUES");
  const std::map<std::string, Format> formats = {
      {"table", Format::table}, {"csv", Format::csv}, {"json", Format::json}};
  CLI::Option* format_option = design->add_option("--format", format,
                   "results format; default table when the results go to a terminal, json for -o *.json, "
                                                  "else csv");
  format_option->transform(CLI::CheckedTransformer(formats, CLI::ignore_case))->type_name("table|csv|json");
  design->add_option("-o,--output", options.output, "results file (default standard output)")
      ->type_name("FILE");
  design->add_option("-j,--jobs", options.jobs, "worker threads (default: all hardware threads)")
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  design->add_flag("-q,--quiet", options.quiet, "no progress display and no warnings on standard error");
  design->footer(values_help);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << (design->parsed() ? design->help() : app.help());
    return exit_completed;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return exit_completed;
  } catch (const CLI::CallForVersion&) {
    std::cout << "rfstage " << version() << "\n";
    return exit_completed;
  } catch (const CLI::ParseError& error) {
    const bool in_design = design->parsed();
    std::cerr << (in_design ? "rfstage design: " : "rfstage: ") << error.what() << "\n"
              << "Run '" << (in_design ? "rfstage design --help" : "rfstage --help") << "' for the options.\n";
    return exit_usage;
  }
  if (!design->parsed()) {
    std::cerr << "rfstage: no command given\nRun 'rfstage --help' for the options.\n";
    return exit_usage;
  }
  if (freq_option->count() > 0) options.freq = freq_text;
  if (format_option->count() > 0) options.format = format;
  return options;
}

}  // namespace cli
