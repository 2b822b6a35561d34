// The range prover on its own: every operation's enclosure holds the
// checked model's result for every operand inside the operands' enclosures
// (also where results flush to +0 or round up to 2^-126); the narrowed
// enclosure of ZL holds the model's ZL for every XL of the range; the prover
// skips the long tail of the worst-case search; and it refuses ranges in
// which a crossing, a range exit or a fault has been planted.

#include "tuning/range_proof.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <utility>

#include "tuning/tests/search_designs.hpp"
#include "tuning/tests/tuning_test_support.hpp"

namespace {

using namespace tuning_test;
using tuning::proof::Enclosure;
namespace pass = tuning::pass;

bool holds(const Enclosure& e, Real x) { return e.lo <= x.value() && x.value() <= e.hi; }

// A random float between lo and hi (as bit patterns, so all magnitudes of a
// wide range are met), or one of the ends.
float float_between(std::mt19937& random, float lo, float hi) {
  const auto ordered = [](float x) {
    const auto bits = std::bit_cast<std::int32_t>(x);
    return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits : std::int64_t{bits};
  };
  const auto unordered = [](std::int64_t key) {
    return std::bit_cast<float>(static_cast<std::int32_t>(
        key < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - key : key));
  };
  const int pick = std::uniform_int_distribution<int>(0, 9)(random);
  if (pick == 0) return lo;
  if (pick == 1) return hi;
  return unordered(std::uniform_int_distribution<std::int64_t>(ordered(lo), ordered(hi))(random));
}

// A random enclosure, of magnitudes from 2^-140 to 2^126 (some near the
// flush), either sign or straddling zero, at most 2^20 ulps wide, with two
// model values in it.
struct Operand {
  Enclosure enclosure;
  Real value;
};
Operand random_operand(std::mt19937& random) {
  const float magnitude = std::ldexp(1.0f, std::uniform_int_distribution<int>(-140, 126)(random));
  const float centre = float_between(random, magnitude, magnitude * 2) *
                       (std::uniform_int_distribution<int>(0, 1)(random) ? 1 : -1);
  const auto width = std::uniform_int_distribution<std::uint32_t>(0, 1u << 20)(random);
  float lo = Real::of(centre).value(), hi = lo;
  if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
    lo = -std::fabs(lo);  // straddles zero
    hi = std::fabs(hi);
  } else if (lo != 0.0f) {
    const auto bits = std::bit_cast<std::uint32_t>(lo);
    const std::uint32_t far = std::min<std::uint32_t>((bits & 0x7FFFFFFFu) + width, 0x7F7FFFFFu);
    const float other = std::bit_cast<float>((bits & 0x80000000u) | far);
    lo = std::min(lo, other);
    hi = std::max(hi, other);
  }
  return {Enclosure::between(lo, hi), Real::of(float_between(random, lo, hi))};
}

TEST(Enclosure, HoldsEveryResultOfEachOperation) {
  std::mt19937 random(2718);
  int checked = 0, near_flush = 0;
  for (int i = 0; i < 400000; ++i) {
    const Operand x = random_operand(random), y = random_operand(random);
    const int operation = i % 4;
    std::optional<Real> model;
    const std::optional<Fault> fault = fault_of([&] {
      switch (operation) {
        case 0: model = x.value + y.value; break;
        case 1: model = x.value - y.value; break;
        case 2: model = x.value * y.value; break;
        default: model = x.value / y.value; break;
      }
    });
    const Enclosure e = operation == 0   ? x.enclosure + y.enclosure
                        : operation == 1 ? x.enclosure - y.enclosure
                        : operation == 2 ? x.enclosure * y.enclosure
                                         : x.enclosure / y.enclosure;
    if (fault) {
      EXPECT_TRUE(e.may_fault) << "operation " << operation << " of " << x.value.value() << " and "
                               << y.value.value() << " faults";
      continue;
    }
    if (e.may_fault) continue;
    ++checked;
    if (std::fabs(model->value()) <= 0x1p-125f) ++near_flush;
    EXPECT_TRUE(holds(e, *model)) << "operation " << operation << " of " << x.value.value() << " in ["
                                  << x.enclosure.lo << ", " << x.enclosure.hi << "] and " << y.value.value()
                                  << " in [" << y.enclosure.lo << ", " << y.enclosure.hi << "] gives "
                                  << model->value() << ", not in [" << e.lo << ", " << e.hi << "]";
  }
  EXPECT_GE(checked, 200000);
  EXPECT_GE(near_flush, 1000);
}

