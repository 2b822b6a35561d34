// Touchstone parsing throughput on a large generated file (about 50 MB,
// one two-port record of 9 numbers per line, MHZ S MA R 50 as instruments
// write it, and the same data as RI at 75 ohms, which needs the conversion
// of every value):
//   TouchstoneParse/MA, TouchstoneParse/RI_75   parse() of the text in memory, MB/s; /threads:N
//                                               reads the numbers in pieces on N threads as
//                                               rfstage design does (0: every hardware thread)
//   TouchstoneReadFile                          read_file() of it on disk, same threads
//   TouchstoneAgainstScikitRf                   read_file() on every hardware thread and
//                                               scikit-rf 0.15 reading the same file, timed side
//                                               by side; ratio = scikit-rf seconds / ours (goal at
//                                               least 50; skipped without scikit-rf)
// Goal: at least 200 MB/s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "run/reading_tasks.hpp"
#include "touchstone/touchstone.hpp"

namespace {

constexpr std::size_t target_bytes = 50u << 20;

std::string generated(bool ri_75) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> magnitude(0.01, 5.0);
  std::uniform_real_distribution<double> angle(-180.0, 180.0);
  std::string text = ri_75 ? "! generated benchmark device\n# MHZ S RI R 75\n"
                           : "! generated benchmark device\n# MHZ S MA R 50\n";
  text.reserve(target_bytes + 256);
  char line[256];
  for (long i = 1; text.size() < target_bytes; ++i) {
    double v[8];
    for (int k = 0; k < 8; k += 2) {
      v[k] = magnitude(random);
      v[k + 1] = angle(random);
    }
    int n;
    if (ri_75) {
      n = std::snprintf(line, sizeof line, "%.10g %.9e %.9e %.9e %.9e %.9e %.9e %.9e %.9e\n", i * 0.0125,
                        v[0], v[1] / 100, v[2], v[3] / 100, v[4] / 10, v[5] / 1000, v[6], v[7] / 100);
    } else {
      n = std::snprintf(line, sizeof line, "%.10g %.9f %.7f %.9f %.7f %.9f %.7f %.9f %.7f\n", i * 0.0125,
                        v[0], v[1], v[2], v[3], v[4] / 10, v[5], v[6], v[7]);
    }
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

const std::string& text_of(bool ri_75) {
  static const std::string ma = generated(false);
  static const std::string ri = generated(true);
  return ri_75 ? ri : ma;
}

// The MA file on disk, written once.
const std::string& file_on_disk() {
  static const std::string path = [] {
    const std::string p = "/tmp/rfstage_touchstone_bench_" + std::to_string(getpid()) + ".s2p";
    std::ofstream(p, std::ios::binary) << text_of(false);
    std::atexit([] { std::remove(file_on_disk().c_str()); });
    return p;
  }();
  return path;
}

unsigned all_threads() { return std::max(std::thread::hardware_concurrency(), 1u); }

touchstone::Parallelism parallelism_for(std::int64_t threads) {
  return run::reading_parallelism(threads == 0 ? all_threads() : static_cast<unsigned>(threads));
}

void threads_label(benchmark::State& state, std::int64_t threads, const char* what) {
  state.SetLabel(std::string(what) + " on " + std::to_string(threads == 0 ? all_threads() : threads) +
                 " thread(s)");
}

void TouchstoneParse(benchmark::State& state) {
  const bool ri_75 = state.range(0) == 1;
  threads_label(state, state.range(1), ri_75 ? "RI_75" : "MA");
  const std::string& text = text_of(ri_75);
  const touchstone::Parallelism parallelism = parallelism_for(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(touchstone::parse(text, "bench.s2p", &parallelism));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(TouchstoneParse)
    ->ArgsProduct({{0, 1}, {1, 2, 0}})
    ->ArgNames({"ri_75", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void TouchstoneReadFile(benchmark::State& state) {
  const std::string& path = file_on_disk();
  threads_label(state, state.range(0), "MA");
  const touchstone::Parallelism parallelism = parallelism_for(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(touchstone::read_file(path, &parallelism));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_of(false).size()));
}
BENCHMARK(TouchstoneReadFile)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double seconds_of_ours(const std::string& path) {
  static const touchstone::Parallelism parallelism = parallelism_for(0);
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(touchstone::read_file(path, &parallelism));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TouchstoneAgainstScikitRf(benchmark::State& state) {
  const std::string& path = file_on_disk();
  const std::string command =
      "/usr/bin/python3 " RFSTAGE_SOURCE_DIR "/bench/touchstone_skrf_time.py " + path + " 2>/dev/null";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += seconds_of_ours(path);
    std::FILE* pipe = popen(command.c_str(), "r");
    double seconds = 0;
    long records = 0;
    const bool read = pipe && std::fscanf(pipe, "%lf %ld", &seconds, &records) == 2;
    const int status = pipe ? pclose(pipe) : -1;
    if (!read || status != 0) {
      state.SkipWithError("scikit-rf is not available");
      return;
    }
    theirs += seconds;
  }
  const double n = static_cast<double>(state.iterations());
  const double megabytes = static_cast<double>(text_of(false).size()) / 1e6;
  state.counters["ours_MB_per_s"] = megabytes * n / ours;
  state.counters["skrf_MB_per_s"] = megabytes * n / theirs;
  state.counters["ratio"] = theirs / ours;  // goal: at least 50
}
BENCHMARK(TouchstoneAgainstScikitRf)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
