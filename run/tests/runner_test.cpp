// The parallel runner hands every point over once, in grid order, with the
// same values whatever the number of threads, chunk size or look-ahead; it
// stops early when asked and passes a consumer's exception on. These cases
// also run under ThreadSanitizer (the tsan preset).

#include "run/runner.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <new>
#include <stdexcept>
#include <string>

#include "results/cell_text.hpp"
#include "results/columns.hpp"

namespace {

using arithmetic::Real;

Real r(float v) { return Real::of(v); }

// A small grid around the worked example: 2 x 2 x 2 x 3 x 4 element values
// by 7 frequencies, with designs that oscillate, fail and fault (FREQ 0),
// and none of the slow searches that run to 2^24 nH.
run::TypedValue typed(float v) { return {v, r(v), v}; }

run::Grid test_grid() {
  std::vector<design::FrequencyPoint> frequencies;
  for (const float f : {0.0f, 100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f}) {
    design::FrequencyPoint point;
    point.freq = r(f);
    point.device = {{r(0.6f), r(-120.0f)}, {r(0.05f), r(40.0f)}, {r(4.0f), r(100.0f)}, {r(0.5f), r(-30.0f)}};
    const auto polar = [](double magnitude, double degrees) {
      return std::polar(magnitude, degrees * exact::pi / 180);
    };
    point.freq_mhz = f;
    point.device_exact = {polar(0.6, -120), polar(0.05, 40), polar(4, 100), polar(0.5, -30)};
    frequencies.push_back(point);
  }
  run::ElementValues elements;
  elements[0] = {typed(50), typed(300)};
  elements[1] = {typed(0), typed(0.2f)};
  elements[2] = {typed(50), typed(1000)};
  elements[3] = {typed(0), typed(10), typed(47)};
  elements[4] = {typed(0), typed(1), typed(2), typed(10)};
  return run::Grid(std::move(frequencies), std::move(elements));
}

// Every column's cell, as CSV would write it.
std::string row_text(const design::Record& record) {
  std::string line;
  for (const results::Column& column : results::all_columns()) {
    results::append_csv_cell(line, column.read(record));
    line += ",";
  }
  return line;
}

// Every point as its CSV cells, in the order handed over; the workers
// render them and the consumer checks each against its point.
std::vector<std::string> run_lines(const run::Grid& grid, run::RunnerSettings settings) {
  std::vector<std::string> lines;
  std::uint64_t expected_index = 0;
  std::string texts;  // as the chunks hand them over
  settings.render = [](const design::Record& record, std::string& text) { text += row_text(record); };
  settings.texts = [&texts](std::string& chunk) { texts += chunk; };
  const bool completed =
      run::run_grid(grid, settings, [&](const design::Record& record, std::string_view rendered) {
        EXPECT_EQ(record.index, expected_index++);
        EXPECT_EQ(rendered, row_text(record));
        lines.push_back(std::string(rendered));
      });
  EXPECT_TRUE(completed);
  std::string joined;
  for (const std::string& line : lines) joined += line;
  EXPECT_EQ(texts, joined);
  return lines;
}

struct ModelCase {
  const char* name;
  std::string_view model;
  design::Settings settings;
};
class RunnerModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RunnerModels, SameOrderedPointsForEveryThreadCountAndChunking) {
  const run::Grid grid = test_grid();
  run::RunnerSettings one_thread;
  one_thread.model = design::find_model(GetParam().model);
  one_thread.design = GetParam().settings;
  const std::vector<std::string> reference = run_lines(grid, one_thread);
  ASSERT_EQ(reference.size(), grid.size());
  // Frequencies innermost, then c1, re, rl, ct, lmax.
  EXPECT_EQ(grid.at(1).frequency->freq.value(), 100.0f);
  using design::Element;
  EXPECT_EQ(grid.at(7)[Element::c1].single.value(), 1.0f);
  EXPECT_EQ(grid.at(7 * 4)[Element::re].single.value(), 10.0f);
  EXPECT_EQ(grid.at(7 * 4 * 3)[Element::rl].single.value(), 1000.0f);
  EXPECT_EQ(grid.at(7 * 4 * 3 * 2)[Element::ct].single.value(), 0.2f);
  EXPECT_EQ(grid.at(7 * 4 * 3 * 2 * 2)[Element::lmax].single.value(), 300.0f);
  const struct {
    unsigned threads;
    std::uint64_t chunk;
    unsigned ahead;
  } settings[] = {{8, 64, 4}, {8, 1, 1}, {3, 7, 2}, {16, 1000, 4}, {2, 5000, 1}};
  for (const auto& s : settings) {
    run::RunnerSettings many;
    many.model = one_thread.model;
    many.design = one_thread.design;
    many.threads = s.threads;
    many.chunk_points = s.chunk;
    many.chunks_per_thread = s.ahead;
    EXPECT_EQ(run_lines(grid, many), reference) << s.threads << " threads, chunks of " << s.chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RunnerModels,
                         ::testing::Values(ModelCase{"classic", "classic", {}},
                                           ModelCase{"classic_e24", "classic", {exact::Series::E24}},
                                           ModelCase{"exact_e96", "exact", {exact::Series::E96}}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Runner, StopsEarlyWhenAsked) {
  const run::Grid grid = test_grid();
  std::atomic<bool> stop{false};
  run::RunnerSettings settings;
  settings.threads = 4;
  settings.chunk_points = 8;
  settings.stop = &stop;
  std::uint64_t handed = 0;
  const bool completed = run::run_grid(grid, settings, [&](const design::Record&, std::string_view) {
    if (++handed == 100) stop = true;
  });
  EXPECT_FALSE(completed);
  EXPECT_LT(handed, grid.size());
}

TEST(Runner, PassesTheConsumersExceptionOn) {
  const run::Grid grid = test_grid();
  run::RunnerSettings settings;
  settings.threads = 4;
  settings.chunk_points = 3;
  std::uint64_t handed = 0;
  EXPECT_THROW(run::run_grid(grid, settings,
                             [&](const design::Record&, std::string_view) {
                               if (++handed == 50) throw std::runtime_error("disk full");
                             }),
               std::runtime_error);
  EXPECT_EQ(handed, 50u);
}

// A model that runs out of memory at one point, as a worker can under a
// tight ulimit: the run ends with that failure, and no record of the
// failed chunk (whose rows may not exist) reaches the consumer.
class FailingModel final : public design::Model {
 public:
  explicit FailingModel(std::uint64_t failing) : failing_(failing) {}
  std::string_view name() const override { return "failing"; }
  std::string_view description() const override { return ""; }
  std::span<const std::string_view> own_columns() const override { return {}; }
  design::Digits input_digits() const override { return design::Digits::double_precision; }
  void compute(const design::GridPoint& where, const design::Settings&,
               design::Record& record) const override {
    if (where.index == failing_) throw std::bad_alloc();
    record = design::Record{};
    record.index = where.index;
  }

 private:
  std::uint64_t failing_;
};

TEST(Runner, AFailedChunkIsNeverHandedOver) {
  const run::Grid grid = test_grid();
  for (const unsigned threads : {1u, 3u, 8u}) {
    const FailingModel model(101);
    run::RunnerSettings settings;
    settings.model = &model;
    settings.threads = threads;
    settings.chunk_points = 10;
    std::uint64_t expected_index = 0;
    EXPECT_THROW(run::run_grid(grid, settings,
                               [&](const design::Record& record, std::string_view) {
                                 EXPECT_EQ(record.index, expected_index++);
                                 EXPECT_LT(record.index, 100u) << "a record of the failed chunk";
                               }),
                 std::bad_alloc)
        << threads << " threads";
    EXPECT_LE(expected_index, 100u);
  }
}

}  // namespace