// Products and quotients whose exact value lies near 2^-126: the model
// rounds those just below it up to 2^-126 and flushes the others to +0.
TEST(Enclosure, HoldsResultsAtTheEdgeOfTheNormalRange) {
  std::mt19937 random(1414);
  const auto near = [&](float x) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) +
                                std::uniform_int_distribution<std::uint32_t>(0, 6)(random) - 3);
  };
  int rounded_up = 0, flushed = 0;
  for (int i = 0; i < 100000; ++i) {
    const float a = float_between(random, 0x1p-70f, 0x1p-56f);
    const float b = near(0x1p-126f / a);
    const float c = float_between(random, 0x1p-100f, 0x1p-90f);
    const float d = near(c * 0x1p126f);
    const std::pair<Enclosure, Real> results[] = {
        {Enclosure::point(a) * Enclosure::point(b), Real::of(a) * Real::of(b)},
        {Enclosure::point(c) / Enclosure::point(d), Real::of(c) / Real::of(d)}};
    for (const auto& [e, model] : results) {
      EXPECT_TRUE(holds(e, model)) << model.value() << " not in [" << e.lo << ", " << e.hi << "]";
      rounded_up += model.value() == 0x1p-126f;
      flushed += model.value() == 0.0f;
    }
  }
  EXPECT_GE(rounded_up, 1000);
  EXPECT_GE(flushed, 1000);
}

// The bound on CMAG covers its five roundings: for exact parts (point
// enclosures, no widening) it is still at least the model's CMAG.
TEST(Enclosure, LargestMagnitudeBoundsTheModelsCmag) {
  std::mt19937 random(3141);
  int near_one = 0;
  for (int i = 0; i < 200000; ++i) {
    const float scale = std::ldexp(1.0f, std::uniform_int_distribution<int>(-3, 1)(random));
    const float re = float_between(random, -scale, scale), im = float_between(random, -scale, scale);
    const Real model = network::CMAG({Real::of(re), Real::of(im)});
    const double bound = tuning::proof::largest_magnitude({Enclosure::point(re), Enclosure::point(im)});
    EXPECT_GE(bound, model.value()) << "CMAG(" << re << ", " << im << ")";
    near_one += std::fabs(model.value() - 1.0f) < 1e-3f;
  }
  // Parts on the unit circle's neighbourhood, where success is decided.
  for (int i = 0; i < 200000; ++i) {
    const double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(random);
    const float re = float(std::cos(angle)), im = float(std::sin(angle));
    const Real model = network::CMAG({Real::of(re), Real::of(im)});
    EXPECT_GE(tuning::proof::largest_magnitude({Enclosure::point(re), Enclosure::point(im)}), model.value())
        << "CMAG(" << re << ", " << im << ")";
    ++near_one;
  }
  EXPECT_GE(near_one, 200000);
}

