/*
 * Checks the plot geometry: choosing axis bounds and ticks, choosing a Smith chart radius, and
 * cutting polylines at a disc or a box. Tables of named cases feed the two parameterised suites,
 * while the radius and box checks are plain tests. Clipping results are compared piece by piece
 * and point by point, so the order of the pieces and of their points matters as well as their
 * shape.
 */
#include "chart/plot_geometry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using chart::PlanePoint;
using chart::Polyline;

// Input range and wanted tick count, then the expected axis. The count is a target, not a promise:
// 10 to 3000 with 5 gives a step of 500, which makes six intervals from 0 to 3000.
struct AxisCase {
  std::string name;
  double lo, hi;
  int ticks;
  double axis_lo, axis_hi, step;
  int decimals;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of the raw bytes.
void PrintTo(const AxisCase& c, std::ostream* out) { *out << c.name; }

class RoundAxis : public testing::TestWithParam<AxisCase> {};

TEST_P(RoundAxis, CoversTheRangeWithRoundTicks) {
  const AxisCase& c = GetParam();
  const chart::Axis axis = chart::round_axis(c.lo, c.hi, c.ticks);
  EXPECT_DOUBLE_EQ(axis.lo, c.axis_lo);
  EXPECT_DOUBLE_EQ(axis.hi, c.axis_hi);
  EXPECT_DOUBLE_EQ(axis.step, c.step);
  EXPECT_EQ(axis.decimals, c.decimals);
  const std::vector<double> ticks = axis.ticks();
  // Stops the test here, since front() and back() on an empty vector are undefined.
  ASSERT_FALSE(ticks.empty());
  // The tolerance scales with the step, so it suits steps of 500 and of 0.01 alike.
  EXPECT_NEAR(ticks.front(), axis.lo, 1e-9 * axis.step);
  EXPECT_NEAR(ticks.back(), axis.hi, 1e-9 * axis.step);
}

// Equal bounds must still give an axis with width: 1000 to 1000 becomes 940 to 1060, and 0 to 0
// becomes -1 to 1. The names become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ranges, RoundAxis,
                         testing::Values(AxisCase{"sweep_to_3_ghz", 10, 3000, 5, 0, 3000, 500, 0},
                                         AxisCase{"band_300_to_900", 300, 900, 5, 300, 900, 100, 0},
                                         AxisCase{"k_below_and_above_1", -0.35, 1.35, 4, -0.5, 1.5, 0.5, 1},
                                         AxisCase{"bounds_on_ticks_stay", 0.2, 1.4, 6, 0.2, 1.4, 0.2, 1},
                                         AxisCase{"one_frequency", 1000, 1000, 5, 940, 1060, 20, 0},
                                         AxisCase{"one_value_zero", 0, 0, 4, -1, 1, 0.5, 1},
                                         AxisCase{"small_capacitances", 0.012, 0.047, 4, 0.01, 0.05, 0.01,
                                                  2}),
                         [](const testing::TestParamInfo<AxisCase>& info) { return info.param.name; });

// Above 1 some room is kept outside the largest value: 1.2 fits in 1.25, but 1.22 already moves up
// to 1.5. A value of exactly 1 stays at 1, and 100 gets the largest radius although it does not
// fit.
TEST(SmithOuterRadius, RoundsUpWithRoomAndStopsAtTheLargest) {
  const std::vector<std::pair<double, double>> cases{
      {0, 1},     {0.99, 1}, {1, 1},     {1.1, 1.25}, {1.2, 1.25}, {1.22, 1.5},
      {1.3, 1.5}, {1.9, 2},  {2.3, 2.5}, {2.95, 4},   {3.5, 4},    {100, chart::kLargestSmithRadius}};
  for (const auto& [largest, radius] : cases) {
    EXPECT_DOUBLE_EQ(chart::smith_outer_radius(largest), radius) << "largest |Gamma| " << largest;
  }
}

// An empty optional in the points marks a gap in the line.
struct PiecesCase {
  std::string name;
  std::vector<std::optional<PlanePoint>> points;
  std::vector<Polyline> disc_of_radius_4;
};
void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

