#include "dialogue/dialogue.hpp"

#include "console/run_time_error.hpp"

namespace dialogue {

using console::mark_step;

namespace {

const Real yes = Real::of(1.0f);

// Steps 6 and 7: the overall S-parameters and their report.
void overall_report(DesignState& state, console::ConsoleOutput& out) {
  DesignInputs& in = state.inputs;
  mark_step(unit::dialogue, 6);
  ++console::current_location().passes;
  const network::TypedSParams typed{
      {in.S11MAG, in.S11DEG}, {in.S12MAG, in.S12DEG}, {in.S21MAG, in.S21DEG}, {in.S22MAG, in.S22DEG}};
  state.overall = network::OVERALL_S(typed, in.FREQ, in.RE, in.C1);

  mark_step(unit::dialogue, 7);
  const network::SParams& s = state.overall;
  out.line(" ");
  out.line(" ");
  out.line("   RE= ", in.RE, "  Ohms");
  out.line("  ");
  state.K = network::KFACTOR(s.s11, s.s12, s.s21, s.s22);
  mark_step(unit::dialogue, 7);
  out.line("   C1= ", in.C1, "  pF ");
  out.line("   ");
  out.line("   K= ", state.K);
  out.line("  ");
  state.s11_polar = network::POLAR(s.s11);
  state.s12_polar = network::POLAR(s.s12);
  state.s21_polar = network::POLAR(s.s21);
  state.s22_polar = network::POLAR(s.s22);
  out.line("OVERALL S-PARAMETERS (INCLUDING RE & C1)");
  out.line("           ", "MAG", "          ", "         DEG");
  out.line("   S11= ", state.s11_polar.magnitude, state.s11_polar.degrees);
  out.line("   S12= ", state.s12_polar.magnitude, state.s12_polar.degrees);
  out.line("   S21= ", state.s21_polar.magnitude, state.s21_polar.degrees);
  out.line("   S22= ", state.s22_polar.magnitude, state.s22_polar.degrees);
}

// Steps 9 to 11: search, resonance and output reflection.
void tuning_report(DesignState& state, console::ConsoleOutput& out) {
  const DesignInputs& in = state.inputs;
  mark_step(unit::dialogue, 9);
  const tuning::SearchInputs search{in.FREQ, in.LMAX, in.CT, in.RL};
  if (!tuning::LSEARCH(state.overall, search, state.search, out)) return;
  mark_step(unit::dialogue, 10);
  const tuning::ReportValues report{in.RL, in.RE, in.C1, in.CT, state.K};
  if (!tuning::RESONATE(state.search, report, in.FREQ, state.resonance, out)) return;
  mark_step(unit::dialogue, 11);
  state.S22PRIME = tuning::OUTREFL(state.overall, state.resonance.gammas, out);
}

}  // namespace

void run_design_dialogue(DesignState& state, console::ConsoleInput& in, console::ConsoleOutput& out) {
  DesignInputs& typed = state.inputs;
  mark_step(unit::dialogue, 1);
  out.line(" ENTER MAG(NON-DB) AND PHASE(DEG) OF CE S-PARAMS");
  mark_step(unit::dialogue, 2);
  out.line(" INPUT S11 MAG AND PHASE");
  in.read(typed.S11MAG, typed.S11DEG);
  out.line(" INPUT S12 MAG AND PHASE");
  in.read(typed.S12MAG, typed.S12DEG);
  out.line(" INPUT S21 MAG AND PHASE");
  in.read(typed.S21MAG, typed.S21DEG);
  out.line(" INPUT S22 MAG AND PHASE");
  in.read(typed.S22MAG, typed.S22DEG);
  mark_step(unit::dialogue, 3);
  out.line("INPUT FREQ (IN MHz)");
  in.read(typed.FREQ);

  do {
    mark_step(unit::dialogue, 4);
    out.line("INPUT MAXIMUM ALLOWABLE VALUE FOR L (IN nH)");
    in.read(typed.LMAX);
    out.line("INPUT NOMINAL VALUE FOR TUNING CAPACITOR (IN pF)");
    in.read(typed.CT);
    out.line("INPUT LOAD RESISTANCE (IN Ohms)");
    in.read(typed.RL);
    do {
      mark_step(unit::dialogue, 5);
      out.line("INPUT RE (IN Ohms)");
      in.read(typed.RE);
      out.line("INPUT C1 (IN pF)");
      in.read(typed.C1);
      overall_report(state, out);
      mark_step(unit::dialogue, 8);
      out.line("  TRY ANOTHER C1 OR RE?  (YES=1,NO=2)");
      in.read(state.ANS1);
    } while (state.ANS1 == yes);
    tuning_report(state, out);
    mark_step(unit::dialogue, 12);
    out.line("TRY ANOTHER RE, RL OR C1? (YES=1,NO=2)");
    in.read(state.ANS2);
  } while (state.ANS2 == yes);
  mark_step(unit::dialogue, 13);
}

}  // namespace dialogue