// Single values give the model's own value, bit for bit, in every operation
// (also where results flush or round up to 2^-126) and in the bound on CMAG:
// a range of trials whose passes give identical bits collapses to one pass.
TEST(Enclosure, OfSingleValuesIsTheModelsValue) {
  std::mt19937 random(1618);
  const auto near = [&](float x) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) +
                                std::uniform_int_distribution<std::uint32_t>(0, 6)(random) - 3);
  };
  int checked = 0, faults = 0, edge = 0;
  for (int i = 0; i < 200000; ++i) {
    Real x = random_operand(random).value, y = random_operand(random).value;
    const int operation = i % 4;
    // Every other product and quotient lands next to 2^-126.
    if (i % 8 == 2) {
      const float a = float_between(random, 0x1p-70f, 0x1p-56f);
      x = Real::of(i % 16 == 2 ? a : -a);
      y = Real::of(near(0x1p-126f / a));
    } else if (i % 8 == 3) {
      const float a = float_between(random, 0x1p-100f, 0x1p-90f);
      x = Real::of(a);
      y = Real::of(i % 16 == 3 ? near(a * 0x1p126f) : -near(a * 0x1p126f));
    }
    std::optional<Real> model;
    const std::optional<Fault> fault = fault_of([&] {
      switch (operation) {
        case 0: model = x + y; break;
        case 1: model = x - y; break;
        case 2: model = x * y; break;
        default: model = x / y; break;
      }
    });
    const Enclosure a = Enclosure::point(x.value()), b = Enclosure::point(y.value());
    const Enclosure e = operation == 0 ? a + b : operation == 1 ? a - b : operation == 2 ? a * b : a / b;
    if (fault) {
      EXPECT_TRUE(e.may_fault);
      ++faults;
      continue;
    }
    // Only a result within a rounding of the largest float may be taken for
    // a possible overflow.
    if (e.may_fault) {
      EXPECT_GE(std::fabs(model->value()), 0x1.fffffcp127f);
      continue;
    }
    ++checked;
    edge += model->value() == 0x1p-126f || model->value() == -0x1p-126f;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e.lo), model->bits())
        << "operation " << operation << " of " << x.value() << " and " << y.value();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e.hi), model->bits())
        << "operation " << operation << " of " << x.value() << " and " << y.value();
  }
  EXPECT_GE(checked, 100000);
  EXPECT_GE(faults, 1000);
  EXPECT_GE(edge, 1000);
  for (int i = 0; i < 200000; ++i) {
    const double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(random);
    const double radius = std::uniform_real_distribution<double>(0.999, 1.001)(random);
    const float re = float(radius * std::cos(angle)), im = float(radius * std::sin(angle));
    const Real model = network::CMAG({Real::of(re), Real::of(im)});
    EXPECT_EQ(tuning::proof::largest_magnitude({Enclosure::point(re), Enclosure::point(im)}),
              double{model.value()})
        << "CMAG(" << re << ", " << im << ")";
  }
}

// Over enclosures a few floats wide around the unit circle, where a search
// hovers, the bound on CMAG holds the model's CMAG of every value inside.
TEST(Enclosure, LargestMagnitudeBoundsTheModelsCmagOverNarrowRanges) {
  std::mt19937 random(2236);
  const auto widened = [&](float x) {
    const auto width = std::uniform_int_distribution<std::int32_t>(0, 16)(random);
    const auto bits = std::bit_cast<std::int32_t>(x);
    const float other =
        std::bit_cast<float>(bits + (std::uniform_int_distribution<int>(0, 1)(random) ? width : -width));
    return Enclosure::between(std::min(x, other), std::max(x, other));
  };
  int below_one = 0;
  for (int i = 0; i < 50000; ++i) {
    const double angle = std::uniform_real_distribution<double>(0, 6.283185307179586)(random);
    // Some parts far apart in size, some equal, some zero.
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    float re = float(std::cos(angle)), im = float(std::sin(angle));
    if (kind == 0) im = 0.0f;
    if (kind == 1) im = re;
    if (kind == 2) re = std::ldexp(re, -30);
    const pass::Complex<Enclosure> z{widened(re), widened(im)};
    const double bound = tuning::proof::largest_magnitude(z);
    below_one += bound < 1.0;
    for (int sample = 0; sample < 16; ++sample) {
      const float x = float_between(random, z.re.lo, z.re.hi), y = float_between(random, z.im.lo, z.im.hi);
      const Real model = network::CMAG({Real::of(x), Real::of(y)});
      EXPECT_GE(bound, model.value()) << "CMAG(" << x << ", " << y << ") in [" << z.re.lo << ", " << z.re.hi
                                      << "] x [" << z.im.lo << ", " << z.im.hi << "]";
    }
  }
  EXPECT_GE(below_one, 10000);
}

