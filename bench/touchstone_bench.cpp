// Reading Touchstone files of 110 MB (one two-port record of 9 numbers a
// line, as instruments write them, at 50 ohms) in MA, RI and DB:
//   TouchstoneRead/FORMAT/threads:N    read_file() in this process, on N
//                                      threads as rfstage design lends them
//                                      (0: every hardware thread)
//   TouchstoneDesign/FORMAT/threads:N  the whole process, start to exit:
//                                      rfstage design FILE --lmax 500 --rl 1000
//                                      --re 10 --c1 2 --freq 100 -o /dev/null -j N
//                                      (peak_MB: its peak resident set)
// Counters: MB_per_s; x_skrf and x_numpy, how many times faster than
// scikit-rf reading the file into a network and numpy.loadtxt reading its
// numbers, each timed once a file in the same run (absent without them).
// Goal: TouchstoneDesign at 8 threads at least 1000 MB/s and 50 x_skrf in
// every format, with peak_MB near the records' own size (88 bytes a record).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "run/reading_tasks.hpp"
#include "touchstone/touchstone.hpp"

namespace {

constexpr std::size_t file_bytes = 110'000'000;
const char* const format_names[] = {"MA", "RI", "DB"};

// The file of a format, written once into /tmp and removed at exit.
const std::string& file_of(int format) {
  static std::map<int, std::string> paths;
  auto& path = paths[format];
  if (!path.empty()) return path;
  path = "/tmp/rfstage_touchstone_bench_" + std::to_string(getpid()) + "_" + format_names[format] + ".s2p";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  std::fprintf(file, "! generated benchmark device\n# MHZ S %s R 50\n", format_names[format]);
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> magnitude(0.01, 5.0);
  std::uniform_real_distribution<double> angle(-180.0, 180.0);
  std::uniform_real_distribution<double> db(-40.0, 14.0);
  std::size_t written = 0;
  for (long i = 1; written < file_bytes; ++i) {
    double v[8];
    for (int k = 0; k < 8; k += 2) {
      v[k] = format == 2 ? db(random) : magnitude(random);
      v[k + 1] = angle(random);
    }
    int n;
    if (format == 0) {
      n = std::fprintf(file, "%.10g %.9f %.7f %.9f %.7f %.9f %.7f %.9f %.7f\n", i * 0.0125, v[0], v[1], v[2],
                       v[3], v[4] / 10, v[5], v[6], v[7]);
    } else if (format == 1) {
      n = std::fprintf(file, "%.10g %.9e %.9e %.9e %.9e %.9e %.9e %.9e %.9e\n", i * 0.0125, v[0], v[1] / 100,
                       v[2], v[3] / 100, v[4] / 10, v[5] / 1000, v[6], v[7] / 100);
    } else {
      n = std::fprintf(file, "%.10g %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", i * 0.0125, v[0], v[1], v[2],
                       v[3], v[4], v[5], v[6], v[7]);
    }
    written += static_cast<std::size_t>(n);
  }
  std::fclose(file);
  static const bool cleanup = [] {
    std::atexit([] {
      for (const auto& [format, p] : paths) std::remove(p.c_str());
    });
    return true;
  }();
  (void)cleanup;
  return path;
}

double megabytes_of(int format) {
  std::FILE* file = std::fopen(file_of(format).c_str(), "rb");
  std::fseek(file, 0, SEEK_END);
  const double bytes = static_cast<double>(std::ftell(file));
  std::fclose(file);
  return bytes / 1e6;
}

// Seconds scikit-rf (or numpy.loadtxt) takes for a format's file; 0 when
// it cannot be run.
double yardstick_seconds(int format, bool numpy) {
  static std::map<std::pair<int, bool>, double> seconds;
  const auto key = std::make_pair(format, numpy);
  if (const auto found = seconds.find(key); found != seconds.end()) return found->second;
  const std::string command = "/usr/bin/python3 " RFSTAGE_SOURCE_DIR "/bench/touchstone_skrf_time.py " +
                              std::string(numpy ? "--numpy " : "") + file_of(format) + " 2>/dev/null";
  double taken = 0;
  long records = 0;
  std::FILE* pipe = popen(command.c_str(), "r");
  const bool read = pipe && std::fscanf(pipe, "%lf %ld", &taken, &records) == 2;
  const int status = pipe ? pclose(pipe) : -1;
  return seconds[key] = read && status == 0 ? taken : 0;
}

unsigned threads_of(std::int64_t threads) {
  return threads == 0 ? std::max(std::thread::hardware_concurrency(), 1u) : static_cast<unsigned>(threads);
}

void report(benchmark::State& state, int format, double seconds) {
  const double n = static_cast<double>(state.iterations());
  const double megabytes = megabytes_of(format);
  state.counters["MB_per_s"] = megabytes * n / seconds;
  for (const bool numpy : {false, true}) {
    if (const double theirs = yardstick_seconds(format, numpy); theirs > 0)
      state.counters[numpy ? "x_numpy" : "x_skrf"] = theirs * n / seconds;
  }
  state.SetLabel(std::string(format_names[format]) + " on " + std::to_string(threads_of(state.range(1))) +
                 " thread(s)");
}

void TouchstoneRead(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const std::string& path = file_of(format);
  const touchstone::Parallelism parallelism = run::reading_parallelism(threads_of(state.range(1)));
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(touchstone::read_file(path, &parallelism));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  report(state, format, seconds);
}

// Runs rfstage design on a format's file; the seconds from start to exit
// and the peak resident set in kilobytes (0 when unknown). The peak comes
// from /usr/bin/time: a child's own count starts at what its parent had
// when it was spawned, and this process holds files' worth of records.
std::pair<double, long> design_process(int format, unsigned threads) {
  static const bool timed = access("/usr/bin/time", X_OK) == 0;
  const std::string peak_file = "/tmp/rfstage_touchstone_bench_" + std::to_string(getpid()) + ".peak";
  std::vector<std::string> args = {RFSTAGE_BINARY, "design", file_of(format),
                                   "--lmax",       "500",    "--rl",
                                   "1000",         "--re",   "10",
                                   "--c1",         "2",      "--freq",
                                   "100",          "-o",     "/dev/null",
                                   "-q",           "-j",     std::to_string(threads)};
  if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peak_file});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + argv[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("rfstage design did not end normally");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long peak_kb = 0;
  if (std::FILE* peak = timed ? std::fopen(peak_file.c_str(), "r") : nullptr) {
    if (std::fscanf(peak, "%ld", &peak_kb) != 1) peak_kb = 0;
    std::fclose(peak);
    std::remove(peak_file.c_str());
  }
  return {seconds, peak_kb};
}

void TouchstoneDesign(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  double seconds = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    const auto [taken, peak] = design_process(format, threads_of(state.range(1)));
    seconds += taken;
    peak_kb = std::max(peak_kb, peak);
  }
  report(state, format, seconds);
  if (peak_kb > 0) state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

void formats_and_threads(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgsProduct({{0, 1, 2}, {1, 2, 8, 0}})
      ->ArgNames({"format", "threads"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
}
BENCHMARK(TouchstoneRead)->Apply(formats_and_threads);
BENCHMARK(TouchstoneDesign)->Apply(formats_and_threads);

}  // namespace
