// Design points per second written to a file, in the exact model, on the
// example device (200 frequencies x 51 RE (0:20:0.4) x 101 C1 (0:10:0.1),
// LMAX 500 nH, RL 1000 ohm: 1 030 200 points):
//   Writers/FORMAT/threads:N    CSV, JSON or the table written to a file in
//                               the system's temporary directory
//   Writers/model/1             the points computed alone, on one thread
//   Writers/compute/threads:N   the points computed and rendered as CSV to
//                               nothing: the yardstick of what the writing adds
//   Writers/null_FORMAT/N       rendered and handed to an output on /dev/null
//   Rows/FORMAT                 the first 20 000 points' records, kept, each
//                               rendered again on one thread: ns_per_point,
//                               and digits_ns, the shortest decimals of the
//                               same rows' numbers alone (their floor)
// The counter `efficiency` is the rate over N times the one-thread rate of
// the same format (goal at least 0.85 at 8 threads); `points_per_s` the rate.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "design/number_text.hpp"
#include "results/writers.hpp"
#include "run/frequencies.hpp"
#include "run/runner.hpp"

namespace {

std::vector<run::TypedValue> typed_range(double first, double step, int count) {
  std::vector<run::TypedValue> values;
  for (int i = 0; i < count; ++i) {
    const double v = first + step * i;
    values.push_back({v, arithmetic::Real::rounded(static_cast<float>(v)), v});
  }
  return values;
}

const run::Grid& example_grid() {
  static const run::Grid grid = [] {
    const touchstone::Device device = touchstone::read_file(RFSTAGE_SOURCE_DIR "/examples/bjt-hybrid-pi.s2p");
    run::ElementValues elements;
    elements[0] = typed_range(500, 0, 1);
    elements[1] = typed_range(0, 0, 1);
    elements[2] = typed_range(1000, 0, 1);
    elements[3] = typed_range(0, 0.4, 51);
    elements[4] = typed_range(0, 0.1, 101);
    return run::Grid(run::frequency_points(device, std::nullopt), std::move(elements));
  }();
  return grid;
}

std::map<std::string, double>& one_thread_rates() {
  static std::map<std::string, double> rates;
  return rates;
}

// One run of the grid into `path` ("" renders and drops every text).
void run_once(const std::string& format, unsigned threads, const std::string& path) {
  const run::Grid& grid = example_grid();
  results::RunDescription run;
  run.device = "examples/bjt-hybrid-pi.s2p";
  run.version = "bench";
  run.grid = &grid;
  const auto columns = results::run_columns(*run.model, run.settings);
  results::OutputFile output(path.empty() ? std::string("/dev/null") : path);
  std::unique_ptr<results::PointWriter> writer;
  if (format == "json")
    writer = results::make_json_writer(output, run, columns);
  else if (format == "table")
    writer =
        results::make_table_writer(output, run, results::person_columns(*run.model, run.settings), false);
  else
    writer = results::make_csv_writer(output, columns);
  run::RunnerSettings settings;
  settings.threads = threads;
  if (const char* chunk = std::getenv("RFSTAGE_BENCH_CHUNK")) settings.chunk_points = std::stoul(chunk);
  if (const char* ahead = std::getenv("RFSTAGE_BENCH_AHEAD")) settings.chunks_per_thread = std::stoul(ahead);
  if (format != "model")
    settings.render = [&writer](const design::Record& record, std::string& text) {
      writer->render(record, text);
    };
  const bool written = !path.empty();
  if (written) settings.texts = [&writer](std::string& texts) { writer->rendered(texts); };
  run::run_grid(grid, settings, [&](const design::Record& record, std::string_view) {
    if (written) writer->point(record);
  });
  if (written) writer->finish();
}

void Writers(benchmark::State& state, const std::string& format) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  const bool null = format.rfind("null_", 0) == 0;
  const std::string path =
      format == "compute" || format == "model" ? ""
      : null                                   ? "/dev/null"
             : (std::filesystem::temp_directory_path() / ("rfstage-bench." + format)).string();
  std::uint64_t points = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run_once(format == "compute" ? "csv" : null ? format.substr(5) : format, threads, path);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    points += example_grid().size();
    // Each run writes a new file: freeing the blocks of the last one is
    // not part of writing this one.
    if (!path.empty() && !null) std::filesystem::remove(path);
  }
  const double rate = static_cast<double>(points) / seconds;
  if (threads == 1) one_thread_rates()[format] = rate;
  state.counters["points_per_s"] = rate;
  if (const auto one = one_thread_rates().find(format); one != one_thread_rates().end())
    state.counters["efficiency"] = rate / (one->second * threads);
}

void thread_counts(benchmark::internal::Benchmark* b) {
  const int all = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  for (const int n : {1, 2, 4, 8}) b->Arg(n);
  if (all != 1 && all != 2 && all != 4 && all != 8) b->Arg(all);
}

// The records of the grid's first points, computed once.
const std::vector<design::Record>& kept_records() {
  static const std::vector<design::Record> records = [] {
    std::vector<design::Record> kept;
    run::RunnerSettings settings;
    settings.threads = 1;
    run::run_grid(example_grid(), settings, [&kept](const design::Record& record, std::string_view) {
      if (kept.size() < 20'000) kept.push_back(record);
    });
    return kept;
  }();
  return records;
}

void Rows(benchmark::State& state, const std::string& format) {
  const auto& records = kept_records();
  results::RunDescription run;
  run.device = "examples/bjt-hybrid-pi.s2p";
  run.version = "bench";
  run.grid = &example_grid();
  const auto columns = results::run_columns(*run.model, run.settings);
  results::OutputFile output("/dev/null");
  const auto writer = format == "json" ? results::make_json_writer(output, run, columns)
                                       : results::make_csv_writer(output, columns);
  std::vector<design::Number> numbers;
  for (const auto& record : records)
    for (const results::Column* column : columns)
      if (const results::Cell cell = column->read(record); cell.holds == results::Cell::Holds::number)
        numbers.push_back(cell.number);
  std::string text;
  for (auto _ : state) {
    for (const auto& record : records) {
      if (text.size() > 200'000) text.clear();
      writer->render(record, text);
    }
    benchmark::DoNotOptimize(text.data());
  }
  const double points = static_cast<double>(state.iterations() * records.size());
  state.counters["ns_per_point"] =
      benchmark::Counter(points * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const auto start = std::chrono::steady_clock::now();
  char digits[design::longest_number];
  std::size_t length = 0;
  for (int repeat = 0; repeat < 5; ++repeat)
    for (const design::Number value : numbers) length += design::write_number(digits, value) - digits;
  benchmark::DoNotOptimize(length);
  state.counters["digits_ns"] =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / 5 /
      static_cast<double>(records.size());
  output.commit();
}

BENCHMARK_CAPTURE(Rows, csv, std::string("csv"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rows, json, std::string("json"))->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Writers, model, std::string("model"))
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Writers, compute, std::string("compute"))
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Writers, null_csv, std::string("null_csv"))
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Writers, null_json, std::string("null_json"))
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Writers, csv, std::string("csv"))
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Writers, json, std::string("json"))
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(Writers, table, std::string("table"))
    ->Apply(thread_counts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
