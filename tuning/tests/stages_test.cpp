// LSEARCH, RESONATE and OUTREFL on the worked examples and at the edges of
// each stage: where the search ends and which L it keeps, the two design
// failures, the faults and the records written before them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tuning/tests/tuning_test_support.hpp"
#include "tuning/tuning.hpp"

namespace {

using namespace tuning_test;
using network::CMAG;
using network::POLAR;
using tuning::SearchEngine;

constexpr SearchEngine both_engines[] = {SearchEngine::fastest, SearchEngine::every_pass};

std::string engine_name(SearchEngine engine) {
  return engine == SearchEngine::fastest ? "fastest" : "every_pass";
}

// A stage whose GAMMAIN never comes near magnitude 1: S12' small, |S11'| and
// |S22'| well below 1.
SParams quiet_stage() { return {c(0.3f, 0.1f), c(0.01f, 0.02f), c(2.0f, 1.0f), c(0.4f, -0.2f)}; }

TEST(Lsearch, WorkedExampleEndsAt32WithLFromThePassBefore) {
  const SParams s = worked_example_overall();
  const tuning::SearchInputs in = search_inputs(500, 300, 1, 1000);
  for (const SearchEngine engine : both_engines) {
    SCOPED_TRACE(engine_name(engine));
    const SearchRun run = run_search(s, in, engine);
    ASSERT_EQ(run.ending, Ending::succeeded);
    EXPECT_EQ(run.output, "");  // success writes nothing
    EXPECT_EQ(run.result.ltrial.value(), 32.0f);
    EXPECT_EQ(run.result.L, 23);
    EXPECT_NEAR(run.result.xl.value(), 100.53, 0.005);
    EXPECT_NEAR(run.result.zl.re.value(), 10.005, 0.0005);
    EXPECT_NEAR(run.result.zl.im.value(), 99.525, 0.0005);
    const network::Polar gammal = POLAR(run.result.gammal);
    EXPECT_NEAR(gammal.magnitude.value(), 0.92295, 0.000005);
    EXPECT_NEAR(gammal.degrees.value(), 52.979, 0.0005);
    EXPECT_NEAR(CMAG(run.result.gammain).value(), 1.00097, 0.000005);
    EXPECT_EQ(run.result.z0.re.value(), 50.0f);
    EXPECT_EQ(run.result.z0.im.value(), 0.0f);
  }
  // The pass at 31 nH falls short and gives L of about 23.74; the pass at
  // 32 nH would have given 24.
  const tuning::Trial at31 = tuning::evaluate_trial(s, in, r(31.0f));
  EXPECT_NEAR(CMAG(at31.gammain).value(), 0.9692, 0.00005);
  const tuning::Inductor from31 = tuning::inductor_for(in, at31.xl);
  EXPECT_NEAR(from31.xlp.value() / (2 * 3.1415925 * 500 * 0.001), 23.74, 0.005);
  EXPECT_EQ(from31.L, 23);
  EXPECT_EQ(tuning::inductor_for(in, tuning::evaluate_trial(s, in, r(32.0f)).xl).L, 24);
}

TEST(Lsearch, EveryCallStartsAfreshFrom1nH) {
  const SParams s = worked_example_overall();
  const tuning::SearchInputs in = search_inputs(500, 300, 1, 1000);
  EventLog out;
  tuning::SearchResult result;
  result.L = 999;
  result.ltrial = r(5000.0f);
  ASSERT_TRUE(tuning::LSEARCH(s, in, result, out));
  EXPECT_EQ(result.ltrial.value(), 32.0f);
  EXPECT_EQ(result.L, 23);
  ASSERT_TRUE(tuning::LSEARCH(s, in, result, out));
  EXPECT_EQ(result.ltrial.value(), 32.0f);
  EXPECT_EQ(result.L, 23);
}

// The first pass decides on CMAG(GAMMAIN) >= 1, equality included, and a
// success there keeps L = 0 whatever LMAX is. With RL = 0 and S12' = 0,
// GAMMAIN is S11' exactly on every pass.
TEST(Lsearch, FirstPassSuccessAndTheBoundaryMagnitude) {
  struct Case {
    float s11_re;
    float lmax;
    Ending ending;
  };
  const Case cases[] = {
      {1.5f, 300, Ending::succeeded},
      {1.0f, -5, Ending::succeeded},           // magnitude exactly 1 succeeds
      {0.99999994f, -5, Ending::no_inductor},  // just below 1: L = 0 > LMAX ends it
  };
  for (const Case& t : cases) {
    for (const SearchEngine engine : both_engines) {
      SCOPED_TRACE(testing::Message() << "S11' re " << t.s11_re << ", " << engine_name(engine));
      const SParams s{c(t.s11_re, 0), c(0, 0), c(2.0f, 1.0f), c(0.4f, -0.2f)};
      const SearchRun run = run_search(s, search_inputs(500, t.lmax, 1, 0), engine);
      ASSERT_EQ(run.ending, t.ending);
      EXPECT_EQ(run.result.ltrial.value(), 1.0f);
      EXPECT_EQ(run.result.L, 0);
      EXPECT_EQ(run.result.gammal.re.value(), -1.0f);
      EXPECT_EQ(run.result.gammal.im.value(), 0.0f);
      EXPECT_EQ(run.result.gammain.re.value(), t.s11_re);
    }
  }
}

// RL = 0: ZL = (0, 0) and GAMMAL = (-1, 0) on every trial, so GAMMAIN is the
// same on every pass.
TEST(Lsearch, ZeroLoadResistanceGivesTheSameGammainOnEveryPass) {
  const SParams s = quiet_stage();
  const tuning::SearchInputs in = search_inputs(500, 300, 1, 0);
  const tuning::Trial first = tuning::evaluate_trial(s, in, r(1.0f));
  for (const float ltrial : {1.0f, 2.0f, 37.0f, 1000.0f, 16777216.0f}) {
    SCOPED_TRACE(ltrial);
    const tuning::Trial trial = tuning::evaluate_trial(s, in, r(ltrial));
    EXPECT_TRUE(trial.zl.re.is_zero() && trial.zl.im.is_zero());
    EXPECT_EQ(trial.gammal.re.value(), -1.0f);
    EXPECT_EQ(trial.gammal.im.value(), 0.0f);
    EXPECT_EQ(trial.gammain.re.bits(), first.gammain.re.bits());
    EXPECT_EQ(trial.gammain.im.bits(), first.gammain.im.bits());
  }
}

// L is compared with LMAX only after each pass that falls short: L equal to
// LMAX goes on, the first L above it ends the search; an LMAX below 0 ends
// it on the first pass, where L is at least 0.
TEST(Lsearch, InductorAgainstLmax) {
  const SParams s = quiet_stage();
  const tuning::SearchInputs probe = search_inputs(500, 0, 0, 1000);
  std::int32_t L_at_pass[12] = {};
  for (int pass = 1; pass < 12; ++pass)
    L_at_pass[pass] = tuning::inductor_for(probe, tuning::evaluate_trial(s, probe, r(float(pass))).xl).L;

  struct Case {
    float lmax;
    float ltrial_at_end;
    std::int32_t L_at_end;
  };
  const Case cases[] = {
      {float(L_at_pass[5]), 6.0f, L_at_pass[6]},  // equal at pass 5 goes on
      {float(L_at_pass[5]) - 0.5f, 5.0f, L_at_pass[5]},
      {-1.0f, 1.0f, L_at_pass[1]},
  };
  ASSERT_LT(L_at_pass[4], L_at_pass[5]);
  ASSERT_LT(L_at_pass[5], L_at_pass[6]);
  for (const Case& t : cases) {
    for (const SearchEngine engine : both_engines) {
      SCOPED_TRACE(testing::Message() << "LMAX " << t.lmax << ", " << engine_name(engine));
      const SearchRun run = run_search(s, search_inputs(500, t.lmax, 0, 1000), engine);
      ASSERT_EQ(run.ending, Ending::no_inductor);
      EXPECT_EQ(run.output, "no_inductor\n");
      EXPECT_EQ(run.result.ltrial.value(), t.ltrial_at_end);
      EXPECT_EQ(run.result.L, t.L_at_end);
    }
  }
}

// FREQ = 0 makes XL zero: the first pass that falls short divides by it
// where it forms the parallel reactance XLP.
TEST(Lsearch, ZeroFrequencyFaultsInTheParallelReactance) {
  for (const SearchEngine engine : both_engines) {
    SCOPED_TRACE(engine_name(engine));
    const SearchRun run = run_search(quiet_stage(), search_inputs(0, 300, 1, 1000), engine);
    ASSERT_EQ(run.ending, Ending::fault);
    EXPECT_EQ(run.fault_code, 2100);
    EXPECT_EQ(run.fault_unit, arithmetic::unit::lsearch);
    EXPECT_EQ(run.fault_step, arithmetic::step::lsearch::parallel_reactance);
    EXPECT_EQ(run.result.ltrial.value(), 1.0f);
    EXPECT_EQ(run.output, "");
  }
}

// The worked example with RL = 50 reaches neither exit: GAMMAIN tends to
// S11' and L stays near 101 nH. The search ends after the trial at 2^24 nH,
// where LTRIAL + 1.0 rounds back to LTRIAL, as if no inductor fitted. The
// every-pass engine would take a second or more here, so only the fast
// engine runs the whole search; the last pass is checked against the model.
// (The program's own LSEARCH, which a fuzzing build ends earlier, is run to
// 2^24 by the end-to-end session search_bound_rl50.)
TEST(Lsearch, SearchThatReachesNeitherExitEndsAt2To24) {
  const SParams s = worked_example_overall();
  const tuning::SearchInputs in = search_inputs(500, 300, 1, 50);
  const SearchRun run = run_search(s, in, SearchEngine::fastest, tuning::last_trial_bound);
  ASSERT_EQ(run.ending, Ending::no_inductor);
  EXPECT_EQ(run.output, "no_inductor\n");
  const tuning::SearchResult& result = run.result;
  EXPECT_EQ(result.ltrial.value(), 16777216.0f);

  const tuning::Trial last = tuning::evaluate_trial(s, in, r(16777216.0f));
  const tuning::Inductor inductor = tuning::inductor_for(in, last.xl);
  EXPECT_EQ(result.L, inductor.L);
  EXPECT_EQ(result.xlp.bits(), inductor.xlp.bits());
  EXPECT_EQ(result.gammain.re.bits(), last.gammain.re.bits());
  EXPECT_EQ(result.gammain.im.bits(), last.gammain.im.bits());
  EXPECT_LE(result.L, 101);
  EXPECT_NEAR(CMAG(result.gammain).value(), CMAG(s.s11).value(), 0.001);
}

// Ended at a chosen last trial, the search ends as at 2^24.
TEST(Lsearch, ChosenLastTrialEndsLikeTheBound) {
  const SParams s = worked_example_overall();
  for (const SearchEngine engine : both_engines) {
    SCOPED_TRACE(engine_name(engine));
    const SearchRun run = run_search(s, search_inputs(500, 300, 1, 50), engine, 1000);
    ASSERT_EQ(run.ending, Ending::no_inductor);
    EXPECT_EQ(run.output, "no_inductor\n");
    EXPECT_EQ(run.result.ltrial.value(), 1000.0f);
  }
}

tuning::ReportValues report_values(float rl, float ct) { return {r(rl), r(10), r(2), r(ct), r(-0.1087376f)}; }

TEST(Resonate, WorkedExampleGoesOnToC2AndS22Prime) {
  const SParams s = worked_example_overall();
  const tuning::SearchInputs in = search_inputs(500, 300, 1, 1000);
  EventLog out;
  tuning::SearchResult search;
  ASSERT_TRUE(tuning::LSEARCH(s, in, search, out));
  EXPECT_NEAR(POLAR(search.gammain).degrees.value(), 165.977, 0.0005);

  tuning::Resonance resonance;
  ASSERT_TRUE(tuning::RESONATE(search, report_values(1000, 1), in.freq, resonance, out));
  EXPECT_NEAR(resonance.thetas.value(), -165.977, 0.0005);
  EXPECT_NEAR(resonance.zs.re.value(), 0.0, 0.0005);
  EXPECT_NEAR(resonance.zs.im.value(), -6.150, 0.0005);
  EXPECT_NEAR(resonance.c2.value(), 51.76, 0.005);
  const network::Polar gammas = POLAR(resonance.gammas);
  EXPECT_NEAR(gammas.magnitude.value(), 1.0, 1e-6);
  EXPECT_NEAR(gammas.degrees.value(), -165.977, 0.0005);

  const Complex s22_prime = tuning::OUTREFL(s, resonance.gammas, out);
  const network::Polar prime = POLAR(s22_prime);
  EXPECT_NEAR(prime.magnitude.value(), 1.0836, 0.00005);
  EXPECT_NEAR(prime.degrees.value(), -53.02, 0.005);
  EXPECT_EQ(out.text,
            "tuning_head L=23\nload_reflection\ninput_capacitor\ninput_reflection\noutput_reflection\n");
}

// The search ends at 40 nH with L = 28; GAMMAIN lies below the real axis,
// so the input would need an inductor.
TEST(Resonate, CannotResonateExample) {
  const SParams s = cannot_resonate_overall();
  const tuning::SearchInputs in = search_inputs(500, 50, 1, 1000);
  const SearchRun run = run_search(s, in);
  ASSERT_EQ(run.ending, Ending::succeeded);
  EXPECT_EQ(run.result.ltrial.value(), 40.0f);
  EXPECT_EQ(run.result.L, 28);
  EXPECT_NEAR(CMAG(run.result.gammain).value(), 1.0072, 0.00005);
  EXPECT_NEAR(POLAR(run.result.gammain).degrees.value(), -173.53, 0.005);
  const network::Polar gammal = POLAR(run.result.gammal);
  EXPECT_NEAR(gammal.magnitude.value(), 0.9173, 0.00005);
  EXPECT_NEAR(gammal.degrees.value(), 43.48, 0.005);

  EventLog out;
  tuning::Resonance resonance;
  EXPECT_FALSE(tuning::RESONATE(run.result, report_values(1000, 1), in.freq, resonance, out));
  EXPECT_EQ(out.text, "tuning_head L=28\nload_reflection\ncannot_resonate\n");
}

// GAMMAIN on the axes: the positive real axis divides by zero in the
// normalised termination impedance, after GAMMA OF LOAD is shown; the negative real axis gives a tiny ZS and
// a very large C2, no failure; the positive imaginary axis gives ZS of
// about (0, -50), so 31.83 pF at 100 MHz.
TEST(Resonate, GammainOnTheAxes) {
  struct Case {
    Complex gammain;
    bool faults;
    float c2_at_least, c2_at_most;
    float thetas;
  };
  const Case cases[] = {
      {c(1.2f, 0.0f), true, 0, 0, 0},
      {{r(1.2f), -r(0.0f)}, true, 0, 0, 0},
      {c(-1.5f, 0.0f), false, 1e8f, 3.4e38f, -180.0000153f},
      {{r(-1.5f), -r(0.0f)}, false, 1e8f, 3.4e38f, -180.0000153f},
      {c(0.0f, 2.0f), false, 31.825f, 31.835f, -90.0000076f},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "GAMMAIN (" << t.gammain.re.value() << ", " << t.gammain.im.value()
                                    << ")");
    tuning::SearchResult search;
    search.z0 = c(50, 0);
    search.L = 7;
    search.gammal = c(0.5f, 0.25f);
    search.gammain = t.gammain;
    EventLog out;
    tuning::Resonance resonance;
    const std::optional<Fault> fault =
        fault_of([&] { tuning::RESONATE(search, report_values(1000, 1), r(100), resonance, out); });
    if (t.faults) {
      ASSERT_TRUE(fault.has_value());
      EXPECT_EQ(fault->code, 2100);
      EXPECT_EQ(fault->unit, arithmetic::unit::resonate);
      EXPECT_EQ(fault->step, arithmetic::step::resonate::normalised_impedance);
      // GAMMA OF LOAD is the last thing shown.
      EXPECT_EQ(out.text, "tuning_head L=7\nload_reflection\n");
    } else {
      ASSERT_FALSE(fault.has_value());
      EXPECT_EQ(resonance.thetas.value(), t.thetas);
      EXPECT_GE(resonance.c2.value(), t.c2_at_least);
      EXPECT_LE(resonance.c2.value(), t.c2_at_most);
      EXPECT_NEAR(POLAR(resonance.gammas).magnitude.value(), 1.0, 1e-6);
      EXPECT_EQ(out.text, "tuning_head L=7\nload_reflection\ninput_capacitor\ninput_reflection\n");
    }
  }
}

