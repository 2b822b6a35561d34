// Classic (single precision, first-order common-base conversion) against
// exact (double precision, exact conversion) on generated stages and on the
// manual's worked example. Prints, per device population: median and 90th
// percentile of the largest |S'| difference (dB) and angle difference
// (degrees) of the four overall parameters, the share of stages whose K lies
// on different sides of 1, the share with a different outcome, and for
// stages where both search succeed the difference between the classic L and
// the exact crossing inductance l_crossing_nh and the exact inductor l_nh.
//
// Usage: compare_models [COUNT]   (default 10000 stages per population)

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "design/point.hpp"
#include "exact/exact.hpp"
#include "network/overall.hpp"
#include "tuning/tuning.hpp"

namespace {

using arithmetic::Real;

// One stage as a user would type it: magnitudes and angles in degrees, in the order S11, S12, S21,
// S22. Both models start from these same floats, so input rounding adds nothing to the differences
// measured.
struct TypedPoint {
  float mag[4], deg[4];
  float freq, lmax, ct, rl, re, c1;
};

// The classic outputs as plain values. A field the run did not produce keeps its default, so a k
// of 0 may mean absent; compare reads k and s only after it has ruled out a fault.
struct ClassicResult {
  bool fault = false;
  std::string fault_text;
  network::SParams s{};
  float k = 0;
  exact::Outcome outcome = exact::Outcome::error;
  std::int32_t l = 0;
  float c2 = 0;
};

// Wraps each float as a Real, runs the classic design and unpacks its optional results, keeping
// the fault text when there is one.
ClassicResult run_classic(const TypedPoint& p) {
  ClassicResult c;
  const auto R = [](float v) { return Real::of(v); };
  // The initialisers are positional: RL comes before RE here, as in TypedPoint, and swapping two
  // of them would still compile.
  const design::PointInputs inputs{{{R(p.mag[0]), R(p.deg[0])},
                                    {R(p.mag[1]), R(p.deg[1])},
                                    {R(p.mag[2]), R(p.deg[2])},
                                    {R(p.mag[3]), R(p.deg[3])}},
                                   R(p.freq),
                                   R(p.lmax),
                                   R(p.ct),
                                   R(p.rl),
                                   R(p.re),
                                   R(p.c1)};
  const design::Point point = design::run_point(inputs);
  if (point.overall) c.s = *point.overall;
  if (point.k) c.k = point.k->value();
  if (point.l_nh) c.l = *point.l_nh;
  if (point.c2) c.c2 = point.c2->value();
  c.outcome = point.outcome;
  if (point.fault) {
    c.fault = true;
    c.fault_text = point.fault->message;
  }
  return c;
}

// Widens the same floats to double, which is exact, and turns the polar S-parameters into complex
// numbers.
exact::Inputs exact_inputs(const TypedPoint& p) {
  exact::Inputs in;
  // Pointers in the order of mag and deg, so that one index fills all four; std::polar takes
  // radians, hence the factor pi / 180.
  exact::Complex* s[4] = {&in.device_ce.s11, &in.device_ce.s12, &in.device_ce.s21, &in.device_ce.s22};
  for (int i = 0; i < 4; ++i) *s[i] = std::polar<double>(p.mag[i], p.deg[i] * exact::pi / 180.0);
  in.freq_mhz = p.freq;
  in.lmax_nh = p.lmax;
  in.ct_pf = p.ct;
  in.rl_ohm = p.rl;
  in.re_ohm = p.re;
  in.c1_pf = p.c1;
  return in;
}

// Device populations: realistic common-emitter data between 100 MHz and
// 2 GHz with a narrow and a wide spread.
struct Spread {
  const char* name;
  // Each pair is the low and high limit handed to Generator::uniform.
  float s11_mag[2], s12_mag[2], s21_mag[2], s22_mag[2];
};
constexpr Spread spreads[] = {
    {"narrow", {0.3f, 0.7f}, {0.03f, 0.12f}, {2.0f, 8.0f}, {0.3f, 0.7f}},
    {"wide", {0.1f, 0.95f}, {0.01f, 0.3f}, {0.8f, 20.0f}, {0.1f, 0.95f}},
};

// Draws random stages from one seeded engine. The values depend on the order of the calls, so
// adding, removing or reordering a draw changes every later stage of the population.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : bits_(seed) {}
  float uniform(float lo, float hi) {
    // The top 53 bits of a word times 2^-53 give a fraction in [0, 1) without loss: a fraction of
    // 0.5 between 100 and 2000 gives 1050. The standard fixes the engine's words but not the
    // output of its distributions, so this scaling does not vary with the library. Rounding to
    // float can still land on hi.
    return static_cast<float>(lo + (hi - lo) * static_cast<double>(bits_() >> 11) * 0x1p-53);
  }
  TypedPoint point(const Spread& s) {
    TypedPoint p;
    const float* mags[4] = {s.s11_mag, s.s12_mag, s.s21_mag, s.s22_mag};
    // Angle limits in degrees for S11, S12, S21 and S22, shared by both populations; only the
    // magnitudes differ between spreads.
    const float deg[4][2] = {{-180, -30}, {10, 80}, {40, 170}, {-90, -10}};
    for (int i = 0; i < 4; ++i) {
      p.mag[i] = uniform(mags[i][0], mags[i][1]);
      p.deg[i] = uniform(deg[i][0], deg[i][1]);
    }
    p.freq = uniform(100, 2000);
    p.lmax = uniform(50, 1000);
    // About 30 % of the stages get no CT at all. These use one draw and the others two, so the
    // words behind rl, re and c1 shift with the choice.
    p.ct = uniform(0, 1) < 0.3f ? 0.0f : uniform(0.1f, 5);
    p.rl = uniform(50, 2000);
    p.re = uniform(0, 50);
    p.c1 = uniform(0, 5);
    return p;
  }

