// The inductor search at its worst: the worked example with RL = 50 reaches
// neither exit and runs all 2^24 passes. Timed here:
//   PlainScalarLoop      yardstick: the one definition of the pass over plain
//                        float, no fault checks, one trial after another;
//   VectorPassUnchecked  yardstick: the same pass on eight trials at once
//                        (the block kernel) without flags or modes;
//   Lsearch/fastest, Lsearch/every_pass   the product's search in-process;
//   WorstCaseSession     the whole session as a process:
//                        rfstage < tests/e2e/fixtures/search_bound_rl50.in;
//   SlowInputs           the searches of inputs whose values leave the normal
//                        range (subnormal intermediates, flushed shared values);
//   HoveringInputs       searches whose |GAMMAIN| stays just below 1 on every
//                        trial, with and without underflow, or crosses it late;
//   BoundPoint           one design point whose search runs to 2^24;
//   DesignGrid           a realistic design grid with CT = 1 pF, point by point;
//   Ratios               all of them in one run, with their ratios to the
//                        yardsticks and the share of trials skipped by proof.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic/run_time_error.hpp"
#include "design/point.hpp"
#include "network/overall.hpp"
#include "tuning/fast_search.hpp"
#include "tuning/fast_search_block.hpp"
#include "tuning/search_pass.hpp"
#include "tuning/tuning.hpp"

extern char** environ;

namespace {

using arithmetic::Real;

constexpr std::int32_t all_trials = tuning::last_trial_bound;
const char* const worst_case_session = RFSTAGE_SOURCE_DIR "/tests/e2e/fixtures/search_bound_rl50.in";

Real r(float v) { return Real::of(v); }

network::TypedSParams worked_example_device() {
  return {{r(0.6f), r(-120.0f)}, {r(0.05f), r(40.0f)}, {r(4.0f), r(100.0f)}, {r(0.5f), r(-30.0f)}};
}

// One search: the stage's transistor data, FREQ, RE and C1 give S11'..S22'.
struct SearchCase {
  const char* name;
  network::TypedSParams device;
  float freq, lmax, ct, rl, re, c1;

  network::SParams overall() const { return network::OVERALL_S(device, r(freq), r(re), r(c1)); }
  tuning::SearchInputs inputs() const { return {r(freq), r(lmax), r(ct), r(rl)}; }
};

const SearchCase worst_case{"worst case", worked_example_device(), 500, 300, 1, 50, 10, 2};

// Values far outside the normal range: the searches that were slowest
// before the checked passes ran under flush-to-zero and the range prover
// covered them.
std::vector<SearchCase> slow_inputs() {
  network::TypedSParams faint = worked_example_device();
  faint.s21.magnitude = r(1e-20f);
  faint.s22.magnitude = r(1e-20f);
  return {{"FREQ 1e-25, LMAX 1e30, |S21| = |S22| = 1e-20", faint, 1e-25f, 1e30f, 1, 50, 10, 2},
          {"RL 1e-30", worked_example_device(), 500, 300, 1, 1e-30f, 10, 2},
          {"RL 1e-20", worked_example_device(), 500, 300, 1, 1e-20f, 10, 2}};
}

// Searches whose |GAMMAIN| hovers just below 1 on every trial, found by
// bisecting one input bit by bit between a value whose search succeeds and
// one whose search finds no inductor. The last value that finds none, and up
// to 16 floats further, hover within about 1 to 64 ulps below 1; the first
// that succeeds crosses 1, late where |GAMMAIN| creeps up with the trial.
// - S11MAG of the transistor data, as a classic session types it: a tiny RL
//   or FREQ makes every pass underflow somewhere; RL = 0 and RL = 50 do not.
// - The magnitude of S11' along S21' S12' (RL = 50): GAMMAIN runs along a
//   circle that touches |GAMMAIN| = 1 from inside as XL grows; once with
//   S22' so small that v underflows on every pass.
struct HoveringInput {
  std::string name;
  network::SParams overall;
  tuning::SearchInputs inputs;
  std::optional<SearchCase> typed;  // the transistor data, for a session
};

bool succeeds(const network::SParams& s, const tuning::SearchInputs& in);

// The values of `holds` in [without, with] (positive floats) where it turns
// true, with the bits of the last value without and of floats further off.
std::vector<float> around_the_turn(float without, float with, const std::function<bool(float)>& holds) {
  std::uint32_t none = std::bit_cast<std::uint32_t>(without), success = std::bit_cast<std::uint32_t>(with);
  if (holds(without) || !holds(with)) throw std::runtime_error("no bracket for a hovering input");
  while (success - none > 1) {
    const std::uint32_t middle = none + (success - none) / 2;
    (holds(std::bit_cast<float>(middle)) ? success : none) = middle;
  }
  std::vector<float> values;
  for (const std::uint32_t bits : {success, none, none - 1, none - 4, none - 16})
    values.push_back(std::bit_cast<float>(bits));
  return values;
}

std::string with_value(const char* name, const char* what, float value) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, %s %.9g", name, what, double(value));
  return text;
}

