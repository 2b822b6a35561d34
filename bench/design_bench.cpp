// Design points per second through the parallel runner, on the example
// device (examples/bjt-hybrid-pi.s2p, 200 frequencies):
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

#include "cli/columns.hpp"
#include "cli/device_points.hpp"
#include "cli/runner.hpp"
#include "cli/writers.hpp"

namespace {

using arithmetic::Real;

std::vector<Real> singles(float first, float last, float step) {
  std::vector<Real> values;
  for (float v = first; v <= last; v += step) values.push_back(Real::of(v));
  return values;
}

cli::Grid example_grid(float ct, std::size_t frequency_stride) {
  const touchstone::Device device = touchstone::read_file(RFSTAGE_SOURCE_DIR "/examples/bjt-hybrid-pi.s2p");
  std::vector<cli::FrequencyPoint> all = cli::frequency_points(device, std::nullopt);
  std::vector<cli::FrequencyPoint> frequencies;
  for (std::size_t i = 0; i < all.size(); i += frequency_stride) frequencies.push_back(all[i]);
  cli::ElementValues elements;
  elements.lmax = {Real::of(500.0f)};
  elements.ct = {Real::of(ct)};
  elements.rl = {Real::of(1000.0f)};
  elements.re = singles(0, 20, 1);
  elements.c1 = singles(0, 10, 1);
  return cli::Grid(std::move(frequencies), std::move(elements));
}

// The one-thread rate of each grid, for the efficiency of the later runs
// (Google Benchmark runs them in order of registration, one thread first).
std::map<std::string, double>& one_thread_rates() {
  static std::map<std::string, double> rates;
  return rates;
}

void run_design_grid(benchmark::State& state, const std::string& name, float ct, std::size_t stride) {
  const cli::Grid grid = example_grid(ct, stride);
  cli::RunnerSettings settings;
  settings.threads = static_cast<unsigned>(state.range(0));
  std::uint64_t points = 0;
  // The CSV writer renders on the workers; its header stays in the buffer
  // of an output that is never committed.
  cli::OutputFile unused("-");
  const std::unique_ptr<cli::PointWriter> csv = cli::make_csv_writer(unused);
  settings.render = [&csv](const cli::GridPoint& where, const cli::PointResult& point, std::string& text) {
    csv->render(where, point, text);
  };
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    cli::run_grid(grid, settings,
                  [&](const cli::GridPoint&, const cli::PointResult&, const std::string& text) {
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

void DesignGridCt0(benchmark::State& state) { run_design_grid(state, "ct0", 0.0f, 1); }
void DesignGridCt1(benchmark::State& state) { run_design_grid(state, "ct1", 1.0f, 10); }

void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  for (const int n : {1, 2, 4, 8}) b->Arg(n);
  if (all != 1 && all != 2 && all != 4 && all != 8) b->Arg(all);
}

BENCHMARK(DesignGridCt0)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DesignGridCt1)->Apply(thread_counts)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