 private:
  std::mt19937_64 bits_;
};

// Takes a copy because it sorts. It picks the nearest order statistic without interpolating: for
// four values at 0.5 the index is 0.5 * 3 + 0.5 = 2, the third smallest. No values give NaN.
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

// Bins of the larger of cb_epsilon and cb_delta, to choose where the
// first-order conversion is called unreliable.
// Finer steps between 0.05 and 0.2, where the median error passes 1 dB.
constexpr double bin_edges[] = {0.0, 0.01, 0.02, 0.05, 0.075, 0.1, 0.125, 0.15, 0.175, 0.2, 0.3, 1e300};
// One less than the number of edges; it must change together with bin_edges, since it also sizes
// the arrays in Tally.
constexpr int bin_count = 11;

// Counts and samples of one population. The vectors differ in length: ce_epsilon and ce_delta get
// an entry for every stage, mag_db and angle_deg only where both models finished, and the two L
// vectors only where both found an inductance.
struct Tally {
  std::vector<double> mag_db, angle_deg, l_vs_crossing, l_vs_inductor, ce_epsilon, ce_delta;
  std::vector<double> bin_db[bin_count];
  int bin_points[bin_count] = {}, bin_outcomes[bin_count] = {};
  int points = 0, k_sides = 0, outcomes = 0, classic_faults = 0, exact_errors = 0, stepped_over = 0;
  int series_not_oscillating = 0, series_built = 0;
};