std::vector<HoveringInput> hovering_inputs() {
  const SearchCase classes[] = {
      {"RL 1e-30", worked_example_device(), 500, 300, 1, 1e-30f, 10, 2},
      {"RL 1e-20", worked_example_device(), 500, 300, 1, 1e-20f, 10, 2},
      {"RL 1e-10", worked_example_device(), 500, 300, 1, 1e-10f, 10, 2},
      {"FREQ 1e-25, LMAX 1e30", worked_example_device(), 1e-25f, 1e30f, 1, 50, 10, 2},
      {"RL 0", worked_example_device(), 500, 300, 1, 0, 10, 2},
      {"RL 50", worked_example_device(), 500, 300, 1, 50, 10, 2},
  };
  std::vector<HoveringInput> inputs;
  for (const SearchCase& c : classes) {
    const auto with_magnitude = [&](float magnitude) {
      SearchCase typed = c;
      typed.device.s11.magnitude = r(magnitude);
      return typed;
    };
    const auto typed_succeeds = [&](float magnitude) {
      const SearchCase typed = with_magnitude(magnitude);
      return succeeds(typed.overall(), typed.inputs());
    };
    for (const float magnitude : around_the_turn(2.0f, 8.0f, typed_succeeds)) {
      const SearchCase typed = with_magnitude(magnitude);
      inputs.push_back({with_value(c.name, "S11MAG", magnitude), typed.overall(), typed.inputs(), typed});
    }
  }
  const network::SParams worked = worst_case.overall();
  network::SParams faint_s22 = worked;
  faint_s22.s22 = {r(1.5e-38f), r(-1.5e-38f)};
  const network::Complex t = worked.s21 * worked.s12;
  const float t_magnitude = network::CMAG(t).value();
  const std::pair<const char*, network::SParams> stages[] = {{"S11' along S21' S12', RL 50", worked},
                                                             {"S11' along S21' S12', S22' 2e-38", faint_s22}};
  const tuning::SearchInputs in = worst_case.inputs();
  for (const auto& [name, stage] : stages) {
    const auto along_t = [&, &stage = stage](float magnitude) {
      network::SParams s = stage;
      s.s11 = {r(magnitude * t.re.value() / t_magnitude), r(magnitude * t.im.value() / t_magnitude)};
      return s;
    };
    for (const float magnitude :
         around_the_turn(0.5f, 2.0f, [&](float m) { return succeeds(along_t(m), in); }))
      inputs.push_back({with_value(name, "|S11'|", magnitude), along_t(magnitude), in, std::nullopt});
  }
  return inputs;
}

// The yardstick: the pass over plain float, no checks.
float plain_cmag(const tuning::pass::Complex<float>& z) {
  const float a = z.re < 0 ? -z.re : z.re, b = z.im < 0 ? -z.im : z.im;
  const float m = a > b ? a : b;
  const float ratio = a > b ? b / a : (b == 0 ? 0.0f : z.re / b);
  return m * __builtin_sqrtf(1.0f + ratio * ratio);
}

tuning::pass::Complex<float> plain(const tuning::pass::Complex<Real>& z) {
  return {z.re.value(), z.im.value()};
}

struct PlainEnd {
  float ltrial;
  int L;
  bool succeeded;
};

