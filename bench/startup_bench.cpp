// The start-up engine's cost, on the example device (examples/bjt-hybrid-pi.s2p,
// 200 records), as ratios to yardsticks measured in the same run:
//   StartupBandScan            the band scan of one design (the exact design
//                              at 300 MHz with margin 1.5, RE 10, C1 2, RL 1000):
//                              ms_per_scan against the 1 ms goal, and the scan
//                              as a number of exact design() calls;
//   StartupYield/threads:N     1000 tolerance trials (5 % on every part) with
//                              a pool of N threads as the callback: ms (the
//                              fastest of 20 runs), and efficiency = rate /
//                              (N x the one-thread rate) (goal: 1 s on one
//                              thread, 0.8 at 8 threads);
//   StartupVerifyPoints        design() followed by verify_point() against
//                              design() alone over every tenth frequency of
//                              the README's sweep (RE 0:20:1, C1 0:10:1,
//                              LMAX 500, RL 1000): points per second, and the
//                              ratio of the two rates.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "startup/design_point.hpp"
#include "startup/tolerance.hpp"
#include "touchstone/touchstone.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<startup::DeviceSample>& example_band() {
  static const std::vector<startup::DeviceSample> band = [] {
    const touchstone::Device device = touchstone::read_file(RFSTAGE_SOURCE_DIR "/examples/bjt-hybrid-pi.s2p");
    std::vector<startup::DeviceSample> samples;
    for (const touchstone::NetworkRecord& r : device.network)
      samples.push_back({r.frequency_mhz,
                         {touchstone::to_complex(r.s11), touchstone::to_complex(r.s12),
                          touchstone::to_complex(r.s21), touchstone::to_complex(r.s22)}});
    return samples;
  }();
  return band;
}

exact::Inputs inputs_at(std::size_t record, double re, double c1, double margin) {
  const startup::DeviceSample& d = example_band()[record];
  exact::Inputs in;
  in.device_ce = d.s;
  in.freq_mhz = d.freq_mhz;
  in.lmax_nh = 500;
  in.rl_ohm = 1000;
  in.re_ohm = re;
  in.c1_pf = c1;
  in.margin = margin;
  return in;
}

startup::Stage example_stage() {
  const exact::Inputs in = inputs_at(19, 10, 2, 1.5);  // 300 MHz
  const exact::Result r = exact::design(in);
  return {in.re_ohm, in.c1_pf, r.l_nh, in.ct_pf, in.rl_ohm, r.c2_pf};
}

template <typename Work>
double seconds_per_call(Work work, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// The fastest of several calls: on a shared machine the others are slowed
// by whatever else runs.
template <typename Work>
double best_seconds(Work work, int calls) {
  double best = INFINITY;
  for (int i = 0; i < calls; ++i) best = std::min(best, seconds_per_call(work, 1));
  return best;
}

void StartupBandScan(benchmark::State& state) {
  const std::vector<startup::DeviceSample>& band = example_band();
  const startup::Stage stage = example_stage();
  const exact::Inputs yardstick = inputs_at(19, 10, 2, 1.5);
  std::size_t samples = 0;
  double scan = 0, design = 0;
  for (auto _ : state) {
    scan = seconds_per_call([&] { samples = startup::scan_band(band, stage, 300.0).samples.size(); }, 200);
    design = seconds_per_call([&] { benchmark::DoNotOptimize(exact::design(yardstick)); }, 20000);
  }
  state.counters["ms_per_scan"] = scan * 1e3;
  state.counters["scan/1ms_goal"] = scan / 1e-3;
  state.counters["scan/design"] = scan / design;
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(StartupBandScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// A pool of threads that stay up between calls, as a front end's would: a
// call hands out the indices through a counter and waits for them all.
class Pool {
 public:
  explicit Pool(unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
  }
  ~Pool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
  void run(std::size_t count, const std::function<void(std::size_t)>& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    busy_ = workers_.size();
    ++generation_;
    wake_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
  }

 private:
  void work() {
    std::uint64_t seen = 0;
    while (true) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      const std::function<void(std::size_t)>* task = task_;
      const std::size_t count = count_;
      lock.unlock();
      for (std::size_t i = next_++; i < count; i = next_++) (*task)(i);
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t busy_ = 0;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

std::map<std::string, double>& one_thread_seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

void StartupYield(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  const std::vector<startup::DeviceSample>& band = example_band();
  startup::Stage stage = example_stage();
  stage.l_nh = exact::nearest_standard(stage.l_nh, exact::Series::E24);
  stage.c2_pf = exact::nearest_standard(stage.c2_pf, exact::Series::E24);
  startup::TrialSettings settings;
  settings.tolerance = {0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
  Pool pool(threads);
  const startup::ParallelFor parallel =
      [&pool](std::size_t count, const std::function<void(std::size_t)>& task) { pool.run(count, task); };
  double seconds = 0, yield = 0;
  for (auto _ : state) {
    seconds = best_seconds(
        [&] {
          yield = startup::tolerance_trials(band, stage, 300.0, settings, threads == 1 ? nullptr : parallel)
                      .yield;
        },
        20);
  }
  if (threads == 1) one_thread_seconds()["yield"] = seconds;
  state.counters["ms_per_1000_trials"] = seconds * 1e3;
  state.counters["yield"] = yield;
  state.counters["efficiency"] = one_thread_seconds()["yield"] / (threads * seconds);
}
BENCHMARK(StartupYield)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void StartupVerifyPoints(benchmark::State& state) {
  std::vector<exact::Inputs> points;
  for (std::size_t record = 0; record < example_band().size(); record += 10)
    for (int re = 0; re <= 20; ++re)
      for (int c1 = 0; c1 <= 10; ++c1) points.push_back(inputs_at(record, re, c1, 1.0));
  double design_alone = 0, with_verify = 0;
  std::size_t verified = 0;
  for (auto _ : state) {
    design_alone = seconds_per_call(
        [&] {
          for (const exact::Inputs& in : points) benchmark::DoNotOptimize(exact::design(in));
        },
        3);
    with_verify = seconds_per_call(
        [&] {
          verified = 0;
          for (const exact::Inputs& in : points) {
            const exact::Result r = exact::design(in);
            if (r.outcome != exact::Outcome::oscillates) continue;
            ++verified;
            const startup::Stage stage{in.re_ohm, in.c1_pf, r.l_nh, in.ct_pf, in.rl_ohm, r.c2_pf};
            benchmark::DoNotOptimize(startup::verify_point(example_band(), stage, in.freq_mhz));
          }
        },
        1);
  }
  const double n = static_cast<double>(points.size());
  state.counters["points"] = n;
  state.counters["verified"] = static_cast<double>(verified);
  state.counters["design_points_per_s"] = n / design_alone;
  state.counters["verify_points_per_s"] = n / with_verify;
  state.counters["verify/design_rate"] = design_alone / with_verify;
}
BENCHMARK(StartupVerifyPoints)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
