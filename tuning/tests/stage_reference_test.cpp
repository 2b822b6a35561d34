// The tuning stages against the slow reference, bit for bit: each trial of
// the search (XL, ZL, GAMMAL, GAMMAIN, its magnitude), the inductor for its
// reactance (XLP, L), whole searches on both engines, RESONATE (THETAS,
// GAMMAS, ZS, C2 and what it reports) and OUTREFL (S22PRIME), on a table of
// cases and on seeded realistic designs with several trial inductances each,
// the ones next to the crossing of |GAMMAIN| = 1 among them. Faults must
// match in code and place.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "network/tests/reference_comparison.hpp"
#include "network/tests/stage_reference.hpp"
#include "tuning/reporter.hpp"
#include "tuning/tests/stage_reference.hpp"
#include "tuning/tuning.hpp"

namespace {

namespace ref = stage_reference;
using arithmetic::Real;
using network::Complex;
using reference_comparison::Design;
using reference_comparison::Location;
using reference_comparison::Observed;
using reference_comparison::product_side;
using reference_comparison::reference_side;
using reference_comparison::same;
using tuning::SearchEngine;

using reference_comparison::cx;
using reference_comparison::r;
using reference_comparison::to_product;
using reference_comparison::to_s;

// Notes every value a stage reports, in the order it reports them.
class NotingReporter final : public tuning::Reporter {
 public:
  explicit NotingReporter(Observed& seen) : seen_(seen) {}

  void overall_head(Real) override { unexpected("overall_head"); }
  void stability(Real, Real) override { unexpected("stability"); }
  void overall_parameters(const std::array<network::Polar, 4>&) override { unexpected("overall_parameters"); }
  void no_inductor() override { seen_.add("no inductor", true); }
  void tuning_head(const tuning::ReportValues& values, std::int32_t L) override {
    seen_.add("head RL", values.rl);
    seen_.add("head RE", values.re);
    seen_.add("head C1", values.c1);
    seen_.add("head CT", values.ct);
    seen_.add("head K", values.k);
    seen_.add("head L", L);
  }
  void load_reflection(const network::Polar& p) override { polar("GAMMA OF LOAD", p); }
  void cannot_resonate() override { seen_.add("cannot resonate", true); }
  void input_capacitor(Real c2) override { seen_.add("C2 reported", c2); }
  void input_reflection(const network::Polar& p) override { polar("GAMMA OF INPUT", p); }
  void output_reflection(const network::Polar& p) override { polar("S22 PRIME", p); }

