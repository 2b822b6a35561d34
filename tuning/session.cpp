/*
 * Runs the calculations in a fixed order, storing results in the caller's structs as it goes. The
 * overall parameters and K from the first function are what the second takes as inputs. The tuning
 * stops at the first stage that returns false, and that stage decides the outcome.
 */
#include "tuning/session.hpp"

#include "arithmetic/run_time_error.hpp"

namespace tuning {

using arithmetic::mark_step;
namespace unit = arithmetic::unit;
namespace dialogue_step = arithmetic::step::dialogue;

void overall_report(const network::TypedSParams& typed, Real freq, Real re, Real c1, OverallResult& result,
                    Reporter& reporter) {
  mark_step(unit::dialogue, dialogue_step::overall_s);
  // Stored before K and the polar forms, so a fault further down leaves new parameters beside the
  // previous K.
  result.overall = network::OVERALL_S(typed, freq, re, c1);

  mark_step(unit::dialogue, dialogue_step::overall_report);
  reporter.overall_head(re);
  const SParams& s = result.overall;
  result.K = network::KFACTOR(s.s11, s.s12, s.s21, s.s22);
  mark_step(unit::dialogue, dialogue_step::overall_report);
  reporter.stability(c1, result.K);
  result.polar[0] = network::POLAR(s.s11);
  result.polar[1] = network::POLAR(s.s12);
  result.polar[2] = network::POLAR(s.s21);
  result.polar[3] = network::POLAR(s.s22);
  reporter.overall_parameters(result.polar);
}

Outcome tuning_report(const SParams& overall, Real K, const ElementValues& elements, TuningResult& result,
                      Reporter& reporter) {
  mark_step(unit::dialogue, dialogue_step::search);
  // Filled by position from values of one type, so a swapped pair would still compile.
  const SearchInputs search{elements.freq, elements.lmax, elements.ct, elements.rl};
  if (!LSEARCH(overall, search, result.search, reporter)) return Outcome::no_inductor;
  mark_step(unit::dialogue, dialogue_step::resonance);
  const ReportValues report{elements.rl, elements.re, elements.c1, elements.ct, K};
  if (!RESONATE(result.search, report, elements.freq, result.resonance, reporter))
    return Outcome::cannot_resonate;
  mark_step(unit::dialogue, dialogue_step::output_reflection);
  // Needs the gammas of the resonance stage, so it can't move ahead of RESONATE.
  result.S22PRIME = OUTREFL(overall, result.resonance.gammas, reporter);
  return Outcome::oscillates;
}

}  // namespace tuning
