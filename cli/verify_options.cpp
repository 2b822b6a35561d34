// The verify command's options.

#include "cli/command_line.hpp"
#include "cli/usage_error.hpp"

namespace cli {

namespace {

// Shown as the footer of the command's help. The statuses are repeated here by hand, so a change
// to the constants in cli/usage_error.hpp or to the interrupt status of run_verify has to be made
// here too.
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

// Used in place of CLI11's own required(), so that an absent option ends in the same UsageError as
// the other mistakes.
void require(bool given, const std::string& what) {
  if (!given) throw UsageError(what + " is required");
}

}  // namespace

// Registers the options with CLI11, which keeps references to the variables bound here. Both the
// returned command and the options must therefore stay alive, and in place, until parsing is over;
// finish_verify_command then checks and copies what was read.
std::unique_ptr<VerifyCommand> add_verify_command(CLI::App& app, VerifyOptions& options) {
  // On the heap, the bound texts keep their addresses when the pointer is handed to the caller.
  auto command = std::make_unique<VerifyCommand>();
  CLI::App* verify =
      app.add_subcommand("verify",
                         "One built stage across the device's band: its modes, whether and where it starts, "
                         "its yield under part tolerances, its tuning over CT.");
  // CLI11 then collects arguments it does not recognise instead of throwing on them while it
  // parses.
  verify->allow_extras();
  command->app = verify;
  command->device =
      verify->add_option("DEVICE", options.device, "two-port Touchstone file, or - for standard input");
  // The parts are bound as strings, so CLI11 converts nothing and parse_values alone decides what
  // counts as a number.
  const auto part = [verify](const char* name, std::string& text, const char* meaning) {
    return verify->add_option(name, text, meaning)->type_name("X");
  };
  command->re = part("--re", options.re, "emitter resistor RE (ohms); required");
  command->c1 = part("--c1", options.c1, "feedback capacitor C1 (pF); required");
  command->l = part("--l", options.l, "inductor L at the collector (nH); required (0: a short)");
  command->c2 = part("--c2", options.c2, "input capacitor C2 (pF); required (0: an open)");
  command->rl = part("--rl", options.rl, "load resistance RL in parallel with L (ohms); required");
  // No handle is kept: --ct is optional, and without it the text already in options.ct stands.
  part("--ct", options.ct, "tuning capacitor CT in parallel with L (pF); default 0");
  // Read into the command, not the options, because options.f0 is an optional that must stay empty
  // when the user gives no --f0. The format, tolerance, chart, samples and tuning texts take the
  // same detour.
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
  command->trials = verify->add_option("--trials", options.trials, "how many trials (default 1000)");
  // Both bounds are allowed; 0 or 10,000,001 trials fail during CLI11's parsing, before
  // finish_verify_command runs.
  command->trials->type_name("N")->check(CLI::Range(std::uint64_t{1}, std::uint64_t{10'000'000}));
  command->seed = verify->add_option("--seed", options.seed, "the trials' seed (default 1)");
  command->seed->type_name("S");
  // Bound directly to the options, so the default set there remains if the option is absent; the
  // name itself is checked after parsing.
  command->distribution = verify->add_option(
      "--distribution", options.distribution,
      "uniform (default: each part x (1 + t u), u uniform in [-1, 1]) or normal (sigma 1/3, cut at +-1)");
  command->distribution->type_name("NAME");
  // Kept as text until run_verify turns it into a fraction. By the interval in the help, 10%
  // around an f0 of 100 MHz spans about 90.9 to 110 MHz.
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

// Call it after CLI11 has parsed, since every count() is 0 until then, and before run_verify,
// which relies on the combinations refused here.
void finish_verify_command(const VerifyCommand& command, VerifyOptions& options) {
  require(command.device->count() > 0, "DEVICE (a Touchstone file, or - for standard input)");
  // The option's own name goes into the message, giving for example "--re is required".
  for (const CLI::Option* part : {command.re, command.c1, command.l, command.c2, command.rl})
    require(part->count() > 0, part->get_name());
  if (command.f0->count() > 0) options.f0 = command.f0_text;
  if (command.format->count() > 0) options.format = format_named(command.format_text);
  if (command.tolerance->count() > 0) options.tolerance = command.tolerance_text;
  if (command.tune_ct->count() > 0) options.tune_ct = command.tune_ct_text;
  // Reads options.f0, so it must follow the copying above. When both options are given without
  // --f0, the message names --tolerance.
  if (!options.f0 && (options.tolerance || options.tune_ct))
    throw UsageError(std::string(options.tolerance ? "--tolerance" : "--tune-ct") + " needs --f0",
                     "the trials and the tuning follow the mode nearest the intended frequency");
  // Without --tolerance no trials are set up and these options would have no effect, so giving one
  // is an error instead of being silently ignored.
  for (const CLI::Option* trial_option :
       {command.trials, command.seed, command.distribution, command.capture, command.samples})
    if (trial_option->count() > 0 && !options.tolerance)
      throw UsageError(trial_option->get_name() + " sets the tolerance trials; --tolerance is not given");
  // Lowered in place because run_verify later compares the stored name with "normal" exactly. The
  // default passes through the same check.
  options.distribution = lowered(options.distribution);
  if (options.distribution != "uniform" && options.distribution != "normal")
    throw UsageError("--distribution: '" + options.distribution + "' is not uniform or normal");
  // Pairs each option with a pointer to its text so that one loop applies the same rule to both.
  for (const auto& [option, path] :
       {std::pair{command.chart, &command.chart_path}, std::pair{command.samples, &command.samples_path}}) {
    // An option that was not given also has an empty path, so it has to be skipped before the test
    // for emptiness.
    if (option->count() == 0) continue;
    if (path->empty() || *path == "-")
      throw UsageError(option->get_name() + " needs a file name",
                       "the results may go to standard output; the chart and the samples go to files");
  }
  // Copied only when given, and after the check, so a set optional always holds a usable name:
  // neither empty nor "-".
  if (command.chart->count() > 0) options.chart = command.chart_path;
  if (command.samples->count() > 0) options.samples = command.samples_path;
}

}  // namespace cli