// Runs one stage through both models and adds it to the tally. Outcomes, errors and bins are
// counted for every stage; the numeric comparisons follow the early return.
void compare(const TypedPoint& p, Tally& t) {
  ++t.points;
  const ClassicResult c = run_classic(p);
  const exact::Inputs in = exact_inputs(p);
  const exact::Result e = exact::design(in);
  if (c.fault) ++t.classic_faults;
  if (e.outcome == exact::Outcome::error) ++t.exact_errors;
  if (e.grid_stepped_over) ++t.stepped_over;
  t.ce_epsilon.push_back(exact::cb_epsilon(in.device_ce));
  t.ce_delta.push_back(exact::cb_delta(in.device_ce));
  const double size = std::max(t.ce_epsilon.back(), t.ce_delta.back());
  // Bins include their lower edge: a size of 0.06 passes 0.01, 0.02 and 0.05 but not 0.075, so it
  // lands in bin 3. The last edge is never tested, so larger sizes stay in the last bin.
  int bin = 0;
  while (bin + 1 < bin_count && size >= bin_edges[bin + 1]) ++bin;
  ++t.bin_points[bin];
  // Counted before the early return, so a fault or error in one model alone shows up as a
  // different outcome.
  if (c.outcome != e.outcome) {
    ++t.outcomes;
    ++t.bin_outcomes[bin];
  }
  // From here on both models have a K and overall parameters to compare.
  if (c.fault || e.outcome == exact::Outcome::error) return;
  // A K of exactly 1 counts as not below 1 in both models.
  if ((c.k < 1.0f) != (e.k < 1.0)) ++t.k_sides;
  const network::Complex cs[4] = {c.s.s11, c.s.s12, c.s.s21, c.s.s22};
  const exact::Complex es[4] = {e.overall.s11, e.overall.s12, e.overall.s21, e.overall.s22};
  // The two maxima are kept separately, so they may come from different parameters of the same
  // stage.
  double worst_db = 0, worst_deg = 0;
  for (int i = 0; i < 4; ++i) {
    const exact::Complex classic(cs[i].re.value(), cs[i].im.value());
    // The absolute value treats too large and too small alike: 0.5 against 0.45 gives 0.92 dB, and
    // so does the reverse.
    worst_db = std::max(worst_db, std::abs(20.0 * std::log10(std::abs(classic) / std::abs(es[i]))));
    // The angle of the quotient wraps at 180 degrees, so 179 against -179 counts as 2 degrees, not
    // 358.
    worst_deg = std::max(worst_deg, std::abs(std::arg(classic / es[i])) * 180.0 / exact::pi);
  }
  t.mag_db.push_back(worst_db);
  t.bin_db[bin].push_back(worst_db);
  t.angle_deg.push_back(worst_deg);
  const auto found = [](exact::Outcome o) {
    return o == exact::Outcome::oscillates || o == exact::Outcome::cannot_resonate;
  };
  if (found(c.outcome) && found(e.outcome)) {
    // The classic L is a whole number of nH, so even close agreement can leave a fraction of a nH
    // here.
    t.l_vs_crossing.push_back(std::abs(c.l - e.l_crossing_nh));
    t.l_vs_inductor.push_back(std::abs(c.l - e.l_nh));
  }
  // Depends on the exact outcome alone; the classic result plays no part in the E24 count.
  if (e.outcome == exact::Outcome::oscillates) {
    const exact::Built b = exact::with_standard_parts(in, e, exact::Series::E24);
    if (b.valid) {
      ++t.series_built;
      if (!b.oscillates) ++t.series_not_oscillating;
    }
  }
}

// The shares of K sides, outcomes, faults and errors are all taken over every stage, including
// those that compare left early.
void print(const char* name, const Tally& t) {
  const double n = t.points;
  std::printf("%s: %d stages\n", name, t.points);
  std::printf("  |S'| difference, worst of four (dB):    median %.3g  p90 %.3g\n", quantile(t.mag_db, 0.5),
              quantile(t.mag_db, 0.9));
  std::printf("  angle difference, worst of four (deg):  median %.3g  p90 %.3g\n", quantile(t.angle_deg, 0.5),
              quantile(t.angle_deg, 0.9));
  std::printf("  K on different sides of 1:               %.2f %%\n", 100.0 * t.k_sides / n);
  std::printf("  different outcome:                       %.2f %%\n", 100.0 * t.outcomes / n);
  std::printf("  |classic L - l_crossing_nh| (nH):        median %.3g  p90 %.3g  (%zu stages)\n",
              quantile(t.l_vs_crossing, 0.5), quantile(t.l_vs_crossing, 0.9), t.l_vs_crossing.size());
  std::printf("  |classic L - l_nh| (nH):                 median %.3g  p90 %.3g\n",
              quantile(t.l_vs_inductor, 0.5), quantile(t.l_vs_inductor, 0.9));
  std::printf("  cb_epsilon median %.3g p90 %.3g; cb_delta median %.3g p90 %.3g\n",
              quantile(t.ce_epsilon, 0.5), quantile(t.ce_epsilon, 0.9), quantile(t.ce_delta, 0.5),
              quantile(t.ce_delta, 0.9));
  std::printf("  classic faults %.2f %%, exact errors %.2f %%, grid stepped over %.2f %%\n",
              100.0 * t.classic_faults / n, 100.0 * t.exact_errors / n, 100.0 * t.stepped_over / n);
  for (int b = 0; b < bin_count; ++b) {
    // Skipping an empty bin also avoids dividing by its zero count below.
    if (t.bin_points[b] == 0) continue;
    std::printf(
        "  max(eps, delta) in [%g, %g): %5d stages, |S'| dB median %.3g p90 %.3g, outcome differs %.1f %%\n",
        bin_edges[b], bin_edges[b + 1] < 1e299 ? bin_edges[b + 1] : INFINITY, t.bin_points[b],
        quantile(t.bin_db[b], 0.5), quantile(t.bin_db[b], 0.9), 100.0 * t.bin_outcomes[b] / t.bin_points[b]);
  }
  // The share is of the stages that gave a valid build, not of all stages, and is 0 when there
  // were none.
  std::printf("  built with E24 parts: %d, of which no longer oscillating %.1f %%\n", t.series_built,
              t.series_built ? 100.0 * t.series_not_oscillating / t.series_built : 0.0);
}