// S12' = 0 makes t and u zero, so S22 PRIME is S22' exactly; a divisor of
// (0, 0) (GAMMAS S11' exactly 1) faults before any S22 PRIME record.
TEST(Outrefl, ZeroS12GivesS22AndUnitProductFaults) {
  const Complex s22 = c(0.4321f, -0.1234f);
  for (const Complex gammas : {c(1, 0), c(-0.6f, 0.8f), c(0.0f, -1.0f)}) {
    EventLog out;
    const Complex prime = tuning::OUTREFL({c(0.3f, 0.2f), c(0, 0), c(2, 1), s22}, gammas, out);
    EXPECT_EQ(prime.re.bits(), s22.re.bits());
    EXPECT_EQ(prime.im.bits(), s22.im.bits());
    EXPECT_EQ(out.text, "output_reflection\n");
  }

  EventLog out;
  const std::optional<Fault> fault = fault_of([&] {
    tuning::OUTREFL({c(1, 0), c(0.1f, 0), c(2, 1), s22}, c(1, 0), out);
  });
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->code, 2100);
  EXPECT_EQ(fault->unit, arithmetic::unit::outrefl);
  EXPECT_EQ(fault->step, arithmetic::step::outrefl::quotient);
  EXPECT_EQ(out.text, "");
}

}  // namespace
