// The fast engine of the inductor search against the every-pass engine: on
// random realistic designs, on random values from all over the range, on
// designs made to end the search, or to fault, at every position of a group
// of trials that shares one reading of the flags, and on designs that end
// late (near trial 10^5, 10^6, 10^7 and just before 2^24). Both engines must
// leave the same state, bit for bit, write the same bytes, and end the same
// way at the same pass (with the same fault code and location when they
// fault). Wherever the search ended on an eventful pass, the range prover
// must refuse every range of trials that holds it.

#include "tuning/fast_search.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "tuning/range_proof.hpp"
#include "tuning/tests/search_designs.hpp"
#include "tuning/tests/tuning_test_support.hpp"

namespace {

using namespace tuning_test;
using tuning::SearchEngine;
using tuning::SearchInputs;
namespace lsearch_step = arithmetic::step::lsearch;

std::array<std::uint32_t, 12> state_bits(const tuning::SearchResult& x) {
  return {x.z0.re.bits(),      x.z0.im.bits(),      x.ltrial.bits(),    x.xl.bits(),
          x.zl.re.bits(),      x.zl.im.bits(),      x.gammal.re.bits(), x.gammal.im.bits(),
          x.gammain.re.bits(), x.gammain.im.bits(), x.xlp.bits(),       std::bit_cast<std::uint32_t>(x.L)};
}

const char* ending_name(Ending ending) {
  switch (ending) {
    case Ending::succeeded: return "succeeded";
    case Ending::no_inductor: return "no inductor";
    case Ending::fault: return "fault";
  }
  return "?";
}

// What the sets of one test did, for the summary line and the coverage
// checks. A kind is the ending, or the fault code and step.
struct Tally {
  int sets = 0;
  long long checked_passes = 0;
  std::map<std::string, int> endings;
  std::map<std::string, std::set<int>> group_positions;  // kind -> (pass - 1) mod trials_per_check

  static std::string fault_kind(std::uint16_t code, std::uint16_t step) {
    return "fault " + std::to_string(code) + " in step " + std::to_string(step);
  }
  static std::string kind_of(const SearchRun& run) {
    if (run.ending != Ending::fault) return ending_name(run.ending);
    return fault_kind(run.fault_code, run.fault_step);
  }

  void add(const SearchRun& run) {
    ++sets;
    const auto pass = static_cast<long long>(run.result.ltrial.value());
    checked_passes += pass;
    const std::string kind = kind_of(run);
    ++endings[kind];
    group_positions[kind].insert(static_cast<int>((pass - 1) % tuning::fast_search::trials_per_check));
  }

