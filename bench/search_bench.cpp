// The inductor search at its worst: the worked example with RL = 50 reaches
// neither exit and runs all 2^24 passes. Timed here:
//   PlainScalarLoop     the yardstick: the pass of steps 2 to 10 in plain
//                       float, no fault checks, one trial after another;
//   VectorPassUnchecked the same pass on eight trials at once (the block
//                       kernel of the fast search) without flags or modes;
//   Lsearch/fastest, Lsearch/exact_scalar   the production search in-process;
//   WorstCaseSession    the whole session as a process:
//                       rfstage < tests/e2e/fixtures/search_bound_rl50.in;
//   Ratios              all of them in one run, with the ratios of the
//                       session to the yardstick (target at most 0.25) and
//                       to the unchecked vector pass (stretch: at most 1.5).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "console/output.hpp"
#include "console/streams.hpp"
#include "network/overall.hpp"
#include "tuning/fast_search.hpp"
#include "tuning/fast_search_block.hpp"
#include "tuning/tuning.hpp"

extern char** environ;

namespace {

using arithmetic::Real;

constexpr std::int32_t all_trials = tuning::last_trial_bound;
const char* const worst_case_session = RFSTAGE_SOURCE_DIR "/tests/e2e/fixtures/search_bound_rl50.in";

network::SParams worst_case_overall() {
  const auto r = [](float v) { return Real::of(v); };
  const network::TypedSParams typed{
      {r(0.6f), r(-120.0f)}, {r(0.05f), r(40.0f)}, {r(4.0f), r(100.0f)}, {r(0.5f), r(-30.0f)}};
  return network::OVERALL_S(typed, r(500.0f), r(10.0f), r(2.0f));
}
tuning::SearchInputs worst_case_inputs() {
  return {Real::of(500.0f), Real::of(300.0f), Real::of(1.0f), Real::of(50.0f)};
}

// The yardstick, in plain float with the formulas as written.
struct PlainComplex {
  float re, im;
};
PlainComplex operator*(PlainComplex x, PlainComplex y) {
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}
PlainComplex operator/(PlainComplex dividend, PlainComplex divisor) {
  const float n = divisor.re * divisor.re + divisor.im * divisor.im;
  return {(divisor.re * dividend.re + divisor.im * dividend.im) / n,
          (divisor.re * dividend.im - divisor.im * dividend.re) / n};
}
float plain_cmag(PlainComplex z) {
  const float a = z.re < 0 ? -z.re : z.re, b = z.im < 0 ? -z.im : z.im;
  const float m = a > b ? a : b;
  const float ratio = a > b ? b / a : (b == 0 ? 0.0f : z.re / b);
  return m * __builtin_sqrtf(1.0f + ratio * ratio);
}

struct PlainEnd {
  float ltrial;
  int L;
  bool succeeded;
};

PlainEnd plain_scalar_search(const network::SParams& sp, const tuning::SearchInputs& in) {
  const PlainComplex s11{sp.s11.re.value(), sp.s11.im.value()}, s12{sp.s12.re.value(), sp.s12.im.value()};
  const PlainComplex s21{sp.s21.re.value(), sp.s21.im.value()}, s22{sp.s22.re.value(), sp.s22.im.value()};
  const float freq = in.freq.value(), lmax = in.lmax.value(), ct = in.ct.value(), rl = in.rl.value();
  const float pi = arithmetic::PI.value(), milli = arithmetic::MILLI.value(),
              micro = arithmetic::MICRO.value();
  int L = 0;
  float ltrial = 1.0f;
  for (;;) {
    const float xl = (((2.0f * pi) * freq) * ltrial) * milli;
    const PlainComplex zl =
        (PlainComplex{0.0f, xl} * PlainComplex{rl, 0.0f}) / PlainComplex{rl + 0.0f, 0.0f + xl};
    const PlainComplex gammal =
        PlainComplex{zl.re - 50.0f, zl.im - 0.0f} / PlainComplex{zl.re + 50.0f, zl.im + 0.0f};
    const PlainComplex u = gammal * (s21 * s12);
    const PlainComplex v = gammal * s22;
    const PlainComplex q = u / PlainComplex{1.0f - v.re, 0.0f - v.im};
    const PlainComplex gammain{s11.re + q.re, s11.im + q.im};
    if (!(plain_cmag(gammain) < 1.0f)) return {ltrial, L, true};
    const float xlp = 1.0f / (1.0f / xl + (((pi * 2.0f) * freq) * ct) * micro);
    L = static_cast<int>(xlp / (((2.0f * pi) * freq) * milli));
    if (static_cast<float>(L) > lmax) return {ltrial, L, false};
    const float next = ltrial + 1.0f;
    if (next == ltrial) return {ltrial, L, false};
    ltrial = next;
  }
}

// The block kernel over all trials, in groups as the fast search takes
// them, but under the caller's modes and with no flags read: the first
// trial of a group where some lane would end the search, or the end.
#ifdef RFSTAGE_BLOCK_SEARCH
__attribute__((target("avx2"))) std::int32_t vector_pass_unchecked(const tuning::fast_search::Plan& plan) {
  using tuning::fast_search::blocks_per_check;
  using tuning::fast_search::lanes;
  using tuning::fast_search::trials_per_check;
  const tuning::fast_search::block::Constants k = tuning::fast_search::block::broadcast(plan);
  const __m256 lane_offsets = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  std::int32_t group = 1;
  for (; all_trials - group >= trials_per_check; group += trials_per_check) {
    const __m256 group_first = _mm256_set1_ps(static_cast<float>(group));
    __m256 exits = tuning::fast_search::block::exits(k, _mm256_add_ps(group_first, lane_offsets));
    for (std::int32_t b = 1; b < blocks_per_check; ++b) {
      const __m256 block_first = _mm256_add_ps(group_first, _mm256_set1_ps(static_cast<float>(b * lanes)));
      exits =
          _mm256_or_ps(exits, tuning::fast_search::block::exits(k, _mm256_add_ps(block_first, lane_offsets)));
    }
    if (_mm256_movemask_ps(exits) != 0) return group;
  }
  return group;
}
#endif

bool vector_available() {
#ifdef RFSTAGE_BLOCK_SEARCH
  return tuning::fast_search::available();
#else
  return false;
#endif
}

std::int32_t run_vector_pass_unchecked() {
#ifdef RFSTAGE_BLOCK_SEARCH
  const network::SParams s = worst_case_overall();
  const auto plan = tuning::fast_search::make_plan(s, worst_case_inputs());
  if (!plan) throw std::runtime_error("the worst case has no plan");
  return vector_pass_unchecked(*plan);
#else
  return 0;
#endif
}

// The search shows only its no-inductor ending, which costs nothing here.
class SilentReporter final : public tuning::Reporter {
 public:
  void overall_head(arithmetic::Real) override {}
  void stability(arithmetic::Real, arithmetic::Real) override {}
  void overall_parameters(const std::array<network::Polar, 4>&) override {}
  void no_inductor() override {}
  void tuning_head(const tuning::ReportValues&, std::int32_t) override {}
  void load_reflection(const network::Polar&) override {}
  void cannot_resonate() override {}
  void input_capacitor(arithmetic::Real) override {}
  void input_reflection(const network::Polar&) override {}
  void output_reflection(const network::Polar&) override {}
};

bool run_lsearch(tuning::SearchEngine engine) {
  const network::SParams s = worst_case_overall();
  SilentReporter reporter;
  tuning::SearchResult result;
  const bool found = tuning::search_inductor(s, worst_case_inputs(), result, reporter, engine, all_trials);
  if (found || result.ltrial.value() != 16777216.0f)
    throw std::runtime_error("the worst case did not run to 2^24");
  return found;
}

void run_session_process() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, worst_case_session, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char program[] = RFSTAGE_BINARY;
  char* const argv[] = {program, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " RFSTAGE_BINARY);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the worst-case session did not end normally");
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlainScalarLoop(benchmark::State& state) {
  const network::SParams s = worst_case_overall();
  const tuning::SearchInputs in = worst_case_inputs();
  for (auto _ : state) {
    PlainEnd end = plain_scalar_search(s, in);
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
  for (auto _ : state) benchmark::DoNotOptimize(run_vector_pass_unchecked());
  state.counters["ns_per_pass"] = benchmark::Counter(
      double(all_trials), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(VectorPassUnchecked)->Unit(benchmark::kMillisecond)->UseRealTime();

void Lsearch(benchmark::State& state) {
  const auto engine =
      state.range(0) == 0 ? tuning::SearchEngine::fastest : tuning::SearchEngine::exact_scalar;
  state.SetLabel(state.range(0) == 0 ? "fastest" : "exact_scalar");
  for (auto _ : state) benchmark::DoNotOptimize(run_lsearch(engine));
  state.counters["ns_per_pass"] = benchmark::Counter(
      double(all_trials), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(Lsearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void WorstCaseSession(benchmark::State& state) {
  for (auto _ : state) run_session_process();
}
BENCHMARK(WorstCaseSession)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three timed side by side in every iteration, so that the ratios come
// from the same moments of a shared machine.
void Ratios(benchmark::State& state) {
  const network::SParams s = worst_case_overall();
  const tuning::SearchInputs in = worst_case_inputs();
  double plain = 0, vector = 0, session = 0;
  for (auto _ : state) {
    plain += seconds_of([&] {
      PlainEnd end = plain_scalar_search(s, in);
      benchmark::DoNotOptimize(end);
    });
    if (vector_available())
      vector += seconds_of([] { benchmark::DoNotOptimize(run_vector_pass_unchecked()); });
    session += seconds_of(run_session_process);
  }
  const double n = double(state.iterations());
  state.counters["plain_ms"] = 1e3 * plain / n;
  state.counters["vector_unchecked_ms"] = 1e3 * vector / n;
  state.counters["session_ms"] = 1e3 * session / n;
  state.counters["session_to_plain"] = session / plain;                              // target: at most 0.25
  if (vector > 0) state.counters["session_to_vector_unchecked"] = session / vector;  // stretch: at most 1.5
}
BENCHMARK(Ratios)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
