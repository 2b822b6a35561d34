#include "tuning/tuning.hpp"

#include <algorithm>
#include <optional>

#include "arithmetic/run_time_error.hpp"
#include "tuning/fast_search.hpp"
#include "tuning/search_pass.hpp"

namespace tuning {

using arithmetic::mark_step;
namespace unit = arithmetic::unit;
namespace lsearch_step = arithmetic::step::lsearch;
namespace resonate_step = arithmetic::step::resonate;
namespace outrefl_step = arithmetic::step::outrefl;
using network::CMAG;
using network::ONE;
using network::POLAR;
using network::TWO;
using network::ZERO;

namespace {

pass::Complex<Real> lanes_of(const Complex& z) { return {z.re, z.im}; }
Complex complex_of(const pass::Complex<Real>& z) { return {z.re, z.im}; }

}  // namespace

// The checked model forms each value that all passes share at the start of the
// step that first uses it, on every pass, so that a fault in it is raised at
// that step of the first pass that gets there.
Trial evaluate_trial(const SParams& s, const SearchInputs& in, Real ltrial) {
  Trial trial;
  mark_step(unit::lsearch, lsearch_step::reactance);
  trial.xl = pass::reactance(pass::omega_of(in.freq), ltrial);

  mark_step(unit::lsearch, lsearch_step::load_impedance);
  const pass::Complex<Real> zl = pass::load_impedance(trial.xl, in.rl, pass::rl_squared_of(in.rl));
  trial.zl = complex_of(zl);

  mark_step(unit::lsearch, lsearch_step::load_reflection);
  const pass::Complex<Real> gammal = pass::load_reflection(zl);
  trial.gammal = complex_of(gammal);

  mark_step(unit::lsearch, lsearch_step::input_reflection);
  const pass::Complex<Real> t = pass::cross_transmission_of(lanes_of(s.s21), lanes_of(s.s12));
  trial.gammain = complex_of(pass::input_reflection(gammal, t, lanes_of(s.s11), lanes_of(s.s22)));
  return trial;
}

// Within the step of XLP the model forms 1.0 / XL before the susceptance of
// CT; forming the susceptance first raises the same faults: 1.0 / XL faults
// only for XL = 0, which needs |(2 PI) FREQ| below 2^-116, and then the
// susceptance is far below the overflow.
Inductor inductor_for(const SearchInputs& in, Real xl) {
  Inductor inductor;
  mark_step(unit::lsearch, lsearch_step::parallel_reactance);
  inductor.xlp = pass::parallel_reactance(xl, pass::susceptance_of(in.freq, in.ct));
  mark_step(unit::lsearch, lsearch_step::inductor);
  inductor.L = arithmetic::TRUNC_INT(pass::inductor_nh(inductor.xlp, pass::ohms_per_nh_of(in.freq)));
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

// One pass, from XL to the range test of L, for the trial inductance of the
// given whole number of nH. Every field of the result that the pass sets is set as it goes, so
// a fault leaves the failing trial in it.
PassOutcome search_pass(const SParams& s, const SearchInputs& in, std::int32_t trial, SearchResult& result) {
  // LTRIAL = 1.0, 2.0, 3.0, ... is exact up to 2^24, its last value.
  result.ltrial = arithmetic::to_real(trial);
  const Trial evaluated = evaluate_trial(s, in, result.ltrial);
  result.xl = evaluated.xl;
  result.zl = evaluated.zl;
  result.gammal = evaluated.gammal;
  result.gammain = evaluated.gammain;

  // Success keeps L of the previous pass (0 on the first).
  mark_step(unit::lsearch, lsearch_step::success_test);
  if (!(CMAG(evaluated.gammain) < ONE)) return PassOutcome::succeeded;

  const Inductor inductor = inductor_for(in, evaluated.xl);
  result.xlp = inductor.xlp;
  result.L = inductor.L;

  mark_step(unit::lsearch, lsearch_step::range_test);
  if (arithmetic::to_real(inductor.L) > in.lmax) return PassOutcome::out_of_range;
  return PassOutcome::next_trial;
}

}  // namespace

bool search_inductor(const SParams& s, const SearchInputs& in, SearchResult& result, Reporter& reporter,
                     SearchEngine engine, std::int32_t last_trial, SearchStatistics* statistics) {
  // A search sets L, LTRIAL and Z0 afresh; the other values of an earlier
  // search stay until a pass overwrites them (XLP stays after a success on
  // the first pass).
  mark_step(unit::lsearch, lsearch_step::start);
  result.L = 0;
  result.ltrial = ONE;
  result.z0 = {network::Z0_OHMS, ZERO};

  // The fast path only skips trials whose passes it has shown to end nothing
  // and fault nowhere; every other pass, and the pass before each of them
  // (whose L and XLP a success keeps), runs in the checked model below, which
  // alone decides what happens and writes what is left behind.
  const bool fast = engine == SearchEngine::fastest;
  const std::optional<fast_search::Plan> plan = fast ? fast_search::make_plan(s, in) : std::nullopt;
  fast_search::ProofPace pace;
  std::optional<fast_search::QuietUnderflowScope> quiet_underflow;
  if (fast) quiet_underflow.emplace();

  // The counts reach `statistics` however the search ends.
  std::int64_t checked_passes = 0;
  struct Tally {
    const fast_search::ProofPace& pace;
    const std::int64_t& checked;
    SearchStatistics* statistics;
    ~Tally() {
      if (!statistics) return;
      statistics->proven += pace.proven;
      statistics->scanned += pace.scanned;
      statistics->checked += checked;
    }
  } tally{pace, checked_passes, statistics};

  last_trial = std::clamp(last_trial, 1, last_trial_bound);
  std::int32_t trial = 1;
  for (;;) {
    std::int32_t checked_until = last_trial;
    if (plan) {
      const fast_search::TrialRange eventful =
          fast_search::next_eventful_trials(*plan, pace, trial, last_trial);
      if (eventful.first > trial) trial = eventful.first - 1;
      checked_until = eventful.last;
    }
    for (; trial <= checked_until; ++trial) {
      ++checked_passes;
      switch (search_pass(s, in, trial, result)) {
        case PassOutcome::succeeded: return true;
        case PassOutcome::out_of_range: reporter.no_inductor(); return false;
        case PassOutcome::next_trial: break;
      }
      // The bound of a search that reaches neither exit: from the trial at
      // 2^24 nH on, LTRIAL + 1.0 rounds back to LTRIAL and every pass would
      // repeat, so after the last trial the search ends as if the inductor
      // had run out of range.
      mark_step(unit::lsearch, lsearch_step::next_trial);
      if (trial == last_trial) {
        reporter.no_inductor();
        return false;
      }
    }
  }
}

bool LSEARCH(const SParams& s, const SearchInputs& in, SearchResult& result, Reporter& reporter) {
  return search_inductor(s, in, result, reporter, SearchEngine::fastest, configured_last_trial);
}

bool RESONATE(const SearchResult& search, const ReportValues& report, Real freq, Resonance& resonance,
              Reporter& reporter) {
  mark_step(unit::resonate, resonate_step::report_head);
  reporter.tuning_head(report, search.L);
  reporter.load_reflection(POLAR(search.gammal));

  mark_step(unit::resonate, resonate_step::input_angle);
  const Real a =
      (arithmetic::ATAN2(search.gammain.im, search.gammain.re) * network::HALF_TURN_DEGREES) / arithmetic::PI;
  mark_step(unit::resonate, resonate_step::negate_angle);
  resonance.thetas = -a;
  mark_step(unit::resonate, resonate_step::capacitor_test);
  if (resonance.thetas > ZERO) {
    reporter.cannot_resonate();
    return false;
  }
  mark_step(unit::resonate, resonate_step::radians);
  const Real r = (resonance.thetas * arithmetic::PI) / network::HALF_TURN_DEGREES;
  mark_step(unit::resonate, resonate_step::termination);
  resonance.gammas = {arithmetic::cos(r), arithmetic::sin(r)};
  mark_step(unit::resonate, resonate_step::normalised_impedance);
  const Complex gammas = resonance.gammas;
  const Complex zs_normalised =
      Complex{ONE + gammas.re, ZERO + gammas.im} / Complex{ONE - gammas.re, ZERO - gammas.im};
  mark_step(unit::resonate, resonate_step::impedance);
  resonance.zs = zs_normalised * search.z0;
  mark_step(unit::resonate, resonate_step::reactance);
  const Real x = CMAG(resonance.zs);  // the magnitude, not the imaginary part
  mark_step(unit::resonate, resonate_step::capacitor);
  resonance.c2 = ONE / ((((TWO * arithmetic::PI) * freq) * x) * arithmetic::MICRO);

  mark_step(unit::resonate, resonate_step::report_tail);
  reporter.input_capacitor(resonance.c2);
  reporter.input_reflection(POLAR(resonance.gammas));
  return true;
}

Complex OUTREFL(const SParams& s, Complex gammas, Reporter& reporter) {
  mark_step(unit::outrefl, outrefl_step::cross_product);
  const Complex t = s.s21 * s.s12;
  mark_step(unit::outrefl, outrefl_step::numerator);
  const Complex u = gammas * t;
  mark_step(unit::outrefl, outrefl_step::input_product);
  const Complex v = gammas * s.s11;
  mark_step(unit::outrefl, outrefl_step::quotient);
  const Complex q = u / Complex{ONE - v.re, ZERO - v.im};
  mark_step(unit::outrefl, outrefl_step::sum);
  const Complex s22_prime{s.s22.re + q.re, s.s22.im + q.im};
  mark_step(unit::outrefl, outrefl_step::report);
  reporter.output_reflection(POLAR(s22_prime));
  return s22_prime;
}

}  // namespace tuning