 private:
  void polar(const std::string& name, const network::Polar& p) {
    seen_.add(name + " magnitude", p.magnitude);
    seen_.add(name + " degrees", p.degrees);
  }
  void unexpected(const std::string& call) { seen_.add("unexpected " + call, true); }
  Observed& seen_;
};

void note_polar(Observed& seen, const std::string& name, const ref::MagnitudeAngle& p) {
  seen.add(name + " magnitude", p.magnitude);
  seen.add(name + " degrees", p.degrees);
}

// A stage to tune: the overall S-parameters, the tuning inputs, and RE, C1
// and K for the head of the report.
struct Stage {
  ref::Set s;
  ref::TuningInputs in;
  Real re, c1, k;
  std::string context;
};

tuning::SearchInputs product_inputs(const ref::TuningInputs& in) { return {in.freq, in.lmax, in.ct, in.rl}; }

bool search_agrees(const Stage& stage, std::int32_t last_trial, SearchEngine engine) {
  const Observed product = product_side([&](Observed& o) {
    NotingReporter reporter(o);
    tuning::SearchResult result;
    const bool succeeded = tuning::search_inductor(to_s(stage.s), product_inputs(stage.in), result, reporter,
                                                   engine, last_trial);
    o.add("succeeded", succeeded);
    o.add("Z0", result.z0);
    o.add("LTRIAL", result.ltrial);
    o.add("XL", result.xl);
    o.add("ZL", result.zl);
    o.add("GAMMAL", result.gammal);
    o.add("GAMMAIN", result.gammain);
    o.add("XLP", result.xlp);
    o.add("L", result.L);
  });
  const Observed reference = reference_side([&](Observed& o) {
    ref::SearchState state;
    const ref::SearchEnd end = ref::search(stage.s, stage.in, last_trial, state);
    if (end == ref::SearchEnd::no_inductor) o.add("no inductor", true);
    o.add("succeeded", end == ref::SearchEnd::succeeded);
    o.add("Z0", state.z0);
    o.add("LTRIAL", state.ltrial);
    o.add("XL", state.xl);
    o.add("ZL", state.zl);
    o.add("GAMMAL", state.gammal);
    o.add("GAMMAIN", state.gammain);
    o.add("XLP", state.xlp);
    o.add("L", state.L);
  });
  const std::string what =
      engine == SearchEngine::fastest ? "search (fastest engine)" : "search (every pass)";
  return same(product, reference, what, stage.context + ", last trial " + std::to_string(last_trial));
}

bool outrefl_agrees(const ref::Set& s, ref::Cx gammas, const std::string& context) {
  const Observed product = product_side([&](Observed& o) {
    NotingReporter reporter(o);
    o.add("S22PRIME", tuning::OUTREFL(to_s(s), to_product(gammas), reporter));
  });
  const Observed reference = reference_side([&](Observed& o) {
    const ref::OutputReflection out = ref::outrefl(s, gammas);
    note_polar(o, "S22 PRIME", out.polar_form);
    o.add("S22PRIME", out.s22_prime);
  });
  return same(product, reference, "OUTREFL", context);
}

// Everything that follows from one trial inductance: the trial, the inductor
// for its XL, the resonance of its GAMMAIN (with the L of that inductor in
// the head) and S22 PRIME for the resulting GAMMAS and, as a second
// termination, for GAMMAL.
bool trial_agrees(const Stage& stage, Real ltrial) {
  const std::string context = stage.context + ", LTRIAL " + std::to_string(ltrial.value());
  const tuning::SearchInputs in = product_inputs(stage.in);

  const Observed trial_product = product_side([&](Observed& o) {
    const tuning::Trial t = tuning::evaluate_trial(to_s(stage.s), in, ltrial);
    o.add("XL", t.xl);
    o.add("ZL", t.zl);
    o.add("GAMMAL", t.gammal);
    o.add("GAMMAIN", t.gammain);
    o.add("CMAG(GAMMAIN)", network::CMAG(t.gammain));
  });
  ref::TrialValues trial;
  const Observed trial_reference = reference_side([&](Observed& o) {
    trial = ref::trial(stage.s, stage.in, ltrial);
    o.add("XL", trial.xl);
    o.add("ZL", trial.zl);
    o.add("GAMMAL", trial.gammal);
    o.add("GAMMAIN", trial.gammain);
    o.add("CMAG(GAMMAIN)", ref::cmag(trial.gammain));
  });
  if (!same(trial_product, trial_reference, "evaluate_trial", context)) return false;
  if (trial_reference.faulted) return true;

  const Observed inductor_product = product_side([&](Observed& o) {
    const tuning::Inductor i = tuning::inductor_for(in, trial.xl);
    o.add("XLP", i.xlp);
    o.add("L", i.L);
  });
  // A fault of the inductor leaves L at 0 for the head, as a first pass does.
  std::int32_t head_L = 0;
  const Observed inductor_reference = reference_side([&](Observed& o) {
    const ref::InductorValues inductor = ref::inductor(stage.in, trial.xl);
    o.add("XLP", inductor.xlp);
    o.add("L", inductor.L);
    head_L = inductor.L;
  });
  if (!same(inductor_product, inductor_reference, "inductor_for", context)) return false;

  const ref::Cx z0{ref::fifty_ohms, ref::zero};
  const Observed resonance_product = product_side([&](Observed& o) {
    NotingReporter reporter(o);
    tuning::SearchResult search;
    search.z0 = to_product(z0);
    search.L = head_L;
    search.gammal = to_product(trial.gammal);
    search.gammain = to_product(trial.gammain);
    const tuning::ReportValues values{stage.in.rl, stage.re, stage.c1, stage.in.ct, stage.k};
    tuning::Resonance resonance;
    const bool capacitive = tuning::RESONATE(search, values, stage.in.freq, resonance, reporter);
    o.add("capacitive", capacitive);
    o.add("THETAS", resonance.thetas);
    if (!capacitive) return;
    o.add("GAMMAS", resonance.gammas);
    o.add("ZS", resonance.zs);
    o.add("C2", resonance.c2);
  });
  ref::ResonanceValues resonance;
  const Observed resonance_reference = reference_side([&](Observed& o) {
    o.add("head RL", stage.in.rl);
    o.add("head RE", stage.re);
    o.add("head C1", stage.c1);
    o.add("head CT", stage.in.ct);
    o.add("head K", stage.k);
    o.add("head L", head_L);
    resonance = ref::resonate(trial.gammal, trial.gammain, z0, stage.in.freq);
    note_polar(o, "GAMMA OF LOAD", resonance.gammal_polar);
    if (!resonance.capacitive) {
      o.add("cannot resonate", true);
    } else {
      o.add("C2 reported", resonance.c2);
      note_polar(o, "GAMMA OF INPUT", resonance.gammas_polar);
    }
    o.add("capacitive", resonance.capacitive);
    o.add("THETAS", resonance.thetas);
    if (!resonance.capacitive) return;
    o.add("GAMMAS", resonance.gammas);
    o.add("ZS", resonance.zs);
    o.add("C2", resonance.c2);
  });
  if (!same(resonance_product, resonance_reference, "RESONATE", context)) return false;

  std::vector<ref::Cx> terminations{trial.gammal};
  if (!resonance_reference.faulted && resonance.capacitive) terminations.push_back(resonance.gammas);
  for (const ref::Cx& gammas : terminations)
    if (!outrefl_agrees(stage.s, gammas, context)) return false;
  return true;
}

// The first trial, up to `last_trial`, at which |GAMMAIN| reaches 1 when the
// inductor is never out of range; 0 when there is none or a fault comes first.
std::int32_t crossing(const Stage& stage, std::int32_t last_trial) {
  ref::TuningInputs unbounded = stage.in;
  unbounded.lmax = Real::of(3.0e38f);
  ref::SearchState state;
  try {
    if (ref::search(stage.s, unbounded, last_trial, state) == ref::SearchEnd::succeeded)
      return arithmetic::TRUNC_INT(state.ltrial);
  } catch (const arithmetic::RunTimeError&) {
  }
  return 0;
}

// The whole stage: searches on both engines, then each listed trial and the
// trials on both sides of the crossing.
bool stage_agrees(const Stage& stage, std::int32_t last_trial, std::vector<float> trials) {
  for (const SearchEngine engine : {SearchEngine::every_pass, SearchEngine::fastest})
    if (!search_agrees(stage, last_trial, engine)) return false;
  if (const std::int32_t at = crossing(stage, last_trial); at > 0) {
    trials.push_back(float(at));
    if (at > 1) trials.push_back(float(at - 1));
  }
  for (const float ltrial : trials)
    if (!trial_agrees(stage, r(ltrial))) return false;
  return true;
}

// A design as the dialogue has it after the overall report; false when the
// reference chain faults before the tuning (the network test covers those).
bool stage_of(const Design& d, Stage& stage) {
  try {
    const ref::Embedding e = ref::overall_s(reference_comparison::typed_set(d), r(d.freq), r(d.re), r(d.c1));
    stage.s = e.overall;
    stage.k = ref::kfactor(e.overall).k;
  } catch (const arithmetic::RunTimeError&) {
    return false;
  }
  stage.in = {r(d.freq), r(d.lmax), r(d.ct), r(d.rl)};
  stage.re = r(d.re);
  stage.c1 = r(d.c1);
  stage.context = reference_comparison::describe(d);
  return true;
}

Design design(std::array<std::array<float, 2>, 4> typed, float freq, float re, float c1, float lmax, float ct,
              float rl) {
  Design d{};
  for (int i = 0; i < 4; ++i) d.typed[i][0] = typed[i][0], d.typed[i][1] = typed[i][1];
  d.freq = freq, d.re = re, d.c1 = c1, d.lmax = lmax, d.ct = ct, d.rl = rl;
  return d;
}

constexpr std::array<std::array<float, 2>, 4> worked_example{
    {{0.6f, -120}, {0.05f, 40}, {4.0f, 100}, {0.5f, -30}}};

TEST(TuningReference, TableOfDesigns) {
  struct Case {
    const char* name;
    Design design;
  };
  const Case cases[] = {
      {"worked example", design(worked_example, 500, 10, 2, 300, 1, 1000)},
      {"no inductor with CT 0", design(worked_example, 500, 10, 2, 300, 0, 50)},
      {"neither exit", design(worked_example, 500, 10, 2, 300, 1, 50)},
      {"LMAX below 0", design(worked_example, 500, 10, 2, -1, 1, 50)},
      {"RL 0", design(worked_example, 500, 10, 2, 300, 1, 0)},
      {"FREQ 0", design(worked_example, 0, 10, 2, 300, 1, 1000)},
      {"FREQ 0 and RL 0", design(worked_example, 0, 10, 2, 300, 1, 0)},
      {"FREQ overflows the load", design(worked_example, 1e30f, 10, 0, 300, 1, 1000)},
      {"cannot resonate",
       design({{{0.3f, 0}, {0.05f, 80}, {4.0f, 60}, {0.5f, -30}}}, 500, 20, 1, 50, 1, 1000)},
  };
  for (const Case& t : cases) {
    Stage stage;
    ASSERT_TRUE(stage_of(t.design, stage)) << t.name;
    stage.context = std::string(t.name) + ": " + stage.context;
    EXPECT_TRUE(stage_agrees(stage, 400, {1, 2, 3, 31, 32, 33, 40, 1000, 2.5f, 1e6f, 16777216}));
  }
}

// Overall S-parameters chosen for GAMMAIN: S12' = 0 makes GAMMAIN = S11' on
// every trial, so the search succeeds at once when |S11'| >= 1 and RESONATE
// and OUTREFL meet their edges.
TEST(TuningReference, TableOfStages) {
  struct Case {
    const char* name;
    ref::Set s;
    float freq, lmax, ct, rl;
  };
  const ref::Set quiet{cx(0.3f, 0.1f), cx(0.01f, 0.02f), cx(2.0f, 1.0f), cx(0.4f, -0.2f)};
  const Case cases[] = {
      {"|GAMMAIN| exactly 1 at angle 0",
       {cx(1, 0), cx(0, 0), cx(0.5f, 0.2f), cx(0.3f, 0.1f)},
       500,
       300,
       1,
       1000},
      {"GAMMAIN on the imaginary axis",
       {cx(0, 2), cx(0, 0), cx(0.5f, 0.2f), cx(0.3f, 0.1f)},
       100,
       300,
       1,
       1000},
      {"GAMMAIN on the negative axis",
       {cx(-1.5f, 0), cx(0, 0), cx(0.5f, 0.2f), cx(0.3f, 0.1f)},
       100,
       300,
       1,
       1000},
      {"GAMMAIN below the axis",
       {cx(0.8f, -0.9f), cx(0, 0), cx(0.5f, 0.2f), cx(0.3f, 0.1f)},
       100,
       300,
       1,
       1000},
      {"S22 PRIME zero", {cx(1.2f, 0.3f), cx(0, 0), cx(0.5f, 0.2f), cx(0, 0)}, 100, 300, 1, 1000},
      {"quiet stage", quiet, 500, 300, 1, 1000},
      {"quiet stage, FREQ 0", quiet, 0, 300, 1, 1000},
      {"quiet stage, CT 0", quiet, 500, 50, 0, 1000},
      {"quiet stage, LMAX at L", quiet, 500, 5, 0, 1000},
  };
  for (const Case& t : cases) {
    Stage stage{t.s, {r(t.freq), r(t.lmax), r(t.ct), r(t.rl)}, r(10), r(2), r(-0.1f), t.name};
    EXPECT_TRUE(stage_agrees(stage, 400, {1, 2, 7}));
  }
}

// The inductor at the ends of its range: a zero XL, and XLP beyond 32 bits.
TEST(TuningReference, InductorFaults) {
  struct Case {
    float freq, ct, xl;
  };
  const Case cases[] = {{500, 0, 0}, {500, 1, 0}, {500, 0, 1e12f}, {1e-30f, 0, 1}, {500, 1, 1e-30f}};
  for (const Case& t : cases) {
    const ref::TuningInputs in{r(t.freq), r(0), r(t.ct), r(1000)};
    const Observed product = product_side([&](Observed& o) {
      const tuning::Inductor i = tuning::inductor_for(product_inputs(in), r(t.xl));
      o.add("XLP", i.xlp);
      o.add("L", i.L);
    });
    const Observed reference = reference_side([&](Observed& o) {
      const ref::InductorValues i = ref::inductor(in, r(t.xl));
      o.add("XLP", i.xlp);
      o.add("L", i.L);
    });
    EXPECT_TRUE(same(product, reference, "inductor_for", "XL " + std::to_string(t.xl)));
  }
}

// S22 PRIME at its edges: GAMMAS S11' = 1 exactly, S12' = 0, S11' = 0.
TEST(TuningReference, OutputReflectionTable) {
  struct Case {
    ref::Set s;
    ref::Cx gammas;
  };
  const Case cases[] = {
      {{cx(1, 0), cx(0.1f, 0.2f), cx(2, -1), cx(0.3f, 0.1f)}, cx(1, 0)},         // divisor (0, 0)
      {{cx(0, 1), cx(0.1f, 0.2f), cx(2, -1), cx(0.3f, 0.1f)}, cx(0, -1)},        // divisor (0, 0)
      {{cx(0.5f, 0.2f), cx(0, 0), cx(2, -1), cx(0.3f, 0.1f)}, cx(0.6f, -0.8f)},  // S22 PRIME = S22'
      {{cx(0.5f, 0.2f), cx(0, 0), cx(2, -1), cx(0, 0)}, cx(0.6f, -0.8f)},        // S22 PRIME zero
      {{cx(0, 0), cx(0.1f, 0.2f), cx(2, -1), cx(0.3f, 0.1f)}, cx(-0.28f, -0.96f)},
      {{cx(0.9f, 0.3f), cx(0.25f, -0.1f), cx(-12, 7), cx(0.8f, -0.5f)}, cx(-0.96f, -0.28f)},
  };
  for (const Case& t : cases) EXPECT_TRUE(outrefl_agrees(t.s, t.gammas, "table case"));
}

// Seeded realistic designs, each with its own search and several trials.
TEST(TuningReference, RealisticDesigns) {
  reference_comparison::RealisticDesigns designs(19991231);
  int tuned = 0;
  while (tuned < 2000) {
    Stage stage;
    if (!stage_of(designs.next(), stage)) continue;
    ++tuned;
    const float whole = float(int(designs.uniform(1.0f, 2000.0f)));
    const float fraction = designs.uniform(0.5f, 500.0f);
    if (!stage_agrees(stage, 300, {1, 2, whole, fraction})) return;  // one failure says enough
  }
}

// Long searches, in which the fast engine skips blocks of trials. With
// CT = 0, L is LTRIAL or the one below, so the pass at which it exceeds LMAX
// hangs on the last bit of XL and XLP.
TEST(TuningReference, LongSearchesWithoutCt) {
  reference_comparison::RealisticDesigns designs(4242);
  int tuned = 0;
  while (tuned < 300) {
    Design d = designs.next();
    d.ct = 0;
    d.lmax = float(int(designs.uniform(500.0f, 5000.0f)));
    Stage stage;
    if (!stage_of(d, stage)) continue;
    ++tuned;
    for (const SearchEngine engine : {SearchEngine::every_pass, SearchEngine::fastest})
      if (!search_agrees(stage, 10000, engine)) return;  // one failure says enough
  }
}

}  // namespace
