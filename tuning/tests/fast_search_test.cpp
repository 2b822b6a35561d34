// The fast engine of the inductor search against the exact scalar model: on
// random realistic designs, on random values from all over the range, and on
// designs made to end the search, or to fault, at every position of a group
// of trials that shares one reading of the flags. Both engines must leave
// the same state, bit for bit, write the same bytes, and end the same way at
// the same pass (with the same fault code and location when they fault).

#include "tuning/fast_search.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "tuning/tests/tuning_test_support.hpp"

namespace {

using namespace tuning_test;
using tuning::SearchEngine;
using tuning::SearchInputs;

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
  long long exact_passes = 0;
  std::map<std::string, int> endings;
  std::map<std::string, std::set<int>> group_positions;  // kind -> (pass - 1) mod trials_per_check

  static std::string kind_of(const SearchRun& run) {
    if (run.ending != Ending::fault) return ending_name(run.ending);
    return "fault " + std::to_string(run.fault_code) + " in step " + std::to_string(run.fault_step);
  }

  void add(const SearchRun& run) {
    ++sets;
    const auto pass = static_cast<long long>(run.result.ltrial.value());
    exact_passes += pass;
    const std::string kind = kind_of(run);
    ++endings[kind];
    group_positions[kind].insert(static_cast<int>((pass - 1) % tuning::fast_search::trials_per_check));
  }

  void print(const char* what) const {
    std::cout << "[ differential ] " << what << ": " << sets << " sets, " << exact_passes
              << " passes of the exact model;";
    for (const auto& [kind, count] : endings)
      std::cout << " " << kind << " " << count << " (" << group_positions.at(kind).size()
                << " group positions);";
    std::cout << "\n";
  }
};

// Runs one design on both engines, expects identical outcomes and tallies
// the exact one.
SearchRun compare_engines(const SParams& s, const SearchInputs& in, std::int32_t last_trial, Tally& tally) {
  const SearchRun exact = run_search(s, in, SearchEngine::exact_scalar, last_trial);
  const SearchRun fast = run_search(s, in, SearchEngine::fastest, last_trial);
  EXPECT_EQ(ending_name(fast.ending), ending_name(exact.ending));
  EXPECT_EQ(fast.fault_code, exact.fault_code);
  EXPECT_EQ(fast.fault_unit, exact.fault_unit);
  EXPECT_EQ(fast.fault_step, exact.fault_step);
  EXPECT_EQ(state_bits(fast.result), state_bits(exact.result))
      << "ended at LTRIAL " << exact.result.ltrial.value();
  EXPECT_EQ(fast.output, exact.output);
  tally.add(exact);
  return exact;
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

class FastSearch : public testing::Test {
 protected:
  void SetUp() override {
    if (!tuning::fast_search::available()) GTEST_SKIP() << "no AVX2: both engines are the exact model here";
  }
};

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

#if defined(__x86_64__)
// The fast engine switches to flush-to-zero only while it scans; the exact
// model, and whatever runs after the search, keeps the caller's modes, also
// when the search ends in a fault.
TEST_F(FastSearch, LeavesTheFloatingPointModesAsTheCallerHadThem) {
  constexpr unsigned modes = 0xFFC0u;  // everything but the sticky flags
  constexpr unsigned flush_to_zero_and_denormals_are_zero = 0x8040u;
  const SParams worked = worked_example_overall();
  const std::pair<SParams, SearchInputs> designs[] = {
      {worked, search_inputs(500, 300, 1, 1000)},    // succeeds
      {worked, search_inputs(500, 300, 1, 50)},      // reaches the last trial
      {worked, search_inputs(0, 300, 1, 1000)},      // faults in step 7
      {worked, search_inputs(2e35f, 300, 1, 1000)},  // faults in step 3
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

// The smallest positive float in (lo, hi] for which `holds` is true, where
// it holds at hi and not at lo and changes once in between.
float smallest_where(float lo, float hi, const std::function<bool(float)>& holds) {
  std::uint32_t below = std::bit_cast<std::uint32_t>(lo), at = std::bit_cast<std::uint32_t>(hi);
  while (at - below > 1) {
    const std::uint32_t middle = below + (at - below) / 2;
    (holds(std::bit_cast<float>(middle)) ? at : below) = middle;
  }
  return std::bit_cast<float>(at);
}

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
      const SearchRun exact = compare_engines(s, in, target + last_trial_beyond, tally);
      EXPECT_EQ(Tally::kind_of(exact), intended);
      EXPECT_EQ(exact.result.ltrial.value(), float(target));
    }
    tally.print(what);
    EXPECT_EQ(tally.group_positions[intended].size(), std::size_t(positions));
  }
};

