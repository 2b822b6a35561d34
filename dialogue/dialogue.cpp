/*
 * Runs the question-and-answer session from first prompt to last. S-parameters and frequency are
 * read once; an outer loop then reads the limits and load, and an inner loop reads RE and C1 and
 * shows the overall report until the answer is no. Tuning follows with the result the last inner
 * pass left in state.
 */
#include "dialogue/dialogue.hpp"

#include "arithmetic/run_time_error.hpp"
#include "dialogue/console_reporter.hpp"

namespace dialogue {

using arithmetic::mark_step;

namespace {

namespace unit = arithmetic::unit;
namespace step = arithmetic::step::dialogue;

// Only an answer equal to 1 repeats a loop; 2, 0 or 1.5 all end it.
const Real yes = Real::of(1.0f);

}  // namespace

void run_design_dialogue(DesignState& state, console::ConsoleInput& in, console::ConsoleOutput& out) {
  DesignInputs& typed = state.inputs;
  ConsoleReporter reporter(out);
  mark_step(unit::dialogue, step::header);
  out.line(" ENTER MAG(NON-DB) AND PHASE(DEG) OF CE S-PARAMS");
  mark_step(unit::dialogue, step::s_parameters);
  out.line(" INPUT S11 MAG AND PHASE");
  in.read(typed.S11MAG, typed.S11DEG);
  out.line(" INPUT S12 MAG AND PHASE");
  in.read(typed.S12MAG, typed.S12DEG);
  out.line(" INPUT S21 MAG AND PHASE");
  in.read(typed.S21MAG, typed.S21DEG);
  out.line(" INPUT S22 MAG AND PHASE");
  in.read(typed.S22MAG, typed.S22DEG);
  mark_step(unit::dialogue, step::frequency);
  out.line("INPUT FREQ (IN MHz)");
  in.read(typed.FREQ);

  do {
    mark_step(unit::dialogue, step::tuning_prompts);
    out.line("INPUT MAXIMUM ALLOWABLE VALUE FOR L (IN nH)");
    in.read(typed.LMAX);
    out.line("INPUT NOMINAL VALUE FOR TUNING CAPACITOR (IN pF)");
    in.read(typed.CT);
    out.line("INPUT LOAD RESISTANCE (IN Ohms)");
    in.read(typed.RL);
    do {
      mark_step(unit::dialogue, step::element_prompts);
      out.line("INPUT RE (IN Ohms)");
      in.read(typed.RE);
      out.line("INPUT C1 (IN pF)");
      in.read(typed.C1);
      // Counted once RE and C1 are read and never reset here, so a fault while computing the first
      // pair reports SP = 0001, while one at the earlier prompts reports 0000.
      ++arithmetic::current_location().passes;
      const network::TypedSParams ce{{typed.S11MAG, typed.S11DEG},
                                     {typed.S12MAG, typed.S12DEG},
                                     {typed.S21MAG, typed.S21DEG},
                                     {typed.S22MAG, typed.S22DEG}};
      tuning::overall_report(ce, typed.FREQ, typed.RE, typed.C1, state.overall, reporter);
      // Marked again after the report so that a bad answer is located at this question, not at the
      // calculation before it.
      mark_step(unit::dialogue, step::first_repeat);
      out.line("  TRY ANOTHER C1 OR RE?  (YES=1,NO=2)");
      in.read(state.ANS1);
    } while (state.ANS1 == yes);
    const tuning::ElementValues elements{typed.FREQ, typed.LMAX, typed.CT, typed.RL, typed.RE, typed.C1};
    tuning::tuning_report(state.overall.overall, state.overall.K, elements, state.tuning, reporter);
    mark_step(unit::dialogue, step::second_repeat);
    out.line("TRY ANOTHER RE, RL OR C1? (YES=1,NO=2)");
    in.read(state.ANS2);
  } while (state.ANS2 == yes);
  mark_step(unit::dialogue, step::end);
}

}  // namespace dialogue