  void print(const char* what) const {
    std::cout << "[ differential ] " << what << ": " << sets << " sets, " << checked_passes
              << " passes of the checked model;";
    for (const auto& [kind, count] : endings)
      std::cout << " " << kind << " " << count << " (" << group_positions.at(kind).size()
                << " group positions);";
    std::cout << "\n";
  }
};

// The pass at which the every-pass search ended, when that pass succeeded, left
// the range or faulted (rather than being the last trial).
std::optional<std::int32_t> eventful_pass(const SearchRun& every, const SearchInputs& in) {
  if (every.ending == Ending::no_inductor && !(arithmetic::to_real(every.result.L) > in.lmax))
    return std::nullopt;
  return static_cast<std::int32_t>(every.result.ltrial.value());
}

// The prover must refuse every range that holds an eventful pass.
void expect_every_range_holding_it_refused(const SParams& s, const SearchInputs& in, std::int32_t eventful) {
  const std::optional<tuning::fast_search::Plan> plan = tuning::fast_search::make_plan(s, in);
  if (!plan) return;
  constexpr std::int32_t bound = tuning::last_trial_bound;
  const std::pair<std::int32_t, std::int32_t> ranges[] = {
      {eventful, eventful},
      {std::max(1, eventful - 1), eventful},
      {eventful, std::min(bound, eventful + 1)},
      {std::max(1, eventful - 100), std::min(bound, eventful + 100)},
      {std::max(1, eventful / 2), eventful},
      {1, eventful},
      {eventful, bound},
  };
  for (const auto& [first, last] : ranges)
    EXPECT_FALSE(tuning::proof::uneventful(*plan, first, last))
        << "proved trials " << first << " to " << last << " uneventful; the pass at " << eventful
        << " is not";
}

// Runs one design on both engines, expects identical outcomes and tallies
// the every-pass one.
SearchRun compare_engines(const SParams& s, const SearchInputs& in, std::int32_t last_trial, Tally& tally) {
  const SearchRun every = run_search(s, in, SearchEngine::every_pass, last_trial);
  const SearchRun fast = run_search(s, in, SearchEngine::fastest, last_trial);
  if (const std::optional<std::int32_t> eventful = eventful_pass(every, in))
    expect_every_range_holding_it_refused(s, in, *eventful);
  EXPECT_EQ(ending_name(fast.ending), ending_name(every.ending));
  EXPECT_EQ(fast.fault_code, every.fault_code);
  EXPECT_EQ(fast.fault_unit, every.fault_unit);
  EXPECT_EQ(fast.fault_step, every.fault_step);
  EXPECT_EQ(state_bits(fast.result), state_bits(every.result))
      << "ended at LTRIAL " << every.result.ltrial.value();
  EXPECT_EQ(fast.output, every.output);
  tally.add(every);
  return every;
}

std::string describe(const SParams& s, const SearchInputs& in, std::int32_t last_trial) {
  std::ostringstream text;
  text.precision(9);
  for (const Complex& z : {s.s11, s.s12, s.s21, s.s22})
    text << "(" << z.re.value() << ", " << z.im.value() << ") ";
  text << "FREQ " << in.freq.value() << " LMAX " << in.lmax.value() << " CT " << in.ct.value() << " RL "
       << in.rl.value() << " last trial " << last_trial;
  return text.str();
}

// Without AVX2 the fast engine still skips trials by proof.
class FastSearch : public testing::Test {};

TEST_F(FastSearch, RandomRealisticDesigns) {
  std::mt19937 random(20240601);
  const auto uniform = [&](double lo, double hi) {
    return float(std::uniform_real_distribution<double>(lo, hi)(random));
  };
  const auto log_uniform = [&](double lo, double hi) {
    return float(std::exp(uniform(std::log(lo), std::log(hi))));
  };
  Tally tally;
  int overall_faults = 0;
  while (tally.sets < 600) {
    const network::TypedSParams typed{{r(uniform(0.05, 0.95)), r(uniform(-180, 180))},
                                      {r(uniform(0.005, 0.3)), r(uniform(-180, 180))},
                                      {r(uniform(0.5, 12)), r(uniform(-180, 180))},
                                      {r(uniform(0.05, 0.95)), r(uniform(-180, 180))}};
    const float freq = log_uniform(1, 3000);
    std::optional<SParams> s;
    if (fault_of([&] { s = network::OVERALL_S(typed, r(freq), r(uniform(0, 50)), r(uniform(0, 10))); })) {
      ++overall_faults;
      continue;
    }
    const float ct = uniform(0, 1) < 0.3 ? 0.0f : uniform(0, 20);
    const SearchInputs in = search_inputs(freq, log_uniform(1, 3000), ct, log_uniform(1, 1e5));
    const auto last_trial = std::int32_t(uniform(1, 4000));
    SCOPED_TRACE(describe(*s, in, last_trial));
    compare_engines(*s, in, last_trial, tally);
  }
  tally.print("random realistic designs");
  EXPECT_GE(tally.endings["succeeded"], 50);
  EXPECT_GE(tally.endings["no inductor"], 50);
}

// Random realistic designs whose searches run long: LMAX and the last trial
// up to 2^18, so that most end far beyond the first ranges the prover
// skips, by a crossing, a range exit or the last trial.
TEST_F(FastSearch, RandomDesignsRunningLong) {
  std::mt19937 random(4242);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const auto log_uniform = [&](double lo, double hi) {
    return std::exp(uniform(std::log(lo), std::log(hi)));
  };
  Tally tally;
  long long trials_covered = 0;
  while (tally.sets < 3000) {
    const network::TypedSParams typed{{r(float(uniform(0.05, 0.95))), r(float(uniform(-180, 180)))},
                                      {r(float(uniform(0.005, 0.3))), r(float(uniform(-180, 180)))},
                                      {r(float(uniform(0.5, 12))), r(float(uniform(-180, 180)))},
                                      {r(float(uniform(0.05, 0.95))), r(float(uniform(-180, 180)))}};
    const float freq = float(log_uniform(1, 3000));
    std::optional<SParams> s;
    if (fault_of([&] {
          s = network::OVERALL_S(typed, r(freq), r(float(uniform(0, 50))), r(float(uniform(0, 10))));
        }))
      continue;
    const float ct = uniform(0, 1) < 0.3 ? 0.0f : float(log_uniform(0.01, 20));
    const SearchInputs in =
        search_inputs(freq, float(log_uniform(1, 1 << 18)), ct, float(log_uniform(1, 1e5)));
    const auto last_trial = std::int32_t(log_uniform(1, 1 << 18));
    SCOPED_TRACE(describe(*s, in, last_trial));
    trials_covered +=
        static_cast<long long>(compare_engines(*s, in, last_trial, tally).result.ltrial.value());
  }
  tally.print("random designs running long");
  EXPECT_GE(tally.endings["succeeded"], 100);
  EXPECT_GE(tally.endings["no inductor"], 100);
  EXPECT_GE(trials_covered, 10'000'000);
}

// Every part and input drawn from the whole range of magnitudes, either
// sign, or zero: faults at the first pass and in the middle of the search,
// flushes, overflows.
TEST_F(FastSearch, RandomValuesFromTheWholeRange) {
  std::mt19937 random(77);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const auto wild = [&] {
    if (uniform(0, 1) < 0.1) return r(0.0f);
    const double magnitude = std::pow(10.0, uniform(-37, 37));
    return r(float(uniform(0, 1) < 0.5 ? -magnitude : magnitude));
  };
  // Mostly moderate values with one wild one, so that the search runs a
  // while before something leaves the range.
  const auto mostly = [&](double lo, double hi) {
    return uniform(0, 1) < 0.15 ? wild() : r(float(uniform(lo, hi)));
  };
  Tally tally;
  for (int set = 0; set < 600; ++set) {
    const SParams s{{mostly(-0.9, 0.9), mostly(-0.9, 0.9)},
                    {mostly(-0.2, 0.2), mostly(-0.2, 0.2)},
                    {mostly(-8, 8), mostly(-8, 8)},
                    {mostly(-0.9, 0.9), mostly(-0.9, 0.9)}};
    const SearchInputs in{mostly(1, 3000), mostly(-100, 3000), mostly(-20, 20), mostly(-10, 1e5)};
    const auto last_trial = std::int32_t(uniform(1, 2000));
    SCOPED_TRACE(describe(s, in, last_trial));
    compare_engines(s, in, last_trial, tally);
  }
  tally.print("random values from the whole range");
  EXPECT_GE(tally.endings.size(), 4u);
}

// How many floats CMAG(GAMMAIN) of the last pass lies below 1.
long ulps_below_one(const tuning::SearchResult& result) {
  return long(std::bit_cast<std::uint32_t>(1.0f)) - long(network::CMAG(result.gammain).bits());
}

// Whether the pass of the trial raises the underflow flag in plain IEEE
// single precision (where the model flushes, or rounds up to 2^-126).
bool pass_underflows(const SParams& s, const SearchInputs& in, std::int32_t trial) {
  const auto plan = tuning::fast_search::make_plan(s, in);
  if (!plan) return false;
  const auto plain = [](const tuning::pass::Complex<Real>& z) {
    return tuning::pass::Complex<float>{z.re.value(), z.im.value()};
  };
  const tuning::pass::Shared<Real>& k = plan->shared;
  const tuning::pass::Shared<float> shared{
      k.omega.value(), k.rl.value(), k.rl_squared.value(),  plain(k.t),
      plain(k.s11),    plain(k.s22), k.susceptance.value(), k.ohms_per_nh.value()};
  volatile float ltrial = float(trial);
  std::feclearexcept(FE_ALL_EXCEPT);
  const tuning::pass::TrialValues<float> values = tuning::pass::trial_values(shared, float{ltrial});
  volatile float sink = values.gammain.re + values.gammain.im;
  (void)sink;
  return std::fetestexcept(FE_UNDERFLOW) != 0;
}

// Searches whose |GAMMAIN| hovers within 1 to 64 ulps below 1 on every
// trial, or creeps up to 1 and crosses it late. Each is found by bisecting
// one input bit by bit between a value whose search (to its last trial)
// succeeds and one whose search finds no inductor; the last value that finds
// none and floats a few steps further from the crossing hover (those up to
// 64 ulps below 1 at the last trial), the first that succeeds crosses.
// - The real part of S11' with a load or frequency so small that every pass
//   underflows somewhere, and with RL = 0 (no underflow): every pass gives
//   the same GAMMAIN.
// - The magnitude of S11' along S21' S12', RL = 50: GAMMAIN runs along a
//   circle that touches |GAMMAIN| = 1 from inside as XL grows, crossing 1
//   some 20000 trials in; once with S22' so small that v underflows on
//   every pass.
// - S11MAG of the transistor data, RL = 50, as a classic session types it:
//   the crossing comes just before the last trial.
TEST_F(FastSearch, HoveringJustBelowOne) {
  const SParams worked = worked_example_overall();
  const auto s11_re = [](SParams s, float re) {
    s.s11.re = r(re);
    return s;
  };
  const Complex t = worked.s21 * worked.s12;
  const float t_magnitude = network::CMAG(t).value();
  const auto along_t = [&](SParams s, float magnitude) {
    s.s11 = c(magnitude * t.re.value() / t_magnitude, magnitude * t.im.value() / t_magnitude);
    return s;
  };
  SParams faint_s22 = worked;
  faint_s22.s22 = c(1.5e-38f, -1.5e-38f);
  const auto typed_s11_magnitude = [](float magnitude) {
    const network::TypedSParams typed{
        {r(magnitude), r(-120.0f)}, {r(0.05f), r(40.0f)}, {r(4.0f), r(100.0f)}, {r(0.5f), r(-30.0f)}};
    return network::OVERALL_S(typed, r(500.0f), r(10.0f), r(2.0f));
  };
  const float re = worked.s11.re.value();
  struct Class {
    const char* name;
    std::function<SParams(float)> stage;
    SearchInputs in;
    float without, with;  // the bisected input: no inductor, and success
    std::int32_t last_trial;
    bool underflows;
    bool crosses_late;
  };
  const Class classes[] = {
      {"RL 1e-30", [&](float x) { return s11_re(worked, x); }, search_inputs(500, 300, 1, 1e-30f), re, re - 2,
       1 << 16, true, false},
      {"RL 1e-10", [&](float x) { return s11_re(worked, x); }, search_inputs(500, 300, 1, 1e-10f), re, re - 2,
       1 << 16, true, false},
      {"FREQ 1e-25", [&](float x) { return s11_re(worked, x); }, search_inputs(1e-25f, 1e30f, 1, 50), re,
       re - 2, 1 << 16, true, false},
      {"RL 0", [&](float x) { return s11_re(worked, x); }, search_inputs(500, 300, 1, 0), re, re - 2, 1 << 16,
       false, false},
      {"creeping up", [&](float x) { return along_t(worked, x); }, search_inputs(500, 300, 1, 50), 0.5f, 2.0f,
       1 << 16, false, true},
      {"creeping up, v underflowing", [&](float x) { return along_t(faint_s22, x); },
       search_inputs(500, 300, 1, 50), 0.5f, 2.0f, 1 << 16, true, true},
      {"S11MAG", typed_s11_magnitude, search_inputs(500, 300, 1, 50), 2.0f, 8.0f, 1 << 18, false, true},
  };
  Tally tally;
  std::set<long> hovering_ulps;
  for (const Class& k : classes) {
    SCOPED_TRACE(k.name);
    const auto succeeds = [&](float x) {
      return run_search(k.stage(x), k.in, SearchEngine::fastest, k.last_trial).ending == Ending::succeeded;
    };
    ASSERT_FALSE(succeeds(k.without));
    ASSERT_TRUE(succeeds(k.with));
    const Boundary b = boundary_between(k.without, k.with, succeeds);
    for (const std::uint32_t steps : {0u, 1u, 2u, 3u, 7u, 15u, 31u, 63u}) {
      const SParams s = k.stage(floats_away(b.last_without, b.first_with, steps));
      SCOPED_TRACE(describe(s, k.in, k.last_trial));
      const SearchRun every = compare_engines(s, k.in, k.last_trial, tally);
      EXPECT_EQ(every.ending, Ending::no_inductor);
      EXPECT_EQ(every.result.ltrial.value(), float(k.last_trial));
      for (const std::int32_t trial : {1, k.last_trial / 2, k.last_trial})
        EXPECT_EQ(pass_underflows(s, k.in, trial), k.underflows) << "trial " << trial;
      const long ulps = ulps_below_one(every.result);
      if (ulps > 64) break;
      hovering_ulps.insert(ulps);
    }
    const SParams crossing = k.stage(b.first_with);
    SCOPED_TRACE(describe(crossing, k.in, k.last_trial));
    const SearchRun every = compare_engines(crossing, k.in, k.last_trial, tally);
    EXPECT_EQ(every.ending, Ending::succeeded);
    EXPECT_EQ(every.result.ltrial.value() > 10000.0f, k.crosses_late) << every.result.ltrial.value();
  }
  tally.print("hovering just below 1");
  std::cout << "[ differential ] hovering ulps below 1:";
  for (const long ulps : hovering_ulps) std::cout << " " << ulps;
  std::cout << "\n";
  EXPECT_EQ(*hovering_ulps.begin(), 1);
  EXPECT_GE(hovering_ulps.size(), 12u);
}

#if defined(__x86_64__)
// The fast engine switches to flush-to-zero only while it searches; the
// every-pass engine, and whatever runs after the search, keeps the caller's modes, also
// when the search ends in a fault.
TEST_F(FastSearch, LeavesTheFloatingPointModesAsTheCallerHadThem) {
  constexpr unsigned modes = 0xFFC0u;  // everything but the sticky flags
  constexpr unsigned flush_to_zero_and_denormals_are_zero = 0x8040u;
  const SParams worked = worked_example_overall();
  const std::pair<SParams, SearchInputs> designs[] = {
      {worked, search_inputs(500, 300, 1, 1000)},    // succeeds
      {worked, search_inputs(500, 300, 1, 50)},      // reaches the last trial
      {worked, search_inputs(0, 300, 1, 1000)},      // 1.0 / XL divides by zero
      {worked, search_inputs(2e35f, 300, 1, 1000)},  // ZL overflows
      {{c(0.3f, 0.1f), c(1e-30f, 0), c(1e-20f, 0), c(0.4f, 0)}, search_inputs(500, 300, 1, 1000)},  // no plan
  };
  const unsigned callers_own = _mm_getcsr();
  for (const unsigned caller : {callers_own, callers_own | flush_to_zero_and_denormals_are_zero}) {
    for (const auto& [s, in] : designs) {
      SCOPED_TRACE(describe(s, in, 5000));
      _mm_setcsr(caller);
      const SearchRun run = run_search(s, in, SearchEngine::fastest, 5000);
      const unsigned after = _mm_getcsr();
      _mm_setcsr(callers_own);
      EXPECT_EQ(after & modes, caller & modes) << "ended " << Tally::kind_of(run);
    }
  }
}
#endif

// Designs made to end at a chosen pass, for every position of a group of
// trials: the pass 4001 + j opens group position j (groups start at 1).
class FastSearchAtEveryGroupPosition : public FastSearch {
 protected:
  static constexpr std::int32_t first_target = 4001;
  static constexpr std::int32_t positions = tuning::fast_search::trials_per_check;