void worked_example() {
  // After the angles the order is freq, lmax, ct, rl, re, c1, as declared in TypedPoint.
  const TypedPoint p{{0.6f, 0.05f, 4.0f, 0.5f}, {-120, 40, 100, -30}, 500, 300, 1, 1000, 10, 2};
  const ClassicResult c = run_classic(p);
  const exact::Inputs in = exact_inputs(p);
  const exact::Result e = exact::design(in);
  std::printf("worked example (500 MHz, LMAX 300, CT 1, RL 1000, RE 10, C1 2):\n");
  const network::Complex cs[4] = {c.s.s11, c.s.s12, c.s.s21, c.s.s22};
  const exact::Complex es[4] = {e.overall.s11, e.overall.s12, e.overall.s21, e.overall.s22};
  const char* names[4] = {"S11'", "S12'", "S21'", "S22'"};
  for (int i = 0; i < 4; ++i) {
    const exact::Complex classic(cs[i].re.value(), cs[i].im.value());
    std::printf("  %s classic %.6g at %.4f deg, exact %.6g at %.4f deg\n", names[i], std::abs(classic),
                std::arg(classic) * 180 / exact::pi, std::abs(es[i]), std::arg(es[i]) * 180 / exact::pi);
  }
  std::printf("  K classic %.6g exact %.6g; mu %.6g mu' %.6g |det S'| %.6g\n", c.k, e.k, e.mu, e.mu_prime,
              e.delta_mag);
  std::printf("  cb_epsilon %.4g cb_delta %.4g\n", exact::cb_epsilon(in.device_ce),
              exact::cb_delta(in.device_ce));
  std::printf("  outcome classic %s exact %s\n", outcome::name(c.outcome).data(),
              outcome::name(e.outcome).data());
  std::printf("  L classic %d nH; exact l_crossing_nh %.9g, l_nh %.9g (trial %d)\n", c.l, e.l_crossing_nh,
              e.l_nh, e.trial_nh);
  std::printf("  C2 classic %.6g pF, exact %.9g pF; S22 PRIME exact %.6g at %.4f deg\n", c.c2, e.c2_pf,
              std::abs(e.s22_prime), std::arg(e.s22_prime) * 180 / exact::pi);
  // The same exact design is rebuilt with each series, so the three lines differ only through the
  // standard values chosen.
  for (const exact::Series s : {exact::Series::E12, exact::Series::E24, exact::Series::E96}) {
    const exact::Built b = exact::with_standard_parts(in, e, s);
    std::printf("  %s: L %.4g nH, C2 %.4g pF, |Gamma_in| %.6f, loop phase %.3f deg, S22 PRIME %.5g, %s\n",
                s == exact::Series::E12   ? "E12"
                : s == exact::Series::E24 ? "E24"
                                          : "E96",
                b.l_series_nh, b.c2_series_pf, b.gamma_input_series_mag,
                std::arg(b.loop_gain) * 180 / exact::pi, std::abs(b.s22_prime_series),
                b.oscillates ? "oscillates" : "does not oscillate");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  worked_example();
  // Fixed seeds, 1 for narrow and 2 for wide, make runs repeatable; a smaller COUNT takes the
  // first stages of the same sequence.
  std::uint64_t seed = 1;
  for (const Spread& spread : spreads) {
    Generator g(seed++);
    Tally t;
    for (int i = 0; i < count; ++i) compare(g.point(spread), t);
    print(spread.name, t);
  }
  return 0;
}
