/*
 * Turns the argument list into DesignOptions or VerifyOptions, or prints the help, the version or
 * a usage error and returns an exit status instead. CLI11 splits the arguments and writes the
 * values into strings and fields bound by reference, so these have to outlive app.parse. The code
 * here then checks what CLI11 was told to let through, in a fixed order: leftover words, missing
 * values, then names and combinations of options. Problems travel as UsageError or CLI::ParseError
 * to the catch blocks at the end of parse_command_line, which choose the command named in the
 * message. The lists of --freq and --tune-ct are passed on as text and not parsed here.
 */
#include "cli/options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <utility>

#include "cli/nearest.hpp"
#include "cli/usage_error.hpp"
#include "run/grid.hpp"

#ifndef RFSTAGE_VERSION
#error "RFSTAGE_VERSION must be defined by the build"
#endif

namespace cli {

namespace {

constexpr const char* values_help =
    "\nVALUES is a number (4.7, 1e3), a comma list (1,2.2,4.7) or an inclusive range\n"
    "START:STOP:STEP (0:20:2); comma items may be ranges. Each number is a decimal: the\n"
    "exact model takes it as typed (a range item to 15 significant digits), the classic\n"
    "model as a classic session reads it, to the nearest double and then the nearest\n"
    "single (the classic forms 1D1 and 1.5-3 are not taken here). Element values may\n"
    "not be negative.\n"
    "Points run with LMAX, CT, RL, RE and C1 from outer to inner, frequency innermost.\n\n"
    "Exit status: 0 run completed (design failures and faults of single points are\n"
    "outcomes), 1 unreadable or invalid device file, 2 usage error, 3 results not\n"
    "written, 4 no memory or thread to be had, 130/143 interrupted (no results file\n"
    "is left), 141 the reader of the results went away (a closed pipe).\n";

// CLI11 names a subcommand's usage line by the subcommand alone.
std::string command_help(const CLI::App& command) {
  // Both corrections are made on the finished help text, by searching for what CLI11 wrote. If a
  // search finds nothing, that part of the text stays as it was, so a change in CLI11's layout
  // would lose the correction but not the help.
  std::string help = command.help();
  const std::string usage = "Usage: " + command.get_name();
  if (const std::size_t at = help.find(usage); at != std::string::npos)
    help.replace(at, usage.size(), "Usage: rfstage " + command.get_name());
  // DEVICE is checked after parsing (see require) but is not optional.
  if (const std::size_t at = help.find("[DEVICE]"); at != std::string::npos) help.replace(at, 8, "DEVICE");
  return help;
}

// Required values are checked here rather than by CLI11, so that an unknown
// option is reported before a missing one.
void require(bool given, const std::string& what) {
  if (!given) throw UsageError(what + " is required");
}

// The names carry their dashes, two for a long name and one for a short one, because nearest
// compares them with the word as it was typed, dashes included.
std::vector<std::string> option_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// What CLI11 left over: a mistyped option or command, or a value too many.
[[noreturn]] void unexpected(const std::vector<std::string>& left, const CLI::App& app,
                             const CLI::App* command) {
  // Without a command, a first leftover that does not begin with a dash is taken for a mistyped
  // command. One that begins with a dash falls through to the loop below, which explains that
  // options come after the command.
  if (command == nullptr && left.front().rfind('-', 0) != 0) {
    // The filter that accepts everything makes get_subcommands list the defined commands. Called
    // without a filter it would list the parsed ones, and at this point none was parsed.
    std::vector<std::string> commands;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
      commands.push_back(sub->get_name());
    const std::string near = nearest(left.front(), commands);
    throw UsageError("unknown command '" + left.front() + "'", near.empty()
                                                                   ? "the commands are design and verify"
                                                                   : "did you mean rfstage " + near + "?");
  }
  // An option is looked for among all the leftovers before plain words are reported, since the
  // value of a mistyped option is left over along with it. A lone "-" is passed over because it
  // stands for standard input. The name is cut at "=", so "--lmx=5" is compared and reported as
  // "--lmx".
  for (const std::string& word : left) {
    if (word.size() < 2 || word[0] != '-') continue;
    const std::string name = word.substr(0, word.find('='));
    if (command == nullptr)
      throw UsageError(
          "unknown option '" + name + "'",
          "the options follow the command: rfstage design DEVICE --lmax ... or rfstage verify ...");
    const std::string near = nearest(name, option_names(*command));
    throw UsageError("unknown option '" + name + "'", near.empty() ? "" : "did you mean " + near + "?");
  }
  // No leftover looks like an option, so they are surplus values. For `design a.s2p --lmax 1 2 3`,
  // --lmax takes the 1 and the message reads "unexpected arguments 2 3".
  std::string words;
  for (const std::string& word : left) words += (words.empty() ? "" : " ") + word;
  throw UsageError("unexpected argument" + std::string(left.size() > 1 ? "s " : " ") + words,
                   "each option takes one VALUES argument; a list is written 1,2,3");
}

// The message of a usage error on standard error; the status to end with.
int report_usage_error(const CLI::App* command, const std::string& problem, const std::string& hint) {
  // The message begins with the full command, as "rfstage design: ...", and the last line repeats
  // it with --help, so the user is sent to the help of the command in use. With a null command
  // both name rfstage alone.
  const std::string name = command != nullptr ? "rfstage " + command->get_name() : std::string("rfstage");
  std::cerr << name << ": " << problem << "\n";
  if (!hint.empty()) std::cerr << "Hint: " << hint << "\n";
  std::cerr << "Run '" << name << " --help' for the options.\n";
  return exit_usage;
}

// The list in the --model error is built from the registered models, so a new model appears in it
// without a change here.
std::string model_names() {
  std::string names;
  for (const design::Model* model : design::models())
    names += (names.empty() ? "" : " or ") + std::string(model->name());
  return names;
}

// -o FILE, -j N and -q, as every command has them.
void add_output_options(CLI::App& command, std::string& output, unsigned& jobs, bool& quiet,
                        const char* jobs_help, const char* quiet_help) {
  // CLI11 keeps references to output, jobs and quiet and writes them during the parse, so the
  // caller passes fields of an options object that is still alive then. The range check refuses
  // `-j 0`: the 0 that thread_count reads as every hardware thread cannot be typed.
  command.add_option("-o,--output", output, "results file (default standard output)")->type_name("FILE");
  command.add_option("-j,--jobs", jobs, jobs_help)->check(CLI::Range(1u, 4096u))->type_name("N");
  command.add_flag("-q,--quiet", quiet, quiet_help);
}

// Returns the format for one of three names and throws for anything else, including an empty text.
// The error quotes the name in lower case, so XML is reported as 'xml'.
results::Format format_named(const std::string& text) {
  // Format names, like the device file's keywords, ignore case.
  const std::string name = lowered(text);
  if (name == "table") return results::Format::table;
  if (name == "csv") return results::Format::csv;
  if (name == "json") return results::Format::json;
  throw UsageError("--format: '" + name + "' is not table, csv or json");
}

// The verify command's options as CLI11 holds them until they are checked.
struct VerifyCommand {
  // The CLI::App and CLI::Option pointers do not own anything: CLI11 keeps these objects inside
  // the main app, and the pointers are good only while that app exists. They are kept so that
  // count() can tell later whether an option was given.
  CLI::App* app = nullptr;
  CLI::Option *device = nullptr, *re = nullptr, *c1 = nullptr, *l = nullptr, *c2 = nullptr, *rl = nullptr;
  CLI::Option *f0 = nullptr, *format = nullptr, *chart = nullptr, *tolerance = nullptr, *trials = nullptr;
  CLI::Option *seed = nullptr, *distribution = nullptr, *capture = nullptr, *samples = nullptr,
              *tune_ct = nullptr;
  // CLI11 writes into these strings during the parse. finish_verify_command copies each one into
  // VerifyOptions only if its option was given, so an option left out stays distinct from one
  // given an empty value.
  std::string f0_text, format_text, chart_path, tolerance_text, samples_path, tune_ct_text;
};

constexpr const char* verify_help =
    "\nThe parts are single numbers in their units, as a design point prints them (l_nh,\n"
    "c2_pf) or as standard parts; none may be negative. The stage is the exact model's:\n"
    "RE in series with the emitter, C1 from the input to the collector, L, CT and RL in\n"
    "parallel from the collector to ground, C2 from the input to ground, all at 50 ohms.\n"
    "A mode is a frequency where the loop gain (the reflection of C2 times the stage's\n"
    "input reflection) has angle 0; it starts where its magnitude |loop| is 1 or more.\n\n"
    "Exit status: 0 the stage was examined (whether it starts is the result), 1 unreadable\n"
    "or invalid device file, 2 usage error, 3 results not written, 4 no memory or thread\n"
    "to be had, 128 + N interrupted by signal N (no file is left).\n";

// Declares the verify command and binds its options, partly to `options` and partly to the strings
// of the returned object. That object lives on the heap because CLI11 holds references to its
// strings: handing over the pointer leaves them where they are, while moving the struct itself
// would leave the references dangling. The caller keeps it until the parse and
// finish_verify_command are done.
std::unique_ptr<VerifyCommand> add_verify_command(CLI::App& app, VerifyOptions& options) {
  auto command = std::make_unique<VerifyCommand>();
  CLI::App* verify =
      app.add_subcommand("verify",
                         "One built stage across the device's band: its modes, whether and where it starts, "
                         "its yield under part tolerances, its tuning over CT.");
  // Words that CLI11 cannot place are collected in remaining() instead of ending the parse with
  // its own error. That is what lets unexpected suggest the nearest option.
  verify->allow_extras();
  command->app = verify;
  command->device =
      verify->add_option("DEVICE", options.device, "two-port Touchstone file, or - for standard input");
  // The parts are bound as they were typed. "required" in their descriptions is only help text to
  // CLI11; finish_verify_command enforces it through the pointers kept here. --ct has a default,
  // so its pointer is not kept.
  const auto part = [verify](const char* name, std::string& text, const char* meaning) {
    return verify->add_option(name, text, meaning)->type_name("X");
  };
  command->re = part("--re", options.re, "emitter resistor RE (ohms); required");
  command->c1 = part("--c1", options.c1, "feedback capacitor C1 (pF); required");
  command->l = part("--l", options.l, "inductor L at the collector (nH); required (0: a short)");
  command->c2 = part("--c2", options.c2, "input capacitor C2 (pF); required (0: an open)");
  command->rl = part("--rl", options.rl, "load resistance RL in parallel with L (ohms); required");
  part("--ct", options.ct, "tuning capacitor CT in parallel with L (pF); default 0");
  command->f0 = verify->add_option("--f0", command->f0_text,
                                   "the intended frequency (MHz): the mode nearest it is the intended one");
  command->f0->type_name("F");
  command->format = verify->add_option(
      "--format", command->format_text,
      "table, csv (one row a mode) or json; default table on a terminal, json for -o *.json, else csv");
  command->format->type_name("FORMAT");
  add_output_options(*verify, options.output, options.jobs, options.quiet,
                     "worker threads for the trials and the tuning (default: all)",
                     "no warnings on standard error");
  command->chart = verify->add_option(
      "--chart", command->chart_path,
      "also draw |loop| and its angle against frequency with the modes, the tuning and the yield, as SVG");
  command->chart->type_name("FILE");
  command->tolerance =
      verify->add_option("--tolerance", command->tolerance_text,
                         "part tolerances for trials, e.g. \"l=5%,c2=5%,re=1%,c1=5%,ct=10%,rl=1%\" (any of "
                         "the six); needs --f0");
  command->tolerance->type_name("LIST");
  // --trials, --seed, --distribution and --capture write straight into `options`, whose initial
  // values therefore serve as the defaults. Their pointers are still needed, to refuse them when
  // --tolerance is missing.
  command->trials = verify->add_option("--trials", options.trials, "how many trials (default 1000)");
  command->trials->type_name("N")->check(CLI::Range(std::uint64_t{1}, std::uint64_t{10'000'000}));
  command->seed = verify->add_option("--seed", options.seed, "the trials' seed (default 1)");
  command->seed->type_name("S");
  command->distribution = verify->add_option(
      "--distribution", options.distribution,
      "uniform (default: each part x (1 + t u), u uniform in [-1, 1]) or normal (sigma 1/3, cut at +-1)");
  command->distribution->type_name("NAME");
  command->capture = verify->add_option(
      "--capture", options.capture,
      "W (default 10%): a trial starts where a starting mode lies within f0/(1+W) ... f0(1+W)");
  command->capture->type_name("W");
  command->samples = verify->add_option("--samples", command->samples_path,
                                        "also write every trial's parts and result as CSV");
  command->samples->type_name("FILE");
  command->tune_ct = verify->add_option(
      "--tune-ct", command->tune_ct_text,
      "CT values (pF, VALUES as in design, in the order given): follow the mode nearest f0; needs --f0");
  command->tune_ct->type_name("VALUES");
  verify->footer(verify_help);
  return command;
}

// Checks what CLI11 does not: the required parts, the options that need
// --f0 or --tolerance, the names of the files.
void finish_verify_command(const VerifyCommand& command, VerifyOptions& options) {
  // Runs after the leftovers were checked. The first missing value ends the check, DEVICE before
  // the parts and the parts in the order of the list, so one message names one value.
  require(command.device->count() > 0, "DEVICE (a Touchstone file, or - for standard input)");
  for (const CLI::Option* part : {command.re, command.c1, command.l, command.c2, command.rl})
    require(part->count() > 0, part->get_name());
  // From here on the fields of `options` say whether an option was given, and the checks below
  // rely on that. These copies therefore have to come first.
  if (command.f0->count() > 0) options.f0 = command.f0_text;
  if (command.format->count() > 0) options.format = format_named(command.format_text);
  if (command.tolerance->count() > 0) options.tolerance = command.tolerance_text;
  if (command.tune_ct->count() > 0) options.tune_ct = command.tune_ct_text;
  // When both --tolerance and --tune-ct lack --f0, the message names --tolerance.
  if (!options.f0 && (options.tolerance || options.tune_ct))
    throw UsageError(std::string(options.tolerance ? "--tolerance" : "--tune-ct") + " needs --f0",
                     "the trials and the tuning follow the mode nearest the intended frequency");
  // The test is on count(), not on the value: `--trials 1000` without --tolerance is an error even
  // though 1000 is the default, because it would have no effect.
  for (const CLI::Option* trial_option :
       {command.trials, command.seed, command.distribution, command.capture, command.samples})
    if (trial_option->count() > 0 && !options.tolerance)
      throw UsageError(trial_option->get_name() + " sets the tolerance trials; --tolerance is not given");
  // The lower-case form is stored back, so code that uses the options meets only "uniform" or
  // "normal", even if the user typed "Normal".
  options.distribution = lowered(options.distribution);
  if (options.distribution != "uniform" && options.distribution != "normal")
    throw UsageError("--distribution: '" + options.distribution + "' is not uniform or normal");
  for (const auto& [option, path] :
       {std::pair{command.chart, &command.chart_path}, std::pair{command.samples, &command.samples_path}}) {
    // An option that was not given has an empty path too, so it has to be skipped before the test
    // for an empty name.
    if (option->count() == 0) continue;
    if (path->empty() || *path == "-")
      throw UsageError(option->get_name() + " needs a file name",
                       "the results may go to standard output; the chart and the samples go to files");
  }
  // The chart and samples paths are handed over only after the loop has refused an empty name and
  // "-", so a path that is set here names a file.
  if (command.chart->count() > 0) options.chart = command.chart_path;
  if (command.samples->count() > 0) options.samples = command.samples_path;
}

}  // namespace

const char* version() { return RFSTAGE_VERSION; }

// Returns the options of the command that was given, or an exit status once the help, the version
// or an error has been printed. A caller that receives a status has nothing left to run. The
// exceptions of CLI11 and the usage errors raised here are caught inside.
ParsedCommand parse_command_line(int argc, const char* const* argv) {
  CLI::App app(
      "rfstage designs a transistor RF oscillator stage. Without arguments it runs the classic\n"
      "console dialogue; `rfstage design` computes every design point of a Touchstone file.",
      "rfstage");
  app.set_version_flag("--version", std::string("rfstage ") + version());
  // At most one command is accepted, and CLI11 does not insist on one. A missing or mistyped
  // command therefore passes the parse and gets the more helpful messages written further down.
  app.require_subcommand(0, 1);
  app.allow_extras();

  // These objects and the strings declared among the options below are bound by reference, so they
  // have to stay in scope until app.parse has returned.
  DesignOptions options;
  std::string freq_text;
  std::string format_text;
  CLI::App* design = app.add_subcommand(
      "design", "A measured two-port Touchstone file in, every design point out (table, CSV or JSON).");
  design->allow_extras();
  CLI::Option* device_option =
      design->add_option("DEVICE", options.device, "two-port Touchstone file, or - for standard input");
  device_option->required(false);
  // The array is indexed by the numeric value of design::Element, as options.elements is, so the
  // enumerators have to lie between 0 and element_count - 1. The loop may visit the elements in
  // another order without harm.
  std::array<CLI::Option*, design::element_count> element_options{};
  for (const design::ElementInfo& element : design::elements) {
    const std::size_t e = static_cast<std::size_t>(element.element);
    const bool has_default = element.element == design::Element::ct;
    element_options[e] = design
                             ->add_option("--" + std::string(element.name), options.elements[e],
                                          std::string(element.meaning) + " (" + std::string(element.unit) +
                                              ")" + (has_default ? "; default 0" : "; required"))
                             ->type_name("VALUES");
  }
  CLI::Option* freq_option = design->add_option(
      "--freq", freq_text,
      "frequencies (MHz); default every network-data frequency of the file, in file order");
  freq_option->type_name("VALUES");
  CLI::Option* format_option = design->add_option(
      "--format", format_text,
      "table, csv or json; default table when the results go to a terminal, json for -o *.json, else csv");
  format_option->type_name("FORMAT");
  add_output_options(*design, options.output, options.jobs, options.quiet,
                     "worker threads (default: all hardware threads)",
                     "no progress display and no warnings on standard error");
  // Starting from the default model's name lets one lookup after the parse serve both cases,
  // --model given or left out.
  std::string model_text(design::default_model().name());
  std::string series_text;
  std::string columns_text;
  design
      ->add_option("--model", model_text,
                   "exact (default: double precision, exact common-base conversion, the crossing found\n"
                   "exactly; to build) or classic (rfstage's classic computation, single precision,\n"
                   "first-order conversion; to reproduce a classic session digit for digit)")
      ->type_name("MODEL");
  CLI::Option* series_option = design->add_option(
      "--series", series_text,
      "E12, E24 or E96: add the nearest standard L and C2 and how the stage built with them behaves");
  series_option->type_name("SERIES");
  CLI::Option* margin_option = design->add_option(
      "--margin", options.settings.margin,
      "M >= 1 (default 1; the exact model): the search stops where |GAMMA OF INPUT| reaches M, so the\n"
      "stage has loop gain M at the design frequency and still starts when its parts are off");
  margin_option->type_name("M");
  design->add_flag("--verify", options.settings.verify,
                   "add the band scan of each oscillating point's built stage: its starting modes, the\n"
                   "oscillation nearest the point's frequency, its |loop| and Q, spurious modes");
  CLI::Option* columns_option = design->add_option(
      "--columns", columns_text,
      "the columns to write, in this order, in every format (comma-separated names; all: every\n"
      "column of the run); default: every column, and in the table the ones a person reads first");
  columns_option->type_name("LIST");
  // Like the format and the series, the export paths go into separate strings first and reach
  // `options` only once they have been checked.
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
        // CLI11 runs a validator on the text before converting it to a number, and reads an empty
        // result as "accepted" and any other as the error message. A dash anywhere in the text is
        // refused, so "-1" is stopped before it could wrap around.
        return text.find('-') != std::string::npos ? std::string("points count from 0; N cannot be negative")
                                                   : std::string();
      },
      ""));
  design->footer(values_help);

  // Both commands are declared before the parse, since only then is it known which one was given.
  // The options object of the other command is simply dropped.
  VerifyOptions verify_options;
  const std::unique_ptr<VerifyCommand> verify_command = add_verify_command(app, verify_options);
  const VerifyCommand& verify = *verify_command;
  // The command that was given, for the messages of a usage error.
  const auto given = [&]() -> const CLI::App* {
    // CLI11 marks a subcommand as parsed when it starts on its arguments, so this answer also
    // holds in the catch blocks after a parse that broke off halfway. A bad value for a design
    // option is thus reported under "rfstage design".
    if (design->parsed()) return design;
    if (verify.app->parsed()) return verify.app;
    return nullptr;
  };

  try {
    app.parse(argc, argv);
    // verify has its own checks and returns from here, so the code after this block deals with
    // design alone.
    if (verify.app->parsed()) {
      if (!verify.app->remaining().empty()) unexpected(verify.app->remaining(), app, verify.app);
      finish_verify_command(verify, verify_options);
      return verify_options;
    }
    // No command was recognised. Leftover words get a specific message from unexpected, which does
    // not return; the general one remains for a command line without any.
    if (!design->parsed()) {
      if (!app.remaining().empty()) unexpected(app.remaining(), app, nullptr);
      throw UsageError("no command given",
                       "rfstage design DEVICE --lmax ... or rfstage verify ... (see --help)");
    }
    // For `design a.s2p --lmx 5` this reports the unknown option --lmx and suggests --lmax. With
    // the checks in the other order the user would be told that --lmax is required, which hides
    // the typing error.
    if (!design->remaining().empty()) unexpected(design->remaining(), app, design);
    require(device_option->count() > 0, "DEVICE (a Touchstone file, or - for standard input)");
    // Every element except CT has to be given, since CT alone has a default. The loop follows
    // design::elements, so the first missing one in that order is the one reported.
    for (const design::ElementInfo& element : design::elements)
      if (element.element != design::Element::ct)
        require(element_options[static_cast<std::size_t>(element.element)]->count() > 0,
                "--" + std::string(element.name));
    if (format_option->count() > 0) {
      options.format = format_named(format_text);
    }
    // find_model gets the name in lower case and yields null for an unknown one. The null test has
    // to stay ahead of check_settings, which dereferences the pointer.
    options.model = design::find_model(lowered(model_text));
    if (options.model == nullptr) throw UsageError("--model: '" + model_text + "' is not " + model_names());
    if (series_option->count() > 0) {
      const std::string series = lowered(series_text);
      if (series == "e12")
        options.settings.series = exact::Series::E12;
      else if (series == "e24")
        options.settings.series = exact::Series::E24;
      else if (series == "e96")
        options.settings.series = exact::Series::E96;
      else
        throw UsageError("--series: '" + series_text + "' is not E12, E24 or E96");
    }
    if (columns_option->count() > 0) options.columns = columns_text;
    // The model and the settings are checked together, so this call waits until the model, the
    // series, the margin and --verify all have their final values.
    run::check_settings(*options.model, options.settings);
    for (const auto& [option, path] : {std::pair{s2p_option, &s2p_path}, std::pair{chart_option, &chart_path},
                                       std::pair{report_option, &report_path}}) {
      if (option->count() == 0) continue;
      if (path->empty() || *path == "-")
        throw UsageError(option->get_name() + " needs a file name",
                         "the results may go to standard output; the exports go to files");
    }
    // Counting the option rather than looking at its value refuses `--chart-point 0` as well when
    // there is no chart or report, although 0 is the default.
    if (chart_point_option->count() > 0 && chart_option->count() == 0 && report_option->count() == 0)
      throw UsageError("--chart-point chooses the design of --chart or --report; neither is given");
    if (s2p_option->count() > 0) options.s2p = s2p_path;
    if (chart_option->count() > 0) options.chart = chart_path;
    if (report_option->count() > 0) options.report = report_path;
  } catch (const CLI::CallForHelp&) {
    // CallForHelp, CallForAllHelp and CallForVersion derive from CLI::ParseError, so their
    // handlers have to stand before the one for ParseError. Otherwise --help would be reported as
    // a usage error. What the user asked for goes to standard output, errors to standard error.
    const CLI::App* command = given();
    std::cout << (command != nullptr ? command_help(*command) : app.help());
    return exit_completed;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return exit_completed;
  } catch (const CLI::CallForVersion&) {
    std::cout << "rfstage " << version() << "\n";
    return exit_completed;
  } catch (const CLI::ParseError& error) {
    // Values that CLI11 itself refuses arrive here, such as `-j 0` or a --chart-point that is not
    // a number. CLI11 supplies only a message, so the hint is empty and report_usage_error leaves
    // its line out.
    return report_usage_error(given(), error.what(), "");
  } catch (const UsageError& error) {
    return report_usage_error(given(), error.what(), error.hint());
  }
  // Without --freq the field stays as DesignOptions set it up, which is how the default of using
  // the file's own frequencies can be told from a list that was typed.
  if (freq_option->count() > 0) options.freq = freq_text;
  return options;
}

}  // namespace cli