PlainEnd plain_scalar_search(const tuning::fast_search::Plan& plan) {
  const tuning::pass::Shared<Real>& s = plan.shared;
  const tuning::pass::Shared<float> shared{
      s.omega.value(), s.rl.value(), s.rl_squared.value(),  plain(s.t),
      plain(s.s11),    plain(s.s22), s.susceptance.value(), s.ohms_per_nh.value()};
  const float lmax = plan.lmax.value();
  int L = 0;
  float ltrial = 1.0f;
  for (;;) {
    const tuning::pass::TrialValues<float> trial = tuning::pass::trial_values(shared, ltrial);
    if (!(plain_cmag(trial.gammain) < 1.0f)) return {ltrial, L, true};
    const float xlp = tuning::pass::parallel_reactance(trial.xl, shared.susceptance);
    L = static_cast<int>(tuning::pass::inductor_nh(xlp, shared.ohms_per_nh));
    if (static_cast<float>(L) > lmax) return {ltrial, L, false};
    const float next = ltrial + 1.0f;
    if (next == ltrial) return {ltrial, L, false};
    ltrial = next;
  }
}

tuning::fast_search::Plan plan_of(const SearchCase& c) {
  const auto plan = tuning::fast_search::make_plan(c.overall(), c.inputs());
  if (!plan) throw std::runtime_error(std::string("no plan for ") + c.name);
  return *plan;
}

// The block kernel over all trials, group by group as the block scan takes
// them, but under the caller's modes and with no flags read: the first trial
// of a group where some lane would end the search, or the end.
#ifdef RFSTAGE_BLOCK_SEARCH
RFSTAGE_AVX2_PASS std::int32_t vector_pass_unchecked(const tuning::fast_search::Plan& plan) {
  using tuning::fast_search::trials_per_check;
  namespace block = tuning::fast_search::block;
  const block::Constants<block::Lanes> k = block::broadcast<block::Lanes>(plan);
  std::int32_t group = 1;
  for (; all_trials - group >= trials_per_check; group += trials_per_check)
    if (_mm256_movemask_ps(tuning::fast_search::block::group_exits(k, static_cast<float>(group))) != 0)
      return group;
  return group;
}
#endif

bool vector_available() { return tuning::fast_search::available(); }

std::int32_t run_vector_pass_unchecked(const tuning::fast_search::Plan& plan) {
#ifdef RFSTAGE_BLOCK_SEARCH
  return vector_pass_unchecked(plan);
#else
  (void)plan;
  return 0;
#endif
}

// The search shows only its no-inductor ending, which costs nothing here.
class SilentReporter final : public tuning::Reporter {
 public:
  void overall_head(Real) override {}
  void stability(Real, Real) override {}
  void overall_parameters(const std::array<network::Polar, 4>&) override {}
  void no_inductor() override {}
  void tuning_head(const tuning::ReportValues&, std::int32_t) override {}
  void load_reflection(const network::Polar&) override {}
  void cannot_resonate() override {}
  void input_capacitor(Real) override {}
  void input_reflection(const network::Polar&) override {}
  void output_reflection(const network::Polar&) override {}
};

// One search of the case; the fault of a search that faults is its end.
float run_search(const network::SParams& s, const tuning::SearchInputs& in, tuning::SearchEngine engine,
                 tuning::SearchStatistics* statistics = nullptr, tuning::SearchResult* left = nullptr) {
  SilentReporter reporter;
  tuning::SearchResult result;
  try {
    tuning::search_inductor(s, in, result, reporter, engine, all_trials, statistics);
  } catch (const arithmetic::RunTimeError&) {
  }
  if (left) *left = result;
  return result.ltrial.value();
}

// How many floats CMAG(GAMMAIN) lies below 1 (negative: at or above 1).
long ulps_below_one(const tuning::SearchResult& result) {
  return long(std::bit_cast<std::uint32_t>(1.0f)) - long(network::CMAG(result.gammain).bits());
}

bool succeeds(const network::SParams& s, const tuning::SearchInputs& in) {
  SilentReporter reporter;
  tuning::SearchResult result;
  try {
    return tuning::search_inductor(s, in, result, reporter, tuning::SearchEngine::fastest, all_trials);
  } catch (const arithmetic::RunTimeError&) {
    return false;
  }
}

void run_worst_case_search(tuning::SearchEngine engine, tuning::SearchStatistics* statistics = nullptr) {
  if (run_search(worst_case.overall(), worst_case.inputs(), engine, statistics) != 16777216.0f)
    throw std::runtime_error("the worst case did not run to 2^24");
}