SParams quiet_stage() { return {c(0.3f, 0.1f), c(0.01f, 0.02f), c(2.0f, 1.0f), c(0.4f, -0.2f)}; }

TEST_F(FastSearchAtEveryGroupPosition, Success) {
  // With CT = 0 only XL decides GAMMAIN. At 500 MHz the trial at 31 nH falls
  // short and the one at 32 nH succeeds; scaling FREQ moves the first
  // success to the target pass.
  const SParams s = worked_example_overall();
  check_every_position("success", "succeeded", [&](std::int32_t target) {
    const auto succeeds_at = [&](float freq) {
      const tuning::Trial trial =
          tuning::evaluate_trial(s, search_inputs(freq, 1e9f, 0, 1000), r(float(target)));
      return !(network::CMAG(trial.gammain) < r(1.0f));
    };
    const float falls_short = 500.0f * 31.0f / float(target), succeeds = 500.0f * 32.0f / float(target);
    return std::pair{s, search_inputs(smallest_where(falls_short, succeeds, succeeds_at), 1e9f, 0, 1000)};
  });
}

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

TEST_F(FastSearchAtEveryGroupPosition, OverflowInStep3) {
  // XL (XL RL) reaches 2^128 at the target pass.
  check_every_position("overflow in step 3", "fault 2101 in step 3", [](std::int32_t target) {
    const auto overflows_at = [&](float freq) {
      return fault_of([&] {
               tuning::evaluate_trial(quiet_stage(), search_inputs(freq, 1e9f, 0, 1000), r(float(target)));
             })
          .has_value();
    };
    return std::pair{quiet_stage(), search_inputs(smallest_where(1e10f, 1e20f, overflows_at), 1e9f, 0, 1000)};
  });
}

// A negative CT whose susceptance cancels 1 / XL of the target pass: exactly
// (a zero divisor in step 7) or nearly (XLP, and so L, beyond 32 bits in
// step 8). Before the target L grows like LTRIAL squared, far below LMAX.
std::pair<SParams, SearchInputs> cancelling_ct(std::int32_t target, bool exactly) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    const float freq = 500.0f + 0.37f * float(attempt);
    const SearchInputs probe = search_inputs(freq, 2e9f, 0, 1000);
    const Real xl = tuning::evaluate_trial(quiet_stage(), probe, r(float(target))).xl;
    const Real reciprocal = r(1.0f) / xl;
    const Real per_pf = (arithmetic::PI * r(2.0f)) * probe.freq;
    const float estimate = -reciprocal.value() / (per_pf.value() * 1.0e-6f);
    for (int step = -2000; step <= 2000; ++step) {
      const float candidate =
          std::bit_cast<float>(std::bit_cast<std::uint32_t>(estimate) + std::uint32_t(step));
      const SearchInputs in = search_inputs(freq, 2e9f, candidate, 1000);
      const Real sum = reciprocal + (per_pf * in.ct) * arithmetic::MICRO;
      if (exactly ? sum.is_zero() : (!sum.is_zero() && fault_of([&] { tuning::inductor_for(in, xl); })))
        return {quiet_stage(), in};
    }
  }
  ADD_FAILURE() << "no cancelling CT for pass " << target;
  return {quiet_stage(), search_inputs(500, 2e9f, 0, 1000)};
}

TEST_F(FastSearchAtEveryGroupPosition, DivideByZeroInStep7) {
  check_every_position("divide by zero in step 7", "fault 2100 in step 7",
                       [](std::int32_t target) { return cancelling_ct(target, true); });
}

TEST_F(FastSearchAtEveryGroupPosition, InductorBeyond32Bits) {
  check_every_position("TRUNC_INT overflow in step 8", "fault 2101 in step 8",
                       [](std::int32_t target) { return cancelling_ct(target, false); });
}

}  // namespace
