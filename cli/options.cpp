/*
 * Turns the arguments of the design command into a DesignOptions, or prints help, a version or an
 * error and gives back an exit status. CLI11 splits the arguments and fills variables bound to
 * each option; checks after the parse then handle required options, named choices and the export
 * paths. Those checks throw UsageError inside the same try block as the parse, so both kinds of
 * error end in the handlers at its end. Element values and frequencies leave here as unread text.
 */
#include "cli/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <iostream>
#include <utility>

#include "cli/usage_error.hpp"

#ifndef RFSTAGE_VERSION
#error "RFSTAGE_VERSION must be defined by the build"
#endif

namespace cli {

namespace {

// Becomes the footer of the design help. The exit statuses are spelled out as plain text, so a
// change to the exit constants has to be repeated here.
constexpr const char* values_help =
    "\nVALUES is a number (4.7, 1e3), a comma list (1,2.2,4.7) or an inclusive range\n"
    "START:STOP:STEP (0:20:2); comma items may be ranges. Each number is a decimal,\n"
    "read as a classic session reads it: to the nearest double, then to the nearest\n"
    "single (the classic forms 1D1 and 1.5-3 are not taken here).\n"
    "Points run with LMAX, CT, RL, RE and C1 from outer to inner, frequency innermost.\n\n"
    "Exit status: 0 run completed (design failures and faults of single points are\n"
    "outcomes), 1 unreadable or invalid device file, 2 usage error, 3 results not\n"
    "written, 4 no memory or thread to be had, 130/143 interrupted (no results file\n"
    "is left).\n";

}  // namespace

// The macro must expand to a string literal. This stands outside the unnamed namespaces because
// the header declares it for other files.
const char* version() { return RFSTAGE_VERSION; }

namespace {

// CLI11 names a subcommand's usage line by the subcommand alone.
std::string design_help(const CLI::App& design) {
  // Both replacements work on the finished text and are skipped when the wording is not found, so
  // a change in CLI11's layout leaves its own help text standing.
  std::string help = design.help();
  const std::string usage = "Usage: design";
  if (const std::size_t at = help.find(usage); at != std::string::npos)
    help.replace(at, usage.size(), "Usage: rfstage design");
  // DEVICE is checked after parsing (see require) but is not optional.
  if (const std::size_t at = help.find("[DEVICE]"); at != std::string::npos) help.replace(at, 8, "DEVICE");
  return help;
}

// Required values are checked here rather than by CLI11, so that an unknown
// option is reported before a missing one.
void require(bool given, const char* what) {
  // The text given becomes the start of the message, as in "--rl is required".
  if (!given) throw UsageError(std::string(what) + " is required");
}

}  // namespace

// The options hold references to local variables, which CLI11 fills during app.parse; nothing
// bound here has its typed value before that call.
ParsedCommand parse_command_line(int argc, const char* const* argv) {
  CLI::App app(
      "rfstage designs a transistor RF oscillator stage. Without arguments it runs the classic\n"
      "console dialogue; `rfstage design` computes every design point of a Touchstone file.",
      "rfstage");
  app.set_version_flag("--version", std::string("rfstage ") + version());
  // No subcommand at all is let through here, so that the check after the parse can report it with
  // a hint.
  app.require_subcommand(0, 1);

  // Members bound directly keep their defaults when their option is absent: "0" for ct, "-" for
  // output.
  DesignOptions options;
  // The format and the frequencies go through local texts because their members are optional: they
  // stay empty unless the option was given, which count() tells.
  std::string freq_text;
  std::string format_text;
  CLI::App* design = app.add_subcommand(
      "design", "A measured two-port Touchstone file in, every design point out (table, CSV or JSON).");
  CLI::Option* device_option =
      design->add_option("DEVICE", options.device, "two-port Touchstone file, or - for standard input");
  // Makes CLI11 show the name in brackets, which design_help takes off again.
  device_option->required(false);
  CLI::Option* lmax_option =
      design->add_option("--lmax", options.lmax, "largest allowed inductor L (nH); required");
  design->add_option("--ct", options.ct, "tuning capacitor CT (pF); default 0");
  CLI::Option* rl_option = design->add_option("--rl", options.rl, "load resistance RL (ohms); required");
  CLI::Option* re_option = design->add_option("--re", options.re, "emitter resistor RE (ohms); required");
  CLI::Option* c1_option = design->add_option("--c1", options.c1, "feedback capacitor C1 (pF); required");
  CLI::Option* freq_option = design->add_option(
      "--freq", freq_text,
      "frequencies (MHz); default every network-data frequency of the file, in file order");
  CLI::Option* format_option = design->add_option(
      "--format", format_text,
      "table, csv or json; default table when the results go to a terminal, json for -o *.json, else csv");
  design->add_option("-o,--output", options.output, "results file (default standard output)")
      ->type_name("FILE");
  // The range refuses a typed 0, so jobs is 0 only when the option is absent, which stands for
  // every hardware thread.
  design->add_option("-j,--jobs", options.jobs, "worker threads (default: all hardware threads)")
      ->check(CLI::Range(1u, 4096u))
      ->type_name("N");
  design->add_flag("-q,--quiet", options.quiet, "no progress display and no warnings on standard error");
  // --model and --series.
  std::string model_text = "classic";
  std::string series_text;
  CLI::Option* model_option = design->add_option(
      "--model", model_text,
      "classic (default: rfstage's classic computation, single precision, first-order common-base\n"
      "conversion) or exact (double precision, exact conversion, the crossing found exactly)");
  model_option->type_name("MODEL");
  CLI::Option* series_option = design->add_option(
      "--series", series_text,
      "E12, E24 or E96: add the nearest standard L and C2 and how the stage built with them behaves");
  series_option->type_name("SERIES");
  // --- Exports beside the results.
  std::string s2p_path, chart_path, report_path;
  CLI::Option* s2p_option = design->add_option(
      "--s2p", s2p_path,
      "also write S11'..S22' of the stage as a Touchstone 1.1 file (needs one --re and one --c1 value)");
  CLI::Option* chart_option = design->add_option(
      "--chart", chart_path, "also draw one design (Smith chart, K, L and C2 against frequency) as SVG");
  CLI::Option* chart_point_option = design->add_option(
      "--chart-point", options.chart_point,
      "the chart draws the design holding point N (0 the first point, as the report's # column); default 0");
  CLI::Option* report_option = design->add_option(
      "--report", report_path, "also write a self-contained HTML report of the run with the chart");
  for (CLI::Option* file : {s2p_option, chart_option, report_option}) file->type_name("FILE");
  // Points count from 0; an unsigned option would take -1 as 2^64 - 1.
  chart_point_option->type_name("N")->check(CLI::Validator(
      [](std::string& text) {
        // A validator accepts by returning an empty string and refuses by returning the message.
        // It sees the text before it is converted, so "-1" is stopped while it still has its sign.
        return text.find('-') != std::string::npos ? std::string("points count from 0; N cannot be negative")
                                                   : std::string();
      },
      ""));
  // --- end of exports
  for (CLI::Option* values : {lmax_option, rl_option, re_option, c1_option, freq_option})
    values->type_name("VALUES");
  // --ct has a default and is never checked for presence, so no pointer to it was kept. The lookup
  // is by name and throws if the option is renamed only where it is added.
  design->get_option("--ct")->type_name("VALUES");
  format_option->type_name("FORMAT");
  design->footer(values_help);

  try {
    app.parse(argc, argv);
    // Comes before the required options, which would otherwise be reported as missing although no
    // command was named.
    if (!design->parsed())
      throw UsageError("no command given", "rfstage design DEVICE --lmax ... (see --help)");
    // These run in the order of the help, and the first one missing is the only one reported.
    require(device_option->count() > 0, "DEVICE (a Touchstone file, or - for standard input)");
    require(lmax_option->count() > 0, "--lmax");
    require(rl_option->count() > 0, "--rl");
    require(re_option->count() > 0, "--re");
    require(c1_option->count() > 0, "--c1");
    // CSV and Csv are taken as csv. The lambda takes an unsigned char because std::tolower is
    // undefined for negative values other than EOF.
    if (format_option->count() > 0) {
      // Format names, like the device file's keywords, ignore case.
      std::transform(format_text.begin(), format_text.end(), format_text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (format_text == "table")
        options.format = Format::table;
      else if (format_text == "csv")
        options.format = Format::csv;
      else if (format_text == "json")
        options.format = Format::json;
      else
        throw UsageError("--format: '" + format_text + "' is not table, csv or json");
    }
    // Unlike the format, model and series names are compared as typed: "Exact" and "e12" are
    // refused.
    if (model_text == "classic")
      options.model.model = Model::classic;
    else if (model_text == "exact")
      options.model.model = Model::exact;
    else
      throw UsageError("--model: '" + model_text + "' is not classic or exact");
    if (series_option->count() > 0) {
      if (series_text == "E12")
        options.model.series = exact::Series::E12;
      else if (series_text == "E24")
        options.model.series = exact::Series::E24;
      else if (series_text == "E96")
        options.model.series = exact::Series::E96;
      else
        throw UsageError("--series: '" + series_text + "' is not E12, E24 or E96");
    }
    // --- Exports beside the results.
    for (const auto& [option, path] : {std::pair{s2p_option, &s2p_path}, std::pair{chart_option, &chart_path},
                                       std::pair{report_option, &report_path}}) {
      if (option->count() == 0) continue;
      // An empty name can be typed as --chart "", so being given is not enough. "-" is refused
      // because it means standard output, which belongs to the results.
      if (path->empty() || *path == "-")
        throw UsageError(option->get_name() + " needs a file name",
                         "the results may go to standard output; the exports go to files");
    }
    // A point number of 0 cannot be told from the default by its value, so count() decides whether
    // it was typed.
    if (chart_point_option->count() > 0 && chart_option->count() == 0 && report_option->count() == 0)
      throw UsageError("--chart-point chooses the design of --chart or --report; neither is given");
    // An export left unset here is one that was not asked for; later code can test the optional
    // alone.
    if (s2p_option->count() > 0) options.s2p = s2p_path;
    if (chart_option->count() > 0) options.chart = chart_path;
    if (report_option->count() > 0) options.report = report_path;
    // --- end of exports
  } catch (const CLI::CallForHelp&) {
    // Help, full help and version requests are CLI11 exceptions derived from ParseError, so their
    // handlers must stand before that one or they would be reported as usage errors. They print to
    // standard output and count as completed.
    std::cout << (design->parsed() ? design_help(*design) : app.help());
    return exit_completed;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return exit_completed;
  } catch (const CLI::CallForVersion&) {
    // Prints its own text rather than the one handed to set_version_flag; the two should be kept
    // alike.
    std::cout << "rfstage " << version() << "\n";
    return exit_completed;
  } catch (const CLI::ParseError& error) {
    // Whether the design command was reached decides the prefix and which help the message points
    // to.
    const bool in_design = design->parsed();
    std::cerr << (in_design ? "rfstage design: " : "rfstage: ") << error.what() << "\n"
              << "Run '" << (in_design ? "rfstage design --help" : "rfstage --help")
              << "' for the options.\n";
    return exit_usage;
  } catch (const UsageError& error) {
    const bool in_design = design->parsed();
    std::cerr << (in_design ? "rfstage design: " : "rfstage: ") << error.what() << "\n";
    // The hint is a line of its own and is left out when the error carries none.
    if (!error.hint().empty()) std::cerr << "Hint: " << error.hint() << "\n";
    std::cerr << "Run '" << (in_design ? "rfstage design --help" : "rfstage --help")
              << "' for the options.\n";
    return exit_usage;
  }
  // Reached only after a parse without errors, since every handler above returns. Left unset, freq
  // means every frequency of the file.
  if (freq_option->count() > 0) options.freq = freq_text;
  return options;
}

}  // namespace cli