// The narrowed enclosure of ZL holds the model's ZL for XL anywhere in the
// range, for loads far below, near and far above XL, of either sign.
TEST(Enclosure, NarrowedLoadImpedanceHoldsTheModel) {
  std::mt19937 random(5150);
  int narrowed = 0;
  for (int i = 0; i < 20000; ++i) {
    const float xl_lo = std::ldexp(1.0f, std::uniform_int_distribution<int>(-40, 60)(random));
    const float xl_hi = xl_lo * float(1.0 + std::exp(std::uniform_real_distribution<double>(-12, 2)(random)));
    const float rl_magnitude = std::ldexp(1.0f, std::uniform_int_distribution<int>(-60, 60)(random));
    const Real rl =
        Real::of(std::uniform_int_distribution<int>(0, 4)(random) == 0 ? -rl_magnitude : rl_magnitude);
    const Enclosure xl = Enclosure::between(xl_lo, xl_hi);
    std::optional<Real> rl_squared;
    if (fault_of([&] { rl_squared = pass::rl_squared_of(rl); })) continue;
    const pass::Complex<Enclosure> per_operation =
        pass::load_impedance(xl, Enclosure::point(rl.value()), Enclosure::point(rl_squared->value()));
    const pass::Complex<Enclosure> zl =
        tuning::proof::load_impedance_enclosure(xl, rl, *rl_squared, per_operation);
    if (zl.re.hi - zl.re.lo < per_operation.re.hi - per_operation.re.lo) ++narrowed;
    for (int sample = 0; sample < 20; ++sample) {
      const Real x = Real::of(float_between(random, xl_lo, xl_hi));
      std::optional<pass::Complex<Real>> model;
      if (fault_of([&] { model = pass::load_impedance(x, rl, *rl_squared); })) {
        EXPECT_TRUE(per_operation.re.may_fault || per_operation.im.may_fault);
        continue;
      }
      EXPECT_TRUE(holds(zl.re, model->re) && holds(zl.im, model->im))
          << "RL " << rl.value() << " XL " << x.value() << " in [" << xl_lo << ", " << xl_hi << "]: ZL ("
          << model->re.value() << ", " << model->im.value() << ") not in [" << zl.re.lo << ", " << zl.re.hi
          << "] x [" << zl.im.lo << ", " << zl.im.hi << "]";
    }
  }
  EXPECT_GE(narrowed, 5000);
}

tuning::fast_search::Plan plan_of(const Design& d) {
  const auto plan = tuning::fast_search::make_plan(d.first, d.second);
  EXPECT_TRUE(plan.has_value());
  return plan.value_or(tuning::fast_search::Plan{});
}

// The worked example with RL = 50 reaches neither exit: far from its start
// the prover skips huge ranges at once.
TEST(RangeProof, SkipsTheTailOfTheWorstCase) {
  const tuning::fast_search::Plan plan = plan_of({worked_example_overall(), search_inputs(500, 300, 1, 50)});
  EXPECT_TRUE(tuning::proof::uneventful(plan, 8192, 16383));
  EXPECT_TRUE(tuning::proof::uneventful(plan, 1 << 20, (1 << 21) - 1));
  EXPECT_TRUE(tuning::proof::uneventful(plan, 1 << 23, tuning::last_trial_bound));
}

// A search whose |GAMMAIN| lies one float below 1 on every trial (RL 1e-30
// makes ZL the same tiny value, and GAMMAL = -1, on every pass): the whole
// search collapses to one pass and is proven at once; the next S11' up
// reaches 1 on every trial, and no range is.
TEST(RangeProof, ProvesASearchHoveringOneFloatBelowOne) {
  const SParams worked = worked_example_overall();
  const tuning::SearchInputs in = search_inputs(500, 300, 1, 1e-30f);
  const auto with_re = [&](float re) {
    SParams s = worked;
    s.s11.re = r(re);
    return s;
  };
  const auto succeeds = [&](float re) {
    return !(network::CMAG(tuning::evaluate_trial(with_re(re), in, r(1.0f)).gammain) < r(1.0f));
  };
  const Boundary b = boundary_between(worked.s11.re.value(), worked.s11.re.value() - 2, succeeds);
  const SParams hovering = with_re(b.last_without);
  EXPECT_EQ(network::CMAG(tuning::evaluate_trial(hovering, in, r(1.0f)).gammain).value(), 0x1.fffffep-1f);
  EXPECT_TRUE(tuning::proof::uneventful(plan_of({hovering, in}), 1, tuning::last_trial_bound));
  const tuning::fast_search::Plan crossing = plan_of({with_re(b.first_with), in});
  for (const std::int32_t first : {1, 1000, tuning::last_trial_bound})
    EXPECT_FALSE(tuning::proof::uneventful(crossing, first, tuning::last_trial_bound));
}

// The same search with an exit planted at a known pass: the prover skips
// ranges well before it and refuses every range that holds it, down to the
// single trial, however narrow the margin by which that pass is eventful.
class PlantedEvent : public testing::TestWithParam<std::int32_t> {
 protected:
  // The first eventful pass of the design, from the every-pass engine.
  static std::int32_t first_eventful_pass(const Design& d) {
    const SearchRun run = run_search(d.first, d.second, tuning::SearchEngine::every_pass);
    EXPECT_NE(run.result.ltrial.value(), 16777216.0f) << "no event";
    return static_cast<std::int32_t>(run.result.ltrial.value());
  }