void run_session_process(const char* input = worst_case_session) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char program[] = RFSTAGE_BINARY;
  char* const argv[] = {program, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " RFSTAGE_BINARY);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(std::string("the session ") + input + " did not end normally");
}

// The classic dialogue's answers for one search case, answering 2 at both
// repeat prompts, in a temporary file removed when it goes.
class SessionInput {
 public:
  explicit SessionInput(const SearchCase& c) {
    char name[] = "/tmp/rfstage_bench_session_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot make a temporary session input");
    close(fd);
    path_ = name;
    std::ofstream text(path_);
    const auto f = [](Real x) { return nine_digits(x.value()); };
    for (const network::TypedParameter& p : {c.device.s11, c.device.s12, c.device.s21, c.device.s22})
      text << f(p.magnitude) << " " << f(p.degrees) << "\n";
    for (const float v : {c.freq, c.lmax, c.ct, c.rl, c.re, c.c1}) text << nine_digits(v) << "\n";
    text << "2\n2\n";
    if (!text.flush()) throw std::runtime_error("cannot write " + path_);
  }
  ~SessionInput() { std::remove(path_.c_str()); }
  SessionInput(const SessionInput&) = delete;
  SessionInput& operator=(const SessionInput&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  // Nine significant digits bring every float back as itself.
  static std::string nine_digits(float x) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", double(x));
    return digits;
  }
  std::string path_;
};

design::PointInputs point_inputs(const SearchCase& c) {
  return {c.device, r(c.freq), r(c.lmax), r(c.ct), r(c.rl), r(c.re), r(c.c1)};
}

void run_bound_point() {
  const design::Point point = design::run_point(point_inputs(worst_case));
  if (point.outcome != design::Outcome::no_inductor)
    throw std::runtime_error("the bound point did not end so");
}

// A realistic sweep: the worked example's transistor, 200 frequencies from
// 100 MHz to 3 GHz, RE from 0 to 50 ohms in 21 steps, C1 from 0 to 10 pF in
// 11 steps, with LMAX 300 nH, CT 1 pF and RL 1000 ohms.
std::vector<design::PointInputs> design_grid() {
  std::vector<design::PointInputs> grid;
  for (int f = 0; f < 200; ++f) {
    const float freq = float(100.0 * std::pow(30.0, f / 199.0));
    for (int e = 0; e <= 20; ++e)
      for (int c = 0; c <= 10; ++c)
        grid.push_back(
            {worked_example_device(), r(freq), r(300), r(1), r(1000), r(2.5f * float(e)), r(float(c))});
  }
  return grid;
}

struct GridRun {
  int points = 0;
  int bound_points = 0;
};

GridRun run_grid(const std::vector<design::PointInputs>& grid) {
  GridRun run;
  for (const design::PointInputs& in : grid) {
    const design::Point point = design::run_point(in);
    ++run.points;
    benchmark::DoNotOptimize(point);
  }
  return run;
}

