// Design points per second through the parallel runner, on the example
// device (examples/bjt-hybrid-pi.s2p, 200 frequencies), in the classic model
// and (DesignGridExact, the ct0 grid) in the exact one, and
// (DesignGridVerify) the exact one with --verify, whose rate against
// DesignGridExact's is what the band scans cost:
//   DesignGrid/ct0/threads:N   200 frequencies x 21 RE (0:20:1) x 11 C1
//                              (0:10:1), LMAX 500 nH, CT 0, RL 1000 ohm:
//                              46200 points, each a whole classic pass;
//   DesignGrid/ct1/threads:N   the same with CT = 1 pF on every tenth
//                              frequency (4620 points): here many searches
//                              run on towards 2^24 nH and dominate.
// The counter `efficiency` is the rate over N times the one-thread rate of
// the same grid (goal at least 0.8 at 8 threads). Points are consumed by
// the CSV row formatting, as the writers do, but not written anywhere.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <thread>

#include "results/writers.hpp"
#include "run/frequencies.hpp"
#include "run/runner.hpp"
#include "run/verification.hpp"

namespace {

using arithmetic::Real;

run::TypedValue typed(float v) { return {v, Real::of(v), v}; }

std::vector<run::TypedValue> typed_range(float first, float last, float step) {
  std::vector<run::TypedValue> values;
  for (float v = first; v <= last; v += step) values.push_back(typed(v));
  return values;
}

run::Grid example_grid(float ct, std::size_t frequency_stride) {
  const touchstone::Device device = touchstone::read_file(RFSTAGE_SOURCE_DIR "/examples/bjt-hybrid-pi.s2p");
  std::vector<design::FrequencyPoint> all = run::frequency_points(device, std::nullopt);
  std::vector<design::FrequencyPoint> frequencies;
  for (std::size_t i = 0; i < all.size(); i += frequency_stride) frequencies.push_back(all[i]);
  run::ElementValues elements;
  elements[0] = {typed(500.0f)};
  elements[1] = {typed(ct)};
  elements[2] = {typed(1000.0f)};
  elements[3] = typed_range(0, 20, 1);
  elements[4] = typed_range(0, 10, 1);
  return run::Grid(std::move(frequencies), std::move(elements));
}

// The one-thread rate of each grid, for the efficiency of the later runs
// (Google Benchmark runs them in order of registration, one thread first).
std::map<std::string, double>& one_thread_rates() {
  static std::map<std::string, double> rates;
  return rates;
}

void run_design_grid(benchmark::State& state, const std::string& name, const char* model, float ct,
                     std::size_t stride, bool verify = false) {
  const run::Grid grid = example_grid(ct, stride);
  run::RunnerSettings settings;
  settings.model = design::find_model(model);
  const touchstone::Device device = touchstone::read_file(RFSTAGE_SOURCE_DIR "/examples/bjt-hybrid-pi.s2p");
  const std::vector<startup::DeviceSample> band = run::band_of(device);
  settings.design.verify = verify;
  settings.band = band;
  settings.threads = static_cast<unsigned>(state.range(0));
  std::uint64_t points = 0;
  // The CSV writer renders on the workers; its header stays in the buffer
  // of an output that is never committed.
  results::OutputFile unused("-");
  const std::unique_ptr<results::PointWriter> csv =
      results::make_csv_writer(unused, results::run_columns(*settings.model, settings.design));
  settings.render = [&csv](const design::Record& record, std::string& text) { csv->render(record, text); };
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    run::run_grid(grid, settings, [&](const design::Record&, std::string_view text) {
      bytes += text.size();
      ++points;
    });
  }
  benchmark::DoNotOptimize(bytes);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double rate = static_cast<double>(points) / seconds;
  if (settings.threads == 1) one_thread_rates()[name] = rate;
  state.SetItemsProcessed(static_cast<std::int64_t>(points));
  state.counters["grid_points"] = static_cast<double>(grid.size());
  state.counters["points_per_s"] = rate;
  if (const auto one = one_thread_rates().find(name); one != one_thread_rates().end())
    state.counters["efficiency"] = rate / (one->second * settings.threads);
}

void DesignGridCt0(benchmark::State& state) { run_design_grid(state, "ct0", "classic", 0.0f, 1); }
void DesignGridCt1(benchmark::State& state) { run_design_grid(state, "ct1", "classic", 1.0f, 10); }
void DesignGridExact(benchmark::State& state) { run_design_grid(state, "exact", "exact", 0.0f, 1); }
// The same with --verify: the band scan of each oscillating point's stage.
void DesignGridVerify(benchmark::State& state) { run_design_grid(state, "verify", "exact", 0.0f, 1, true); }

void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  for (const int n : {1, 2, 4, 8}) b->Arg(n);
  if (all != 1 && all != 2 && all != 4 && all != 8) b->Arg(all);
}

BENCHMARK(DesignGridCt0)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DesignGridExact)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DesignGridVerify)
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(DesignGridCt1)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
