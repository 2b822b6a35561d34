/*
 * Chooses axis ranges and cuts polylines to a disc or a box, working in data coordinates
 * throughout. Both public cutters share one walker, pieces, and hand it a segment clipper together
 * with an inside test for the same region; the two must agree, since the test alone decides
 * whether a point without a drawn segment survives. The clippers return a parameter interval
 * instead of points, so that the walker can tell from exact 0 and 1 whether the line stays inside
 * at an end.
 */
#include "chart/plot_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace chart {
namespace {

// The parameter interval [t0, t1] within [0, 1] of the segment a + t (b - a)
// that lies inside a convex region, if any.
struct Interval {
  double t0 = 0;
  double t1 = 1;
};

// Solves |a + t (b - a)| = radius as a quadratic in t. From (0, 0) to (2, 0) with radius 1: qa =
// 4, qb = 0, qc = -1, root = 4, so t1 = 4 / 8 = 0.5 and the line stops at (1, 0).
std::optional<Interval> segment_in_disc(PlanePoint a, PlanePoint b, double radius) {
  const double r2 = radius * radius;
  const bool a_inside = a.x * a.x + a.y * a.y <= r2;
  const bool b_inside = b.x * b.x + b.y * b.y <= r2;
  if (a_inside && b_inside) return Interval{};
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double qa = dx * dx + dy * dy;
  const double qb = 2 * (a.x * dx + a.y * dy);
  const double qc = a.x * a.x + a.y * a.y - r2;
  const double discriminant = qb * qb - 4 * qa * qc;
  // qa is 0 for two equal points, which lie outside by now; dividing by it would give NaN. A
  // tangent (discriminant 0) draws nothing.
  if (qa == 0 || discriminant <= 0) return std::nullopt;
  const double root = std::sqrt(discriminant);
  // An end inside the disc keeps exactly 0 or 1; a rounded root there would make pieces break a
  // continuous line.
  const double t0 = a_inside ? 0.0 : std::max(0.0, (-qb - root) / (2 * qa));
  const double t1 = b_inside ? 1.0 : std::min(1.0, (-qb + root) / (2 * qa));
  if (t0 >= t1) return std::nullopt;
  return Interval{t0, t1};
}

// Liang-Barsky clipping against an axis-parallel box.
std::optional<Interval> segment_in_box(PlanePoint a, PlanePoint b, PlanePoint low, PlanePoint high) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  // One entry for each side of the box: p < 0 means the segment runs inward across that side, q <
  // 0 that a lies outside it.
  const std::array<double, 4> p{-dx, dx, -dy, dy};
  const std::array<double, 4> q{a.x - low.x, high.x - a.x, a.y - low.y, high.y - a.y};
  Interval interval;
  for (std::size_t i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      interval.t0 = std::max(interval.t0, t);
    } else {
      interval.t1 = std::min(interval.t1, t);
    }
  }
  // A segment that only touches the box draws nothing.
  if (interval.t0 >= interval.t1) return std::nullopt;
  return interval;
}

// Returns the end points themselves at 0 and 1, as the interpolation could miss b by a rounding
// error.
PlanePoint along(PlanePoint a, PlanePoint b, double t) {
  if (t == 0) return a;
  if (t == 1) return b;
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// Extends current segment by segment and closes it at a gap or where the line leaves the region.
// In the unit disc, (0, 0), (2, 0), (0, 0) gives two pieces: one out to (1, 0), one back from it.
template <typename SegmentClip, typename Inside>
std::vector<Polyline> pieces(const std::vector<std::optional<PlanePoint>>& points, SegmentClip clip,
                             Inside inside) {
  std::vector<Polyline> result;
  Polyline current;
  const auto finish = [&] {
    if (!current.empty()) result.push_back(std::move(current));
    // A moved-from vector has no guaranteed content, so it is emptied before reuse.
    current.clear();
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!points[i]) {
      finish();
      continue;
    }
    const PlanePoint a = *points[i];
    const bool has_next = i + 1 < points.size() && points[i + 1];
    const std::optional<Interval> part = has_next ? clip(a, *points[i + 1]) : std::nullopt;
    if (!part) {
      // If current is not empty, this point already ends it; otherwise it becomes a piece of one
      // point.
      if (current.empty() && inside(a)) current.push_back(a);
      finish();
      continue;
    }
    const PlanePoint b = *points[i + 1];
    if (current.empty() || part->t0 > 0) {
      finish();
      current.push_back(along(a, b, part->t0));
    }
    current.push_back(along(a, b, part->t1));
    if (part->t1 < 1) finish();
  }
  finish();
  return result;
}

}  // namespace

// Multiplies whole numbers by the step instead of adding it up, so rounding errors do not
// accumulate. The step must not be 0.
std::vector<double> Axis::ticks() const {
  std::vector<double> values;
  const long first = std::lround(lo / step);
  const long last = std::lround(hi / step);
  for (long k = first; k <= last; ++k) values.push_back(static_cast<double>(k) * step);
  return values;
}

Axis round_axis(double lo, double hi, int target_ticks) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return Axis{};
  if (hi < lo) std::swap(lo, hi);
  if (hi - lo <= 1e-9 * std::max(std::fabs(lo), std::fabs(hi))) {
    // A single value: show it in the middle of a range a tenth of its size.
    const double half = lo == 0 ? 1.0 : 0.05 * std::fabs(lo);
    lo -= half;
    hi += half;
  }
  const double raw = (hi - lo) / std::max(1, target_ticks);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double normalised = raw / power;
  // For 0 to 1000 with 5 ticks: raw = 200, power = 100, normalised = 2, hence a step of 200.
  const double multiple = normalised < 1.5 ? 1 : normalised < 3 ? 2 : normalised < 7 ? 5 : 10;
  Axis axis;
  axis.step = multiple * power;
  // A small tolerance keeps a bound that is a tick in floating point from
  // gaining a whole step.
  axis.lo = std::floor(lo / axis.step + 1e-9) * axis.step;
  axis.hi = std::ceil(hi / axis.step - 1e-9) * axis.step;
  axis.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
  return axis;
}

double smith_outer_radius(double largest_magnitude) {
  // Written as a negation so that NaN also gives 1.
  if (!(largest_magnitude > 1)) return 1;
  // A margin keeps the largest reflection off the rim, where its marker
  // would be cut in half.
  constexpr std::array<double, 6> kRadii{1.25, 1.5, 2, 2.5, 3, kLargestSmithRadius};
  for (const double radius : kRadii) {
    if (radius >= largest_magnitude * 1.03) return radius;
  }
  return kLargestSmithRadius;
}

std::vector<Polyline> pieces_inside_disc(const std::vector<std::optional<PlanePoint>>& points,
                                         double radius) {
  return pieces(
      points, [radius](PlanePoint a, PlanePoint b) { return segment_in_disc(a, b, radius); },
      [radius](PlanePoint a) { return a.x * a.x + a.y * a.y <= radius * radius; });
}

std::vector<Polyline> pieces_inside_box(const std::vector<std::optional<PlanePoint>>& points, PlanePoint low,
                                        PlanePoint high) {
  return pieces(
      points, [low, high](PlanePoint a, PlanePoint b) { return segment_in_box(a, b, low, high); },
      [low, high](PlanePoint a) { return a.x >= low.x && a.x <= high.x && a.y >= low.y && a.y <= high.y; });
}

bool segment_crosses_box(PlanePoint a, PlanePoint b, PlanePoint low, PlanePoint high) {
  return segment_in_box(a, b, low, high).has_value();
}

}  // namespace chart
