#pragma once
// The geometry behind the chart: axis ranges with round ticks, the radius of
// the Smith chart, and lines cut to the part of the plane that is drawn.

#include <optional>
#include <vector>

namespace chart {

struct PlanePoint {
  double x = 0;
  double y = 0;
};

// An axis from lo to hi with a tick every step, lo and hi on ticks.
struct Axis {
  double lo = 0;
  double hi = 1;
  double step = 1;
  int decimals = 0;  // enough to tell neighbouring ticks apart
  std::vector<double> ticks() const;
};

// About target_ticks intervals of 1, 2 or 5 times a power of ten that cover
// [lo, hi]; a range of a single value is widened around it.
Axis round_axis(double lo, double hi, int target_ticks = 5);

// The largest |Gamma| the Smith chart shows at its rim for reflections up to
// largest_magnitude: 1 for passive data, else a round value a little above
// the largest, and at most kLargestSmithRadius, beyond which the unit circle
// would become too small to read.
inline constexpr double kLargestSmithRadius = 4;
double smith_outer_radius(double largest_magnitude);

// The pieces of the polyline through points that lie inside a region. An
// absent point breaks the line; a point with no drawn segment on either side
// comes out as a piece of one point (to be drawn as a dot).
using Polyline = std::vector<PlanePoint>;
std::vector<Polyline> pieces_inside_disc(const std::vector<std::optional<PlanePoint>>& points, double radius);
std::vector<Polyline> pieces_inside_box(const std::vector<std::optional<PlanePoint>>& points, PlanePoint low,
                                        PlanePoint high);

// Whether the segment from a to b passes through the box (more than
// touching it).
bool segment_crosses_box(PlanePoint a, PlanePoint b, PlanePoint low, PlanePoint high);

}  // namespace chart
