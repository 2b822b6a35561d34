// Tolerance trials: the generator as documented, the draws' laws, the trial
// stages, results independent of the split, and the yield figures
// recomputed from the trials.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "startup/modes.hpp"
#include "startup/tests/support.hpp"
#include "startup/tolerance.hpp"

namespace {

using startup::Distribution;
using startup::Part;
using startup::Stage;
using startup::TrialSettings;

// The generator exactly as the header documents it, written out again.
std::uint64_t documented_mix(std::uint64_t z) {
  // Without this addition a zero input would come out of the shifts and multiplications as zero.
  // The unsigned arithmetic wraps modulo 2^64.
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
double documented_draw(std::uint64_t seed, std::uint64_t trial, int part, bool normal) {
  // Seed, trial and part are mixed in one after another, so a draw depends on these numbers alone
  // and not on the draws made before it. That is what lets trials run in any order.
  const std::uint64_t key = documented_mix(documented_mix(documented_mix(seed) ^ trial) ^ part);
  std::uint64_t k = 0;
  // Word number k is the mix of the key plus k steps of the constant, so the first word is
  // documented_mix(key).
  const auto word = [&] { return documented_mix(key + 0x9e3779b97f4a7c15ULL * k++); };
  // The shift keeps the top 53 bits, as many as a double's significand holds, and the scaling
  // spreads them over -1 to 1. If those bits equal 2^51, the result is (2^52 + 1 - 2^53) / 2^53,
  // just above -0.5.
  const auto uniform = [](std::uint64_t w) { return (2.0 * (w >> 11) + 1.0 - 0x1p53) / 0x1p53; };
  if (!normal) return uniform(word());
  // Rejection sampling: a uniform x is kept with probability exp(-4.5 x^2), the bell curve of
  // sigma 1/3, so x = 0.5 passes about 32% of the time and x = 1 about 1%. Each attempt uses two
  // words, x before v, and swapping them would change the draws.
  while (true) {
    const double x = uniform(word());
    const double v = ((word() >> 11) + 0.5) / 0x1p53;
    if (v < std::exp(-4.5 * x * x)) return x;
  }
}

TEST(Generator, IsTheDocumentedOne) {
  int differing_by_an_ulp = 0;
  // Zero and all ones are the extreme seeds. With 300 trials and 6 parts this makes 7200 draws of
  // each law.
  for (std::uint64_t seed : {0ULL, 1ULL, 42ULL, 0xffffffffffffffffULL}) {
    for (std::uint64_t trial = 0; trial < 300; ++trial) {
      for (int part = 0; part < 6; ++part) {
        EXPECT_EQ(startup::part_draw(seed, trial, static_cast<Part>(part), Distribution::uniform),
                  documented_draw(seed, trial, part, false));
        // The documented normal draw with the library's exp: the same
        // unless a draw sits within rounding of the acceptance line.
        const double mine = startup::part_draw(seed, trial, static_cast<Part>(part), Distribution::normal);
        if (mine != documented_draw(seed, trial, part, true)) ++differing_by_an_ulp;
      }
    }
  }
  EXPECT_EQ(differing_by_an_ulp, 0);
  // Pinned values: the same on every machine.
  EXPECT_EQ(startup::part_draw(1, 0, Part::l, Distribution::uniform), 0.087687147602865778);
  // Fixed numbers also catch a change made alike to the engine and to documented_draw, which the
  // comparison above would let through.
  EXPECT_EQ(startup::part_draw(1, 999, Part::c2, Distribution::normal), -0.60064625450505471);
  EXPECT_EQ(startup::part_draw(2, 5, Part::re, Distribution::uniform), 0.86469005339050042);
}

// Kolmogorov-Smirnov distance of sorted draws from a distribution function.
template <typename Cdf>
double ks_distance(std::vector<double> x, Cdf cdf) {
  // The vector was passed by value, so the caller's draws keep their trial order, which the
  // correlation check needs.
  std::sort(x.begin(), x.end());
  double worst = 0.0;
  const double n = static_cast<double>(x.size());
  // The empirical distribution jumps from i/n to (i+1)/n at each sorted draw, so the largest gap
  // lies on one side of a jump. A single draw with cdf 0.3 gives max(0.3, 0.7) = 0.7.
  for (std::size_t i = 0; i < x.size(); ++i)
    worst = std::max({worst, std::abs(cdf(x[i]) - i / n), std::abs(cdf(x[i]) - (i + 1) / n)});
  return worst;
}

TEST(Generator, DrawsFollowTheirLaws) {
  const std::size_t n = 100000;
  std::vector<double> uniform, normal;
  for (std::size_t i = 0; i < n; ++i) {
    uniform.push_back(startup::part_draw(7, i, Part::c2, Distribution::uniform));
    normal.push_back(startup::part_draw(7, i, Part::c2, Distribution::normal));
  }
  const auto moments = [](const std::vector<double>& x) {
    double sum = 0, squares = 0;
    for (const double v : x) sum += v, squares += v * v;
    return std::pair{sum / x.size(), squares / x.size()};
  };
  // ASSERT ends the test at the first draw out of range instead of reporting up to 100000 of them.
  for (const double v : uniform) ASSERT_TRUE(v > -1.0 && v < 1.0) << v;
  for (const double v : normal) ASSERT_TRUE(v >= -1.0 && v <= 1.0) << v;
  const auto [u_mean, u_square] = moments(uniform);
  // The standard error of this mean is sqrt(1/3) / sqrt(100000), about 0.0018, so the bound is a
  // little over three of them. The seed is fixed, so the outcome does not vary between runs.
  EXPECT_NEAR(u_mean, 0.0, 0.006);
  EXPECT_NEAR(u_square, 1.0 / 3.0, 0.004);
  EXPECT_LT(ks_distance(uniform, [](double x) { return (x + 1.0) / 2.0; }), 0.006);
  // Normal with sigma 1/3 cut at +-1 (3 sigma): variance sigma^2 (1 - 6 phi(3) / (2 Phi(3) - 1)).
  const auto phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
  // In the formula above, phi(3) is this density, while the lambda phi is the cumulative function
  // the formula writes as Phi.
  const double density3 = std::exp(-4.5) / std::sqrt(2.0 * reference::pi);
  // This comes to about 0.1082 against 1/9 = 0.1111 for an uncut normal. The gap is wider than the
  // 0.0015 allowed below, so the check can tell the two apart.
  const double variance = (1.0 / 9.0) * (1.0 - 6.0 * density3 / (2.0 * phi(3.0) - 1.0));
  const auto [n_mean, n_square] = moments(normal);
  EXPECT_NEAR(n_mean, 0.0, 0.003);
  EXPECT_NEAR(n_square, variance, 0.0015);
  // 3x measures a draw in sigmas. Taking off the lower tail and dividing by the mass between the
  // cuts makes the function run from 0 at -1 to 1 at +1.
  EXPECT_LT(
      ks_distance(normal, [&](double x) { return (phi(3.0 * x) - phi(-3.0)) / (phi(3.0) - phi(-3.0)); }),
      0.006);
  // Draws of different trials and parts are not correlated.
  double cross = 0;
  for (std::size_t i = 0; i < n; ++i)
    cross += uniform[i] * startup::part_draw(7, i, Part::l, Distribution::uniform);
  EXPECT_NEAR(cross / n, 0.0, 0.006);
}

TEST(TrialStage, EachPartInsideItsBand) {
  const Stage nominal{10, 2, 100, 0, 1000, 50};  // CT of 0 keeps its value
  TrialSettings settings;
  settings.tolerance = {0.01, 0.05, 0.05, 0.1, 0.0, 0.02};  // RL without a tolerance
  for (const Distribution d : {Distribution::uniform, Distribution::normal}) {
    settings.distribution = d;
    for (std::uint64_t i = 0; i < 2000; ++i) {
      const Stage s = startup::trial_stage(nominal, settings, i);
      // The factor 1 + 1e-12 leaves room for rounding in the division when a draw lies near the
      // edge of the band.
      EXPECT_LE(std::abs(s.re_ohm / nominal.re_ohm - 1.0), 0.01 * (1 + 1e-12));
      EXPECT_LE(std::abs(s.c1_pf / nominal.c1_pf - 1.0), 0.05 * (1 + 1e-12));
      EXPECT_LE(std::abs(s.l_nh / nominal.l_nh - 1.0), 0.05 * (1 + 1e-12));
      EXPECT_LE(std::abs(s.c2_pf / nominal.c2_pf - 1.0), 0.02 * (1 + 1e-12));
      EXPECT_EQ(s.ct_pf, 0.0);
      EXPECT_EQ(s.rl_ohm, 1000.0);
      // The literal 1 is the seed settings holds without being given one here. For trial 0 of the
      // uniform law the pinned draw 0.0877 makes L 100 * (1 + 0.05 * 0.0877) = 100.44 nH.
      EXPECT_EQ(s.l_nh, 100.0 * (1.0 + 0.05 * startup::part_draw(1, i, Part::l, d)));
    }
  }
  // A tolerance given to one more part leaves the others' draws alone.
  TrialSettings fewer = settings;
  // settings still holds the normal law from the loop's last pass, where a draw takes a varying
  // number of words. Parts sharing one stream would therefore shift here.
  fewer.tolerance.c1 = 0;
  for (std::uint64_t i = 0; i < 100; ++i) {
    EXPECT_EQ(startup::trial_stage(nominal, fewer, i).l_nh, startup::trial_stage(nominal, settings, i).l_nh);
    EXPECT_EQ(startup::trial_stage(nominal, fewer, i).c1_pf, 2.0);
  }
}

// The example device's design at 300 MHz with margin 1.5 (RE 10, C1 2,
// RL 1000), built with E24 parts.
struct Example {
  startup_test::TestDevice device = startup_test::from_file("examples/bjt-hybrid-pi.s2p");
  Stage stage;
  Example() {
    // The index counts from 0 and has to be the 300 MHz record. The zeros for L and C2 are
    // overwritten by the design. device is declared before stage, so it is already loaded here.
    stage = startup_test::design_at(device, 19, {10, 2, 0, 0, 1000, 0}, 1.5).stage;
    stage.l_nh = exact::nearest_standard(stage.l_nh, exact::Series::E24);
    stage.c2_pf = exact::nearest_standard(stage.c2_pf, exact::Series::E24);
  }
};

// Runs the tasks on n threads, each taking the next index; or backwards on
// the calling thread.
startup::ParallelFor threads(unsigned n) {
  return [n](std::size_t count, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < n; ++t)
      pool.emplace_back([&] {
        // next++ is atomic and returns the old value, so no index is run twice. Each thread stops
        // at its first index past the end.
        for (std::size_t i = next++; i < count; i = next++) task(i);
      });
    // The threads hold references to next, count and task, so they must finish before this call
    // returns, and the caller expects every task done by then.
    for (std::thread& t : pool) t.join();
  };
}
void backwards(std::size_t count, const std::function<void(std::size_t)>& task) {
  // The test comes before the decrement, so i runs from count - 1 down to 0 and a count of 0 runs
  // nothing.
  for (std::size_t i = count; i-- > 0;) task(i);
}

bool same(const startup::Trial& a, const startup::Trial& b) {
  // A trial that does not start holds NaN, which is unequal to itself, so two NaNs have to be
  // matched explicitly.
  const auto eq = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return a.starts == b.starts && eq(a.f_osc_mhz, b.f_osc_mhz) && eq(a.loop_mag, b.loop_mag) &&
         a.stage.l_nh == b.stage.l_nh && a.stage.c2_pf == b.stage.c2_pf && a.stage.re_ohm == b.stage.re_ohm &&
         a.stage.c1_pf == b.stage.c1_pf && a.stage.ct_pf == b.stage.ct_pf && a.stage.rl_ohm == b.stage.rl_ohm;
}

TEST(ToleranceTrials, TheSameWhateverTheSplit) {
  const Example e;
  TrialSettings settings;
  settings.trials = 400;
  settings.tolerance = {0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
  const startup::ToleranceResult serial = startup::tolerance_trials(e.device.band, e.stage, 300, settings);
  for (const startup::ParallelFor& split : {threads(8), threads(2), startup::ParallelFor(backwards)}) {
    const startup::ToleranceResult other =
        startup::tolerance_trials(e.device.band, e.stage, 300, settings, split);
    ASSERT_EQ(other.trials.size(), serial.trials.size());
    for (std::size_t i = 0; i < serial.trials.size(); ++i)
      EXPECT_TRUE(same(other.trials[i], serial.trials[i])) << i;
    EXPECT_EQ(other.yield, serial.yield);
    EXPECT_EQ(other.f_osc_p50_mhz, serial.f_osc_p50_mhz);
  }
}

// The figures again from the trials alone: the count, the Wilson interval
// by solving (p - phat)^2 = z^2 p (1 - p) / n for p, and the percentiles by
// the order statistics; a sample of trials checked against the reference.
TEST(ToleranceTrials, FiguresFromTheTrials) {
  const Example e;
  const double f0 = 300.0;
  for (const Distribution d : {Distribution::uniform, Distribution::normal}) {
    TrialSettings settings;
    settings.trials = 300;
    settings.seed = 5;
    settings.distribution = d;
    settings.capture = 0.02;
    settings.tolerance = {0.02, 0.1, 0.1, 0.0, 0.05, 0.1};
    const startup::ToleranceResult r = startup::tolerance_trials(e.device.band, e.stage, f0, settings);
    ASSERT_EQ(r.trials.size(), 300u);
    std::vector<double> f;
    for (std::size_t i = 0; i < r.trials.size(); ++i) {
      const startup::Trial& t = r.trials[i];
      // The outcome fields are copied from the trial itself, so only the six part values are
      // really compared.
      EXPECT_TRUE(same(t, {startup::trial_stage(e.stage, settings, i), t.starts, t.f_osc_mhz, t.loop_mag}));
      if (!t.starts) {
        EXPECT_TRUE(std::isnan(t.f_osc_mhz) && std::isnan(t.loop_mag));
        continue;
      }
      f.push_back(t.f_osc_mhz);
      EXPECT_GE(t.loop_mag, 1.0);
      EXPECT_GE(t.f_osc_mhz, f0 / 1.02);
      EXPECT_LE(t.f_osc_mhz, f0 * 1.02);
    }
    EXPECT_GT(f.size(), 30u);
    EXPECT_LT(f.size(), 290u);  // some trials fail: the figures mean something
    EXPECT_EQ(r.starting, f.size());
    EXPECT_EQ(r.yield, static_cast<double>(f.size()) / 300.0);
    const double n = 300, p = r.yield, z = 1.959964;
    // (1 + z^2/n) x^2 - (2 p + z^2/n) x + p^2 = 0
    const double a = 1 + z * z / n, b = -(2 * p + z * z / n), c = p * p;
    const double root = std::sqrt(b * b - 4 * a * c);
    EXPECT_NEAR(r.yield_low, (-b - root) / (2 * a), 1e-12);
    EXPECT_NEAR(r.yield_high, (-b + root) / (2 * a), 1e-12);
    std::sort(f.begin(), f.end());
    const auto quantile = [&](double q) {
      // The rank falls between two order statistics and is interpolated: for 1, 2, 3, 4 at q =
      // 0.5, h = 1.5 and the result is 2 * 0.5 + 3 * 0.5 = 2.5.
      const double h = (f.size() - 1) * q;
      const std::size_t i = static_cast<std::size_t>(h);
      return i + 1 < f.size() ? f[i] * (1 - (h - i)) + f[i + 1] * (h - i) : f.back();
    };
    EXPECT_NEAR(*r.f_osc_p5_mhz, quantile(0.05), 1e-9);
    EXPECT_NEAR(*r.f_osc_p50_mhz, quantile(0.5), 1e-9);
    EXPECT_NEAR(*r.f_osc_p95_mhz, quantile(0.95), 1e-9);
    // Each of a few trials against the reference's modes in the window.
    for (std::size_t i = 0; i < 300; i += 37) {
      // The reference is slow, so only every 37th trial is checked, nine for each law.
      const startup::Trial& t = r.trials[i];
      bool starts = false;
      double best = 0, mag = 0;
      for (const reference::Mode& m : reference::modes(e.device.records, startup_test::parts(t.stage))) {
        if (m.mag < 1.0 || m.mhz < f0 / 1.02 || m.mhz > f0 * 1.02) continue;
        // Of several modes in the window, the one nearest f0 counts. The first is taken whatever
        // its distance, since best is still 0.
        if (!starts || std::abs(m.mhz - f0) < std::abs(best - f0)) best = m.mhz, mag = m.mag;
        starts = true;
      }
      EXPECT_EQ(t.starts, starts) << i;
      if (starts) {
        EXPECT_NEAR(t.f_osc_mhz, best, 1e-6) << i;
        EXPECT_NEAR(t.loop_mag, mag, 1e-9) << i;
      }
    }
  }
}

TEST(ToleranceTrials, EdgesOfTheFigures) {
  EXPECT_NEAR(startup::wilson_interval(50, 100).low, 0.4038, 1e-4);
  EXPECT_NEAR(startup::wilson_interval(50, 100).high, 0.5962, 1e-4);
  // With no successes the quadratic loses its constant term, so one root is exactly 0 and the
  // other is z^2 / (n + z^2) = 3.84 / 13.84 = 0.2775.
  EXPECT_EQ(startup::wilson_interval(0, 10).low, 0.0);
  EXPECT_NEAR(startup::wilson_interval(0, 10).high, 0.2775, 1e-4);
  EXPECT_EQ(startup::wilson_interval(10, 10).high, 1.0);
  EXPECT_EQ(startup::percentile({1, 2, 3, 4}, 0.5), 2.5);
  EXPECT_EQ(startup::percentile({7}, 0.95), 7.0);
  EXPECT_TRUE(std::isnan(startup::percentile({}, 0.5)));
  // No trial starts: no percentiles.
  const Example e;
  TrialSettings settings;
  settings.trials = 20;
  settings.tolerance.l = 0.05;
  // The parts are still those designed for 300 MHz, so a target of 1500 MHz leaves the window
  // without a starting mode.
  const startup::ToleranceResult none = startup::tolerance_trials(e.device.band, e.stage, 1500.0, settings);
  EXPECT_EQ(none.starting, 0u);
  EXPECT_EQ(none.yield, 0.0);
  // Here the missing percentile is an empty optional, whereas percentile itself returns NaN for an
  // empty list.
  EXPECT_FALSE(none.f_osc_p50_mhz.has_value());
}

}  // namespace
