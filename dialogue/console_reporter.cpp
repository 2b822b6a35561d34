/*
 * Writes design results to the console as fixed groups of text records. The tuning reports call
 * these overrides as they go along, and every call goes straight to out_ with nothing held back
 * here, so the order of calls is the order on screen. If a calculation faults part-way, the groups
 * already written stay above the error report.
 */
#include "dialogue/console_reporter.hpp"

namespace dialogue {

void ConsoleReporter::overall_head(Real re) {
  out_.line(" ");
  out_.line(" ");
  out_.line("   RE= ", re, "  Ohms");
  out_.line("  ");
}

// C1 waits for K: when computing K faults, neither line appears, and the blank record closing
// overall_head is the last thing shown before the error.
void ConsoleReporter::stability(Real c1, Real k) {
  out_.line("   C1= ", c1, "  pF ");
  out_.line("   ");
  out_.line("   K= ", k);
  out_.line("  ");
}

void ConsoleReporter::overall_parameters(const std::array<tuning::Polar, 4>& parameters) {
  out_.line("OVERALL S-PARAMETERS (INCLUDING RE & C1)");
  out_.line("           ", "MAG", "          ", "         DEG");
  // Labels pair with the array by position, so parameters must arrive as S11, S12, S21, S22; index
  // 2, for instance, prints under S21.
  const char* const labels[4] = {"   S11= ", "   S12= ", "   S21= ", "   S22= "};
  for (int i = 0; i < 4; ++i) out_.line(labels[i], parameters[i].magnitude, parameters[i].degrees);
}

void ConsoleReporter::no_inductor() { out_.line("NO INDUCTOR FOUND WITHIN SPECIFIED RANGE"); }

void ConsoleReporter::tuning_head(const tuning::ReportValues& values, std::int32_t L) {
  out_.line("  ");
  out_.line("  ");
  out_.line("  ");
  out_.line("   WITH RL= ", values.rl, " Ohms");
  out_.line("        RE= ", values.re, " Ohms");
  out_.line("        C1= ", values.c1, "   pF");
  out_.line("        Ct= ", values.ct, "   pF");
  out_.line("         K= ", values.k);
  out_.line("  ");
  out_.line("IN ORDER TO RESONATE INPUT AND OUTPUT");
  out_.line("  ");
  out_.line("   L= ", L, "   nH");
  out_.line("  ");
  out_.line("  ");
}

void ConsoleReporter::load_reflection(const tuning::Polar& gamma_load) {
  out_.line("GAMMA OF LOAD= ", gamma_load.magnitude, " AT ", gamma_load.degrees, " DEG.");
  out_.line("  ");
}

void ConsoleReporter::cannot_resonate() { out_.line("CANNOT RESONATE INPUT WITH A CAPACITOR"); }

void ConsoleReporter::input_capacitor(Real c2) {
  out_.line("   C2= ", c2, "   pF");
  out_.line("  ");
}

void ConsoleReporter::input_reflection(const tuning::Polar& gamma_input) {
  out_.line("GAMMA OF INPUT= ", gamma_input.magnitude, " AT ", gamma_input.degrees, " DEG.");
  out_.line("  ");
}

void ConsoleReporter::output_reflection(const tuning::Polar& s22_prime) {
  out_.line("S22 PRIME= ", s22_prime.magnitude, " AT ", s22_prime.degrees, " DEG.");
  out_.line("   ");
}

}  // namespace dialogue