  // Runs the design made for each target pass and checks that it ends as
  // intended at that pass.
  void check_every_position(const char* what, const std::string& intended,
                            const std::function<std::pair<SParams, SearchInputs>(std::int32_t)>& design,
                            std::int32_t last_trial_beyond = 1000) {
    Tally tally;
    for (std::int32_t target = first_target; target < first_target + positions; ++target) {
      const auto [s, in] = design(target);
      SCOPED_TRACE(describe(s, in, target + last_trial_beyond));
      const SearchRun every = compare_engines(s, in, target + last_trial_beyond, tally);
      EXPECT_EQ(Tally::kind_of(every), intended);
      EXPECT_EQ(every.result.ltrial.value(), float(target));
    }
    tally.print(what);
    EXPECT_EQ(tally.group_positions[intended].size(), std::size_t(positions));
  }
};

TEST_F(FastSearchAtEveryGroupPosition, Success) { check_every_position("success", "succeeded", success_at); }

TEST_F(FastSearchAtEveryGroupPosition, InductorOutOfRange) {
  // With CT = 0, L is LTRIAL or LTRIAL - 1: an LMAX equal to L of the pass
  // before the target ends the search at the target once L grows there
  // (FREQ is nudged until it does).
  check_every_position("inductor out of range", "no inductor", [](std::int32_t target) {
    const auto L_at = [](const SearchInputs& in, std::int32_t pass) {
      return tuning::inductor_for(in, tuning::evaluate_trial(quiet_stage(), in, r(float(pass))).xl).L;
    };
    for (int attempt = 0;; ++attempt) {
      const SearchInputs probe = search_inputs(500.0f + 0.01f * float(attempt), 0, 0, 1000);
      const std::int32_t L_before = L_at(probe, target - 1);
      if (L_before < L_at(probe, target) || attempt == 100)
        return std::pair{quiet_stage(), search_inputs(probe.freq.value(), float(L_before), 0, 1000)};
    }
  });
}

TEST_F(FastSearchAtEveryGroupPosition, LastTrial) {
  // The worked example with RL = 50 reaches neither exit.
  const SParams s = worked_example_overall();
  check_every_position(
      "last trial", "no inductor",
      [&](std::int32_t) {
        return std::pair{s, search_inputs(500, 300, 1, 50)};
      },
      0);
}

TEST_F(FastSearchAtEveryGroupPosition, OverflowOfTheLoadImpedance) {
  check_every_position("overflow of ZL", Tally::fault_kind(2101, lsearch_step::load_impedance),
                       load_overflow_at);
}

TEST_F(FastSearchAtEveryGroupPosition, DivideByZeroForXlp) {
  check_every_position("divide by zero for XLP", Tally::fault_kind(2100, lsearch_step::parallel_reactance),
                       [](std::int32_t target) { return cancelling_ct(target, true); });
}

TEST_F(FastSearchAtEveryGroupPosition, InductorBeyond32Bits) {
  check_every_position("TRUNC_INT overflow of L", Tally::fault_kind(2101, lsearch_step::inductor),
                       [](std::int32_t target) { return cancelling_ct(target, false); });
}

// Searches that end late, each made to end in one way near a target pass;
// the fast engine must end them as the every-pass engine does, having skipped
// nearly all of the trials before.
enum class LateEnding { success, range_exit, slow_range_exit, load_overflow, inductor_beyond_32_bits };

struct LateCase {
  LateEnding ending;
  std::int32_t target;
};

std::string late_case_name(const testing::TestParamInfo<LateCase>& info) {
  static const char* const names[] = {"Success", "RangeExit", "SlowRangeExit", "LoadOverflow",
                                      "InductorBeyond32Bits"};
  return std::string(names[int(info.param.ending)]) + "Near" + std::to_string(info.param.target);
}

class FastSearchEndingLate : public testing::TestWithParam<LateCase> {};

TEST_P(FastSearchEndingLate, EndsAsEveryPass) {
  const auto [ending, target] = GetParam();
  Design design;
  std::string intended;
  switch (ending) {
    case LateEnding::success:
      design = success_at(target);
      intended = "succeeded";
      break;
    case LateEnding::range_exit:
      design = range_exit_after(target);
      intended = "no inductor";
      break;
    case LateEnding::slow_range_exit:
      design = slow_range_exit_by(target);
      intended = "no inductor";
      break;
    case LateEnding::load_overflow:
      design = load_overflow_at(target);
      intended = Tally::fault_kind(2101, lsearch_step::load_impedance);
      break;
    case LateEnding::inductor_beyond_32_bits:
      design = cancelling_ct(target, false);
      intended = Tally::fault_kind(2101, lsearch_step::inductor);
      break;
  }
  const auto& [s, in] = design;
  SCOPED_TRACE(describe(s, in, tuning::last_trial_bound));
  Tally tally;
  const SearchRun every = compare_engines(s, in, tuning::last_trial_bound, tally);
  tally.print("late ending");
  EXPECT_EQ(Tally::kind_of(every), intended);
  const double ended = every.result.ltrial.value();
  EXPECT_GE(ended, 0.99 * target);
  EXPECT_LE(ended, std::min(1.01 * target, double(tuning::last_trial_bound)));

  tuning::SearchStatistics statistics;
  EventLog log;
  tuning::SearchResult result;
  try {
    tuning::search_inductor(s, in, result, log, SearchEngine::fastest, tuning::last_trial_bound, &statistics);
  } catch (const arithmetic::RunTimeError&) {
  }
  EXPECT_GE(double(statistics.proven), 0.9 * ended)
      << statistics.scanned << " scanned, " << statistics.checked << " checked";
}

constexpr std::int32_t late_targets[] = {100000, 1000000, 10000000, tuning::last_trial_bound - 3};
std::vector<LateCase> late_cases() {
  std::vector<LateCase> cases;
  for (const LateEnding ending : {LateEnding::success, LateEnding::range_exit, LateEnding::slow_range_exit,
                                  LateEnding::load_overflow, LateEnding::inductor_beyond_32_bits})
    for (const std::int32_t target : late_targets) cases.push_back({ending, target});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Targets, FastSearchEndingLate, testing::ValuesIn(late_cases()), late_case_name);

}  // namespace