class PiecesInsideDisc : public testing::TestWithParam<PiecesCase> {};

TEST_P(PiecesInsideDisc, CutsLinesAtTheRim) {
  const std::vector<Polyline> pieces = chart::pieces_inside_disc(GetParam().points, 4);
  const std::vector<Polyline>& expected = GetParam().disc_of_radius_4;
  // The sizes must match before the loops index both vectors.
  ASSERT_EQ(pieces.size(), expected.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    ASSERT_EQ(pieces[i].size(), expected[i].size()) << "piece " << i;
    for (std::size_t j = 0; j < pieces[i].size(); ++j) {
      EXPECT_NEAR(pieces[i][j].x, expected[i][j].x, 1e-12) << "piece " << i << " point " << j;
      EXPECT_NEAR(pieces[i][j].y, expected[i][j].y, 1e-12) << "piece " << i << " point " << j;
    }
  }
}

const std::optional<PlanePoint> kAbsent;

// Leaving and re-entering gives two pieces even when both touch the rim at the same point, here
// (0, 4). Two outside points can still yield a chord, as from (-5, 0) to (5, 0), whereas the line
// at y = 5 misses the disc.
INSTANTIATE_TEST_SUITE_P(
    Lines, PiecesInsideDisc,
    testing::Values(
        PiecesCase{"all_inside",
                   {PlanePoint{0, 0}, PlanePoint{1, 1}, PlanePoint{-2, 1}},
                   {{{0, 0}, {1, 1}, {-2, 1}}}},
        PiecesCase{"leaves_the_disc", {PlanePoint{0, 0}, PlanePoint{10, 0}}, {{{0, 0}, {4, 0}}}},
        PiecesCase{
            "crosses_from_outside_to_outside", {PlanePoint{-5, 0}, PlanePoint{5, 0}}, {{{-4, 0}, {4, 0}}}},
        PiecesCase{"leaves_and_comes_back",
                   {PlanePoint{0, 0}, PlanePoint{0, 8}, PlanePoint{0, -1}},
                   {{{0, 0}, {0, 4}}, {{0, 4}, {0, -1}}}},
        PiecesCase{"passes_by_outside", {PlanePoint{-5, 5}, PlanePoint{5, 5}}, {}},
        PiecesCase{"absent_value_breaks_the_line",
                   {PlanePoint{0, 0}, PlanePoint{1, 0}, kAbsent, PlanePoint{2, 0}, PlanePoint{3, 0}},
                   {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}}},
        PiecesCase{"lone_value_is_a_dot", {kAbsent, PlanePoint{1, 2}, kAbsent}, {{{1, 2}}}},
        PiecesCase{"lone_value_outside_is_nothing", {PlanePoint{9, 9}}, {}}),
    [](const testing::TestParamInfo<PiecesCase>& info) { return info.param.name; });

// The line enters at x = 0 and rises from (1, 0.5) towards (1.5, 3), meeting y = 1 a fifth of the
// way along, at x = 1.1. It comes back down through x = 1.9, and its end on the edge x = 2 is
// kept.
TEST(PiecesInsideBox, CutsAtEveryEdge) {
  const std::vector<std::optional<PlanePoint>> points{PlanePoint{-1, 0.5}, PlanePoint{1, 0.5},
                                                      PlanePoint{1.5, 3}, PlanePoint{2, 0.5}};
  const std::vector<Polyline> pieces = chart::pieces_inside_box(points, {0, 0}, {2, 1});
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_EQ(pieces[0].size(), 3u);
  EXPECT_DOUBLE_EQ(pieces[0][0].x, 0);
  EXPECT_DOUBLE_EQ(pieces[0][1].x, 1);
  EXPECT_DOUBLE_EQ(pieces[0][2].x, 1.1);
  EXPECT_DOUBLE_EQ(pieces[0][2].y, 1);
  ASSERT_EQ(pieces[1].size(), 2u);
  EXPECT_DOUBLE_EQ(pieces[1][0].x, 1.9);
  EXPECT_DOUBLE_EQ(pieces[1][1].x, 2);
}

}  // namespace
