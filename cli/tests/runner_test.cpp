// The parallel runner hands every point over once, in grid order, with the
// same values whatever the number of threads, chunk size or look-ahead; it
// stops early when asked and passes a consumer's exception on. These cases
// also run under ThreadSanitizer (the tsan preset).

#include "cli/runner.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <string>

#include "cli/columns.hpp"

namespace {

using arithmetic::Real;

Real r(float v) { return Real::of(v); }

// A small grid around the worked example: 2 x 2 x 2 x 3 x 4 element values
// by 7 frequencies, with designs that oscillate, fail and fault (FREQ 0),
// and none of the slow searches that run to 2^24 nH.
cli::Grid test_grid() {
  std::vector<cli::FrequencyPoint> frequencies;
  for (const float f : {0.0f, 100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f}) {
    cli::FrequencyPoint point;
    point.freq = r(f);
    point.device = {{r(0.6f), r(-120.0f)}, {r(0.05f), r(40.0f)}, {r(4.0f), r(100.0f)}, {r(0.5f), r(-30.0f)}};
    const auto polar = [](double magnitude, double degrees) {
      return std::polar(magnitude, degrees * exact::pi / 180);
    };
    point.freq_mhz = f;
    point.device_exact = {polar(0.6, -120), polar(0.05, 40), polar(4, 100), polar(0.5, -30)};
    frequencies.push_back(point);
  }
  cli::ElementValues elements;
  elements.lmax = {r(50), r(300)};
  elements.ct = {r(0), r(0.2f)};
  elements.rl = {r(50), r(1000)};
  elements.re = {r(0), r(10), r(47)};
  elements.c1 = {r(0), r(1), r(2), r(10)};
  return cli::Grid(std::move(frequencies), std::move(elements));
}

std::string row_text(const cli::GridPoint& where, const cli::PointResult& point) {
  cli::Row row;
  cli::fill_row(where, point, row);
  std::string line;
  for (const cli::Cell& cell : row) line += cell.text + ",";
  return line;
}

// Every point as its CSV cells, in the order handed over; the workers
// render them and the consumer checks each against its point.
std::vector<std::string> run_lines(const cli::Grid& grid, cli::RunnerSettings settings) {
  std::vector<std::string> lines;
  std::uint64_t expected_index = 0;
  settings.render = [](const cli::GridPoint& where, const cli::PointResult& point, std::string& text) {
    text = row_text(where, point);
  };
  const bool completed = cli::run_grid(
      grid, settings,
      [&](const cli::GridPoint& where, const cli::PointResult& point, const std::string& rendered) {
        EXPECT_EQ(where.index, expected_index++);
        EXPECT_EQ(rendered, row_text(where, point));
        lines.push_back(rendered);
      });
  EXPECT_TRUE(completed);
  return lines;
}

struct ModelCase {
  const char* name;
  cli::ModelSettings model;
};
class RunnerModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RunnerModels, SameOrderedPointsForEveryThreadCountAndChunking) {
  const cli::Grid grid = test_grid();
  cli::RunnerSettings one_thread;
  one_thread.model = GetParam().model;
  const std::vector<std::string> reference = run_lines(grid, one_thread);
  ASSERT_EQ(reference.size(), grid.size());
  // Frequencies innermost, then c1, re, rl, ct, lmax.
  EXPECT_EQ(grid.at(1).frequency->freq.value(), 100.0f);
  EXPECT_EQ(grid.at(7).c1.value(), 1.0f);
  EXPECT_EQ(grid.at(7 * 4).re.value(), 10.0f);
  EXPECT_EQ(grid.at(7 * 4 * 3).rl.value(), 1000.0f);
  EXPECT_EQ(grid.at(7 * 4 * 3 * 2).ct.value(), 0.2f);
  EXPECT_EQ(grid.at(7 * 4 * 3 * 2 * 2).lmax.value(), 300.0f);
  const struct {
    unsigned threads;
    std::uint64_t chunk;
    unsigned ahead;
  } settings[] = {{8, 64, 4}, {8, 1, 1}, {3, 7, 2}, {16, 1000, 4}, {2, 5000, 1}};
  for (const auto& s : settings) {
    cli::RunnerSettings many;
    many.model = GetParam().model;
    many.threads = s.threads;
    many.chunk_points = s.chunk;
    many.chunks_per_thread = s.ahead;
    EXPECT_EQ(run_lines(grid, many), reference) << s.threads << " threads, chunks of " << s.chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, RunnerModels,
    ::testing::Values(ModelCase{"classic", {}},
                      ModelCase{"classic_e24", {cli::Model::classic, exact::Series::E24}},
                      ModelCase{"exact_e96", {cli::Model::exact, exact::Series::E96}}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(Runner, StopsEarlyWhenAsked) {
  const cli::Grid grid = test_grid();
  std::atomic<bool> stop{false};
  cli::RunnerSettings settings;
  settings.threads = 4;
  settings.chunk_points = 8;
  settings.stop = &stop;
  std::uint64_t handed = 0;
  const bool completed =
      cli::run_grid(grid, settings, [&](const cli::GridPoint&, const cli::PointResult&, const std::string&) {
        if (++handed == 100) stop = true;
      });
  EXPECT_FALSE(completed);
  EXPECT_LT(handed, grid.size());
}

TEST(Runner, PassesTheConsumersExceptionOn) {
  const cli::Grid grid = test_grid();
  cli::RunnerSettings settings;
  settings.threads = 4;
  settings.chunk_points = 3;
  std::uint64_t handed = 0;
  EXPECT_THROW(cli::run_grid(grid, settings,
                             [&](const cli::GridPoint&, const cli::PointResult&, const std::string&) {
                               if (++handed == 50) throw std::runtime_error("disk full");
                             }),
               std::runtime_error);
  EXPECT_EQ(handed, 50u);
}

}  // namespace