  static void expect_refused_around(const Design& d, std::int32_t eventful) {
    const tuning::fast_search::Plan plan = plan_of(d);
    for (const std::int32_t before : {0, 1, 31, 1000, eventful / 2, eventful - 1})
      for (const std::int32_t after : {0, 1, 1000}) {
        const std::int32_t first = std::max(1, eventful - before);
        const std::int32_t last = std::min(tuning::last_trial_bound, eventful + after);
        EXPECT_FALSE(tuning::proof::uneventful(plan, first, last))
            << "trials " << first << " to " << last << " hold the eventful pass " << eventful;
      }
  }
};

TEST_P(PlantedEvent, SlowRangeExit) {
  const Design d = slow_range_exit_by(GetParam());
  const std::int32_t eventful = first_eventful_pass(d);
  EXPECT_TRUE(tuning::proof::uneventful(plan_of(d), eventful / 8, eventful / 4));
  expect_refused_around(d, eventful);
}

TEST_P(PlantedEvent, MarginalCrossing) {
  const Design d = success_at(GetParam());
  const std::int32_t eventful = first_eventful_pass(d);
  EXPECT_TRUE(tuning::proof::uneventful(plan_of(d), eventful / 8, eventful / 4));
  expect_refused_around(d, eventful);
}

TEST_P(PlantedEvent, DivideByZeroForXlp) {
  // A zero divisor at the target is reachable while L before it stays within
  // 32 bits.
  if (GetParam() > 40000) GTEST_SKIP() << "L leaves 32 bits before such a target";
  const Design d = cancelling_ct(GetParam(), true);
  const std::int32_t eventful = first_eventful_pass(d);
  EXPECT_EQ(eventful, GetParam());
  expect_refused_around(d, eventful);
}

TEST_P(PlantedEvent, LoadOverflow) {
  const Design d = load_overflow_at(GetParam());
  const std::int32_t eventful = first_eventful_pass(d);
  EXPECT_EQ(eventful, GetParam());
  EXPECT_TRUE(tuning::proof::uneventful(plan_of(d), eventful / 8, eventful / 4));
  expect_refused_around(d, eventful);
}

// The search's driver never skips the eventful pass, wherever it starts:
// started one proof span (or a multiple) before it, its proofs end right
// before the pass.
TEST_P(PlantedEvent, DriverStopsAtIt) {
  using tuning::fast_search::scan_chunk;
  for (const Design& d :
       {range_exit_after(GetParam()), success_at(GetParam()), slow_range_exit_by(GetParam())}) {
    const std::int32_t eventful = first_eventful_pass(d);
    const tuning::fast_search::Plan plan = plan_of(d);
    for (const std::int32_t before :
         {1, 31, 32, scan_chunk - 1, scan_chunk, 2 * scan_chunk - 1, 2 * scan_chunk, 2 * scan_chunk + 1,
          4 * scan_chunk, 8 * scan_chunk, 64 * scan_chunk, eventful - 1}) {
      tuning::fast_search::ProofPace pace;
      std::int32_t trial = eventful - before;
      if (trial < 1) continue;
      for (;;) {
        const tuning::fast_search::TrialRange next =
            tuning::fast_search::next_eventful_trials(plan, pace, trial, tuning::last_trial_bound);
        ASSERT_LE(next.first, eventful)
            << "started at " << trial << ", skipped the eventful pass " << eventful;
        if (next.last >= eventful) break;
        trial = next.last + 1;
      }
    }
  }
}

// Targets at every position of a group, and far out.
std::vector<std::int32_t> planted_targets() {
  std::vector<std::int32_t> targets;
  for (std::int32_t t = 5001; t < 5001 + 32; t += 3) targets.push_back(t);
  for (const std::int32_t t : {30011, 300007, 3000017}) targets.push_back(t);
  return targets;
}
INSTANTIATE_TEST_SUITE_P(Passes, PlantedEvent, testing::ValuesIn(planted_targets()),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                           return "Pass" + std::to_string(info.param);
                         });

}  // namespace
