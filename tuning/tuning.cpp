#include "tuning/tuning.hpp"

#include <algorithm>
#include <optional>

#include "console/run_time_error.hpp"
#include "tuning/fast_search.hpp"

namespace tuning {

using console::mark_step;
using network::CMAG;
using network::ONE;
using network::POLAR;
using network::TWO;
using network::ZERO;

namespace {
constexpr const char* no_inductor = "NO INDUCTOR FOUND WITHIN SPECIFIED RANGE";
constexpr const char* cannot_resonate = "CANNOT RESONATE INPUT WITH A CAPACITOR";
}  // namespace

Trial evaluate_trial(const SParams& s, const SearchInputs& in, Real ltrial) {
  Trial trial;
  mark_step(unit::lsearch, 2);
  trial.xl = (((TWO * console::PI) * in.freq) * ltrial) * console::MILLI;

  // LTRIAL in parallel with RL.
  mark_step(unit::lsearch, 3);
  const Complex jx{ZERO, trial.xl};
  const Complex r{in.rl, ZERO};
  const Complex numerator = jx * r;
  const Complex divisor{in.rl + ZERO, ZERO + trial.xl};
  trial.zl = numerator / divisor;

  mark_step(unit::lsearch, 4);
  const Complex z0{network::Z0_OHMS, ZERO};
  trial.gammal = (trial.zl - z0) / (trial.zl + z0);

  mark_step(unit::lsearch, 5);
  const Complex t = s.s21 * s.s12;
  const Complex u = trial.gammal * t;
  const Complex v = trial.gammal * s.s22;
  const Complex q = u / Complex{ONE - v.re, ZERO - v.im};
  trial.gammain = {s.s11.re + q.re, s.s11.im + q.im};
  return trial;
}

Inductor inductor_for(const SearchInputs& in, Real xl) {
  Inductor inductor;
  mark_step(unit::lsearch, 7);
  inductor.xlp = ONE / (ONE / xl + (((console::PI * TWO) * in.freq) * in.ct) * console::MICRO);
  mark_step(unit::lsearch, 8);
  inductor.L = console::TRUNC_INT(inductor.xlp / (((TWO * console::PI) * in.freq) * console::MILLI));
  return inductor;
}

namespace {

#ifdef RFSTAGE_FUZZ_TRIAL_LIMIT
// Fuzzing builds only: the whole-dialogue fuzzer runs many tuning runs per
// input, so the search ends after this many trials the way it ends at 2^24.
constexpr std::int32_t configured_last_trial = RFSTAGE_FUZZ_TRIAL_LIMIT;
#else
constexpr std::int32_t configured_last_trial = last_trial_bound;
#endif
static_assert(configured_last_trial >= 1 && configured_last_trial <= last_trial_bound);
static_assert(16777216.0f + 1.0f == 16777216.0f, "LTRIAL stops growing at 2^24");

enum class PassOutcome { next_trial, succeeded, out_of_range };

// One pass, steps 2 to 9, for the trial inductance of the given whole number
// of nH. Every field of the result that the pass sets is set as it goes, so
// a fault leaves the failing trial in it.
PassOutcome search_pass(const SParams& s, const SearchInputs& in, std::int32_t trial, SearchResult& result) {
  // LTRIAL = 1.0, 2.0, 3.0, ... is exact up to 2^24, its last value.
  result.ltrial = console::to_real(trial);
  const Trial evaluated = evaluate_trial(s, in, result.ltrial);
  result.xl = evaluated.xl;
  result.zl = evaluated.zl;
  result.gammal = evaluated.gammal;
  result.gammain = evaluated.gammain;

  // Success keeps L of the previous pass (0 on the first).
  mark_step(unit::lsearch, 6);
  if (!(CMAG(evaluated.gammain) < ONE)) return PassOutcome::succeeded;

  const Inductor inductor = inductor_for(in, evaluated.xl);
  result.xlp = inductor.xlp;
  result.L = inductor.L;

  mark_step(unit::lsearch, 9);
  if (console::to_real(inductor.L) > in.lmax) return PassOutcome::out_of_range;
  return PassOutcome::next_trial;
}

}  // namespace

bool search_inductor(const SParams& s, const SearchInputs& in, SearchResult& result,
                     console::ConsoleOutput& out, SearchEngine engine, std::int32_t last_trial) {
  // Step 1 sets L, LTRIAL and Z0 afresh; the other values of an earlier
  // search stay until a pass overwrites them (XLP stays after a success on
  // the first pass).
  mark_step(unit::lsearch, 1);
  result.L = 0;
  result.ltrial = ONE;
  result.z0 = {network::Z0_OHMS, ZERO};

  // The fast path only skips blocks of trials in which it has shown that no
  // pass ends the search or faults; every other pass, and the pass before
  // each of them (whose L and XLP a success keeps), runs in the exact model
  // below, which alone decides what happens and writes what is left behind.
  const std::optional<fast_search::Plan> plan = engine == SearchEngine::fastest && fast_search::available()
                                                    ? fast_search::make_plan(s, in)
                                                    : std::nullopt;

  last_trial = std::clamp(last_trial, 1, last_trial_bound);
  std::int32_t trial = 1;
  for (;;) {
    std::int32_t exact_until = last_trial;
    if (plan) {
      const fast_search::TrialRange eventful = fast_search::next_eventful_trials(*plan, trial, last_trial);
      if (eventful.first > trial) trial = eventful.first - 1;
      exact_until = eventful.last;
    }
    for (; trial <= exact_until; ++trial) {
      switch (search_pass(s, in, trial, result)) {
        case PassOutcome::succeeded: return true;
        case PassOutcome::out_of_range: out.line(no_inductor); return false;
        case PassOutcome::next_trial: break;
      }
      // The project's bound of a search that reaches neither exit: from the
      // trial at 2^24 nH on, LTRIAL + 1.0 rounds back to LTRIAL and every
      // pass would repeat, so after the last trial the search ends as if the
      // inductor had run out of range.
      mark_step(unit::lsearch, 10);
      if (trial == last_trial) {
        out.line(no_inductor);
        return false;
      }
    }
  }
}

bool LSEARCH(const SParams& s, const SearchInputs& in, SearchResult& result, console::ConsoleOutput& out) {
  return search_inductor(s, in, result, out, SearchEngine::fastest, configured_last_trial);
}

bool RESONATE(const SearchResult& search, const ReportValues& report, Real freq, Resonance& resonance,
              console::ConsoleOutput& out) {
  mark_step(unit::resonate, 1);
  out.line("  ");
  out.line("  ");
  out.line("  ");
  out.line("   WITH RL= ", report.rl, " Ohms");
  out.line("        RE= ", report.re, " Ohms");
  out.line("        C1= ", report.c1, "   pF");
  out.line("        Ct= ", report.ct, "   pF");
  out.line("         K= ", report.k);
  out.line("  ");
  out.line("IN ORDER TO RESONATE INPUT AND OUTPUT");
  out.line("  ");
  out.line("   L= ", search.L, "   nH");
  out.line("  ");
  out.line("  ");
  const network::Polar load = POLAR(search.gammal);
  out.line("GAMMA OF LOAD= ", load.magnitude, " AT ", load.degrees, " DEG.");
  out.line("  ");

  mark_step(unit::resonate, 2);
  const Real a =
      (console::ATAN2(search.gammain.im, search.gammain.re) * network::HALF_TURN_DEGREES) / console::PI;
  mark_step(unit::resonate, 3);
  resonance.thetas = -a;
  mark_step(unit::resonate, 4);
  if (resonance.thetas > ZERO) {
    out.line(cannot_resonate);
    return false;
  }
  mark_step(unit::resonate, 5);
  const Real r = (resonance.thetas * console::PI) / network::HALF_TURN_DEGREES;
  mark_step(unit::resonate, 6);
  resonance.gammas = {console::cos(r), console::sin(r)};
  mark_step(unit::resonate, 7);
  const Complex gammas = resonance.gammas;
  const Complex zs_normalised =
      Complex{ONE + gammas.re, ZERO + gammas.im} / Complex{ONE - gammas.re, ZERO - gammas.im};
  mark_step(unit::resonate, 8);
  resonance.zs = zs_normalised * search.z0;
  mark_step(unit::resonate, 9);
  const Real x = CMAG(resonance.zs);  // the magnitude, not the imaginary part
  mark_step(unit::resonate, 10);
  resonance.c2 = ONE / ((((TWO * console::PI) * freq) * x) * console::MICRO);

  mark_step(unit::resonate, 11);
  out.line("   C2= ", resonance.c2, "   pF");
  out.line("  ");
  const network::Polar input = POLAR(resonance.gammas);
  out.line("GAMMA OF INPUT= ", input.magnitude, " AT ", input.degrees, " DEG.");
  out.line("  ");
  return true;
}

Complex OUTREFL(const SParams& s, Complex gammas, console::ConsoleOutput& out) {
  mark_step(unit::outrefl, 1);
  const Complex t = s.s21 * s.s12;
  mark_step(unit::outrefl, 2);
  const Complex u = gammas * t;
  mark_step(unit::outrefl, 3);
  const Complex v = gammas * s.s11;
  mark_step(unit::outrefl, 4);
  const Complex q = u / Complex{ONE - v.re, ZERO - v.im};
  mark_step(unit::outrefl, 5);
  const Complex s22_prime{s.s22.re + q.re, s.s22.im + q.im};
  mark_step(unit::outrefl, 6);
  const network::Polar polar = POLAR(s22_prime);
  out.line("S22 PRIME= ", polar.magnitude, " AT ", polar.degrees, " DEG.");
  out.line("   ");
  return s22_prime;
}

}  // namespace tuning