// The searches of the grid again, counting what the fast engine did with
// their trials and how many ran to the bound (untimed).
struct GridShares {
  tuning::SearchStatistics statistics;
  int bound_points = 0;
};
GridShares grid_shares(const std::vector<design::PointInputs>& grid) {
  GridShares shares;
  for (const design::PointInputs& in : grid) {
    network::SParams s;
    try {
      s = network::OVERALL_S(in.device, in.freq, in.re, in.c1);
    } catch (const arithmetic::RunTimeError&) {
      continue;
    }
    const float end =
        run_search(s, {in.freq, in.lmax, in.ct, in.rl}, tuning::SearchEngine::fastest, &shares.statistics);
    if (end == 16777216.0f) ++shares.bound_points;
  }
  return shares;
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double proof_share(const tuning::SearchStatistics& s) {
  return double(s.proven) / double(s.proven + s.scanned + s.checked);
}

void PlainScalarLoop(benchmark::State& state) {
  const tuning::fast_search::Plan plan = plan_of(worst_case);
  for (auto _ : state) {
    PlainEnd end = plain_scalar_search(plan);
    benchmark::DoNotOptimize(end);
  }
  state.counters["ns_per_pass"] = benchmark::Counter(
      double(all_trials), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainScalarLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void VectorPassUnchecked(benchmark::State& state) {
  if (!vector_available()) {
    state.SkipWithError("no AVX2");
    return;
  }
  const tuning::fast_search::Plan plan = plan_of(worst_case);
  for (auto _ : state) benchmark::DoNotOptimize(run_vector_pass_unchecked(plan));
  state.counters["ns_per_pass"] = benchmark::Counter(
      double(all_trials), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(VectorPassUnchecked)->Unit(benchmark::kMillisecond)->UseRealTime();

void Lsearch(benchmark::State& state) {
  const auto engine = state.range(0) == 0 ? tuning::SearchEngine::fastest : tuning::SearchEngine::every_pass;
  state.SetLabel(state.range(0) == 0 ? "fastest" : "every_pass");
  for (auto _ : state) run_worst_case_search(engine);
  state.counters["ns_per_pass"] = benchmark::Counter(
      double(all_trials), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Lsearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void WorstCaseSession(benchmark::State& state) {
  for (auto _ : state) run_session_process();
}
BENCHMARK(WorstCaseSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void SlowInputs(benchmark::State& state) {
  const SearchCase c = slow_inputs().at(std::size_t(state.range(0)));
  state.SetLabel(c.name);
  const network::SParams s = c.overall();
  for (auto _ : state) benchmark::DoNotOptimize(run_search(s, c.inputs(), tuning::SearchEngine::fastest));
}
BENCHMARK(SlowInputs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void HoveringInputs(benchmark::State& state) {
  static const std::vector<HoveringInput> hovering = hovering_inputs();
  const HoveringInput& c = hovering.at(std::size_t(state.range(0)));
  state.SetLabel(c.name);
  for (auto _ : state)
    benchmark::DoNotOptimize(run_search(c.overall, c.inputs, tuning::SearchEngine::fastest));
}
BENCHMARK(HoveringInputs)->DenseRange(0, 39)->Unit(benchmark::kMillisecond)->UseRealTime();

void BoundPoint(benchmark::State& state) {
  for (auto _ : state) run_bound_point();
}
BENCHMARK(BoundPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

void DesignGrid(benchmark::State& state) {
  const std::vector<design::PointInputs> grid = design_grid();
  for (auto _ : state) benchmark::DoNotOptimize(run_grid(grid));
  state.counters["per_point"] = benchmark::Counter(
      double(grid.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(DesignGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Everything side by side in every iteration, so that the ratios come from
// the same moments of a shared machine.
void Ratios(benchmark::State& state) {
  const tuning::fast_search::Plan plan = plan_of(worst_case);
  const std::vector<SearchCase> slow = slow_inputs();
  std::vector<network::SParams> slow_overall;
  for (const SearchCase& c : slow) slow_overall.push_back(c.overall());
  const std::vector<design::PointInputs> grid = design_grid();
  const std::vector<HoveringInput> hovering = hovering_inputs();
  const auto hovering_search = [&](std::size_t i) {
    return seconds_of([&] {
      benchmark::DoNotOptimize(
          run_search(hovering[i].overall, hovering[i].inputs, tuning::SearchEngine::fastest));
    });
  };
  // The slowest hovering search of an untimed round that a classic session
  // can type is also run as a session.
  std::size_t slowest_hovering = 0;
  double slowest_hovering_once = -1;
  for (std::size_t i = 0; i < hovering.size(); ++i)
    if (const double t = hovering_search(i); hovering[i].typed && t > slowest_hovering_once) {
      slowest_hovering_once = t;
      slowest_hovering = i;
    }
  const SessionInput hovering_session(*hovering[slowest_hovering].typed);

  double plain = 0, vector = 0, search = 0, session = 0, slowest = 0, bound_point = 0, grid_time = 0;
  double hover = 0, hover_session = 0;
  for (auto _ : state) {
    plain += seconds_of([&] {
      PlainEnd end = plain_scalar_search(plan);
      benchmark::DoNotOptimize(end);
    });
    if (vector_available())
      vector += seconds_of([&] { benchmark::DoNotOptimize(run_vector_pass_unchecked(plan)); });
    search += seconds_of([] { run_worst_case_search(tuning::SearchEngine::fastest); });
    session += seconds_of([] { run_session_process(); });
    double slowest_here = 0;
    for (std::size_t i = 0; i < slow.size(); ++i)
      slowest_here = std::max(slowest_here, seconds_of([&] {
                                benchmark::DoNotOptimize(run_search(slow_overall[i], slow[i].inputs(),
                                                                    tuning::SearchEngine::fastest));
                              }));
    slowest += slowest_here;
    double hover_here = 0;
    for (std::size_t i = 0; i < hovering.size(); ++i) hover_here = std::max(hover_here, hovering_search(i));
    hover += hover_here;
    hover_session += seconds_of([&] { run_session_process(hovering_session.path()); });
    bound_point += seconds_of(run_bound_point);
    grid_time += seconds_of([&] { benchmark::DoNotOptimize(run_grid(grid)); });
  }
  const double n = double(state.iterations());
  const double yardstick = vector > 0 ? vector : plain;
  state.counters["plain_ms"] = 1e3 * plain / n;
  state.counters["vector_unchecked_ms"] = 1e3 * vector / n;
  state.counters["search_ms"] = 1e3 * search / n;
  state.counters["session_ms"] = 1e3 * session / n;
  state.counters["slowest_input_ms"] = 1e3 * slowest / n;
  state.counters["bound_point_ms"] = 1e3 * bound_point / n;
  state.counters["grid_us_per_point"] = 1e6 * grid_time / n / double(grid.size());
  state.counters["search_to_vector"] = search / yardstick;    // goal: at most 0.1
  state.counters["session_to_vector"] = session / yardstick;  // goal: at most 0.1
  state.counters["session_to_plain"] = session / plain;
  state.counters["slowest_input_to_search"] = slowest / search;  // goal: at most 2
  state.counters["bound_point_to_vector"] = bound_point / yardstick;
  state.counters["slowest_hovering_ms"] = 1e3 * hover / n;
  state.counters["hovering_session_ms"] = 1e3 * hover_session / n;
  state.counters["slowest_hovering_to_vector"] = hover / yardstick;  // goal: at most 1
  state.counters["hovering_session_to_vector"] = hover_session / yardstick;

  tuning::SearchStatistics worst;
  run_worst_case_search(tuning::SearchEngine::fastest, &worst);
  for (std::size_t i = 0; i < slow.size(); ++i) {
    tuning::SearchStatistics statistics;
    const float end =
        run_search(slow_overall[i], slow[i].inputs(), tuning::SearchEngine::fastest, &statistics);
    std::printf("%s: ends at %.0f; %lld trials proven, %lld scanned, %lld checked\n", slow[i].name,
                double(end), (long long)statistics.proven, (long long)statistics.scanned,
                (long long)statistics.checked);
  }
  for (std::size_t i = 0; i < hovering.size(); ++i) {
    tuning::SearchStatistics statistics;
    const double seconds = hovering_search(i);
    tuning::SearchResult left;
    const float end = run_search(hovering[i].overall, hovering[i].inputs, tuning::SearchEngine::fastest,
                                 &statistics, &left);
    std::printf(
        "hovering, %s: %s at %.0f (|GAMMAIN| %ld ulps below 1 there) in %.3f ms; %lld trials proven, %lld "
        "scanned, %lld checked\n",
        hovering[i].name.c_str(), succeeds(hovering[i].overall, hovering[i].inputs) ? "succeeds" : "ends",
        double(end), ulps_below_one(left), 1e3 * seconds, (long long)statistics.proven,
        (long long)statistics.scanned, (long long)statistics.checked);
  }
  std::printf("hovering session: %s\n", hovering[slowest_hovering].name.c_str());
  const GridShares shares = grid_shares(grid);
  std::printf(
      "worst case: %lld trials proven, %lld scanned, %lld checked (%.4f%% by proof)\n"
      "design grid: %zu points, %d run to the bound; trials %lld proven, %lld scanned, %lld checked "
      "(%.4f%% by proof)\n",
      (long long)worst.proven, (long long)worst.scanned, (long long)worst.checked, 100 * proof_share(worst),
      grid.size(), shares.bound_points, (long long)shares.statistics.proven,
      (long long)shares.statistics.scanned, (long long)shares.statistics.checked,
      100 * proof_share(shares.statistics));
}
BENCHMARK(Ratios)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
