// The band scan: samples of the loop dense enough that its angle turns by at
// most a few degrees between neighbours, the sign changes of Im loop among
// them refined to modes, and each mode's slope and Q.

#include "startup/modes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "startup/band_loop.hpp"

namespace startup {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double max_turn = max_turn_degrees * exact::pi / 180.0;
// Relative widths: a step this narrow is taken as it is (it straddles a pole
// of the loop or a singular point); a mode's bracket is refined below the
// second.
constexpr double narrowest_step = 1e-10;
constexpr double root_bracket = 1e-11;
// An end of the range with an angle this small (radians) is a mode there.
constexpr double end_angle = 1e-12;
// The rate of the angle at a sample, for the step rule, from a difference
// over this fraction of its record interval.
constexpr double probe_fraction = 1e-6;
// The slope at a mode from differences over which the angle turns by about
// this much (radians): truncation about its square, rounding about 1e-13.
constexpr double slope_turn = 1e-3;

double wrapped(double radians) { return std::remainder(radians, 2.0 * exact::pi); }

int sign_of(double x) { return x > 0.0 ? 1 : (x < 0.0 ? -1 : 0); }

// One sample of the loop, with the rate of its angle on either side, taken
// inside the record interval on that side.
struct Node {
  double f = 0;
  std::size_t interval = 0;  // the interval of the step that starts here
  bool valid = false;
  Complex loop{};
  double angle = 0;
  double rate_below = 0;
  double rate_above = 0;
};

class Scanner {
 public:
  Scanner(Band band, const Stage& stage) : band_(band), stage_(stage) {}

  // The interval's ends (for a band of one record, that record twice).
  double low_end(std::size_t i) const { return band_[i].freq_mhz; }
  double high_end(std::size_t i) const { return band_[std::min(i + 1, band_.size() - 1)].freq_mhz; }

  std::optional<Complex> loop(std::size_t interval, double f) const {
    return detail::loop_in_interval(band_, interval, stage_, f);
  }

  // The rate of the angle from `node` to a point `delta` away (negative:
  // below), inside the interval: infinite where the loop is not finite
  // there, so that the step is halved.
  double probe_rate(std::size_t interval, const Node& node, double delta) const {
    const std::optional<Complex> other = loop(interval, node.f + delta);
    if (!other || !node.valid) return infinity;
    return std::arg(*other * std::conj(node.loop)) / delta;
  }

  double probe_delta(std::size_t interval) const {
    return probe_fraction * (high_end(interval) - low_end(interval));
  }

  Node node(std::size_t interval, double f) const {
    Node n;
    n.f = f;
    n.interval = interval;
    const std::optional<Complex> value = loop(interval, f);
    n.valid = value.has_value();
    if (n.valid) {
      n.loop = *value;
      n.angle = std::arg(n.loop);
    }
    return n;
  }

  // A sample inside an interval: one rate for both sides, forward where
  // there is room.
  Node inner_node(std::size_t interval, double f) const {
    Node n = node(interval, f);
    const double delta = probe_delta(interval);
    const double rate = probe_rate(interval, n, f + delta <= high_end(interval) ? delta : -delta);
    n.rate_below = n.rate_above = rate;
    return n;
  }

  bool step_resolved(const Node& a, const Node& b) const {
    const double h = b.f - a.f;
    // Relative to the frequency, or near 0 MHz to the record interval.
    const double scale = std::max(a.f, high_end(a.interval) - low_end(a.interval));
    if (h <= narrowest_step * scale) return true;
    // A stretch where the loop is nowhere finite is not searched further; a
    // step with one bad end is narrowed down to it.
    if (!a.valid && !b.valid) return true;
    if (!a.valid || !b.valid) return false;
    if (!(h <= max_step_fraction * scale)) return false;
    const double turn = wrapped(b.angle - a.angle);
    const double ra = a.rate_above, rb = b.rate_below;
    // The turn seen three ways: sampled, from the rate at either end, and
    // their agreement (a turn the samples wrap away shows in the rates).
    return std::abs(turn) <= max_turn && std::abs(ra) * h <= max_turn && std::abs(rb) * h <= max_turn &&
           std::abs(turn - 0.5 * h * (ra + rb)) <= 0.5 * max_turn;
  }

  // Halves the step [a, b] of one interval until every piece is resolved,
  // appending the samples after a (b last) to `nodes`.
  void subdivide(const Node& a, const Node& b, std::vector<Node>& nodes) const {
    std::vector<Node> pending{b};
    Node current = a;
    while (!pending.empty()) {
      const Node& next = pending.back();
      if (step_resolved(current, next)) {
        current = next;
        nodes.push_back(next);
        pending.pop_back();
      } else {
        pending.push_back(inner_node(a.interval, 0.5 * (current.f + next.f)));
      }
    }
  }

  // The samples of [lo, hi] (inside the band, lo < hi): the two ends, every
  // record between them, and the points the step rule adds.
  std::vector<Node> sample(double lo, double hi) const {
    std::vector<Node> nodes;
    // About one sample per step of the largest width, and the records.
    const double steps = std::log(hi / lo) / max_step_fraction;
    nodes.reserve(static_cast<std::size_t>(std::min(steps, 1e6)) + band_.size() / 4 + 16);
    std::size_t interval = detail::interval_of(band_, lo);
    Node start = node(interval, lo);
    while (true) {
      const double end = std::min(hi, high_end(interval));
      start.interval = interval;
      start.rate_above = probe_rate(interval, start, probe_delta(interval));
      if (nodes.empty()) {
        start.rate_below = start.rate_above;
        nodes.push_back(start);
      } else {
        // The record between two intervals: the steps above it belong to
        // the interval above.
        nodes.back().interval = interval;
        nodes.back().rate_above = start.rate_above;
      }
      Node stop = node(interval, end);
      stop.rate_below = probe_rate(interval, stop, -probe_delta(interval));
      stop.rate_above = stop.rate_below;
      subdivide(start, stop, nodes);
      if (end >= hi || interval + 2 >= band_.size()) break;
      start = nodes.back();
      ++interval;
    }
    return nodes;
  }

  // g = sin(angle): its sign is that of Im loop, and it is smooth and bounded
  // through a mode.
  std::optional<double> sine_of_angle(std::size_t interval, double f) const {
    const std::optional<Complex> value = loop(interval, f);
    if (!value) return std::nullopt;
    return value->imag() / std::abs(*value);
  }

  // The root of Im loop between two samples of opposite sign (Illinois).
  double refine_root(const Node& a, const Node& b) const {
    double lo = a.f, hi = b.f;
    double g_lo = a.loop.imag() / std::abs(a.loop), g_hi = b.loop.imag() / std::abs(b.loop);
    int side = 0;
    for (int iteration = 0; iteration < 200 && hi - lo > root_bracket * hi; ++iteration) {
      double x = hi - g_hi * (hi - lo) / (g_hi - g_lo);
      if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
      const std::optional<double> g = sine_of_angle(a.interval, x);
      if (!g) {
        x = 0.5 * (lo + hi);  // a bad point inside: fall back to halving around it
        const std::optional<double> g_mid = sine_of_angle(a.interval, x);
        if (!g_mid) break;
        if (sign_of(*g_mid) == sign_of(g_lo)) {
          lo = x;
          g_lo = *g_mid;
        } else {
          hi = x;
          g_hi = *g_mid;
        }
        side = 0;
        continue;
      }
      if (*g == 0.0) return x;
      if (sign_of(*g) == sign_of(g_lo)) {
        lo = x;
        g_lo = *g;
        if (side == -1) g_hi *= 0.5;
        side = -1;
      } else {
        hi = x;
        g_hi = *g;
        if (side == 1) g_lo *= 0.5;
        side = 1;
      }
    }
    // The secant point of the final bracket.
    const double x = hi - g_hi * (hi - lo) / (g_hi - g_lo);
    return x >= lo && x <= hi ? x : 0.5 * (lo + hi);
  }

  // d arg loop / df at f inside the interval, in radians per MHz: central
  // differences where they fit, else one-sided ones of second order into the
  // interval. The width starts where the angle turns by about slope_turn and
  // is halved until two widths agree to 1e-7 (near a turning point of the
  // angle, where two modes lie close, the first width may reach past it);
  // the last two are extrapolated (Richardson).
  double slope(std::size_t interval, double f) const {
    const double lo = low_end(interval), hi = high_end(interval);
    const std::optional<Complex> base = loop(interval, f);
    if (!base) return nan;
    const double room_above = hi - f, room_below = f - lo;
    const double direction = room_above >= room_below ? 1.0 : -1.0;
    const auto turn_to = [&](double delta) {
      const std::optional<Complex> other = loop(interval, f + delta);
      return other ? std::arg(*other * std::conj(*base)) : nan;
    };
    const double probe = probe_delta(interval) * direction;
    const double estimate = std::abs(turn_to(probe) / probe);
    double delta = estimate > 0.0 ? slope_turn / estimate : 1e-3 * (hi - lo);
    delta = std::min(delta, 1e-3 * (hi - lo));
    const bool central = delta <= room_above && delta <= room_below;
    if (!central) delta = std::min(delta, 0.5 * std::max(room_above, room_below));
    const auto difference = [&](double width) {
      if (central) return (turn_to(width) - turn_to(-width)) / (2.0 * width);
      const double d = width * direction;
      return (4.0 * turn_to(d) - turn_to(2.0 * d)) / (2.0 * d);
    };
    double wide = difference(delta), narrow = wide;
    for (int halving = 0; halving < 40; ++halving) {
      narrow = difference(0.5 * delta);
      // Converged, or so narrow that rounding would take over.
      if (!(std::abs(narrow - wide) > 1e-7 * std::abs(narrow)) || std::abs(narrow) * delta < 1e-9) break;
      delta *= 0.5;
      wide = narrow;
    }
    return (4.0 * narrow - wide) / 3.0;
  }

  Mode mode_at(double f, std::size_t interval) const {
    Mode m;
    m.f_mhz = f;
    // On a record, the slope of the interval above it (below, at the last).
    double slope_f = f;
    std::size_t slope_interval = interval;
    for (std::size_t r = interval; r <= std::min(interval + 1, band_.size() - 1); ++r) {
      const double record = band_[r].freq_mhz;
      if (std::abs(f - record) <= record_tolerance * record) {
        slope_f = record;
        slope_interval = std::min(r, band_.size() - 2);
      }
    }
    const std::optional<Complex> value = loop(interval, f);
    m.loop_mag = value ? std::abs(*value) : nan;
    const double rate = slope(slope_interval, slope_f);
    m.phase_slope_deg_per_mhz = rate * 180.0 / exact::pi;
    m.loaded_q = 0.5 * f * std::abs(rate);
    m.starts = m.loop_mag >= 1.0;
    return m;
  }

  // The rate of the angle at a point of a step, for the search of a turning
  // point: forward inside the interval where there is room.
  Node probe_node(std::size_t interval, double f) const { return inner_node(interval, f); }

 private:
  Band band_;
  const Stage& stage_;
};

bool right_half_plane(const Node& n) { return n.valid && n.loop.real() > 0.0; }

// Two sign changes closer than this (relative) are one touch of 0 split by
// rounding: at a record where the slopes on either side have opposite signs
// the angle only touches 0 (a V at the kink), and so it does anywhere the
// angle turns back on 0 itself.
constexpr double touch_width = 1e-9;

void drop_touches(std::vector<Mode>& modes) {
  std::vector<Mode> kept;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (i + 1 < modes.size() && modes[i + 1].f_mhz - modes[i].f_mhz <= touch_width * modes[i + 1].f_mhz) {
      ++i;
      continue;
    }
    kept.push_back(modes[i]);
  }
  modes = std::move(kept);
}

// Finds the modes among the samples, adding the turning points it examines
// to `samples`.
class ModeFinder {
 public:
  ModeFinder(const Scanner& scanner, std::vector<Node> nodes) : scanner_(scanner), nodes_(std::move(nodes)) {}

  void run(BandScan& out) {
    const std::size_t n = nodes_.size();
    out.samples.reserve(n + 8);
    for (std::size_t k = 0; k < n; ++k) {
      const Node& a = nodes_[k];
      out.samples.push_back({a.f, a.valid ? a.loop : Complex(nan, nan)});
      if (k + 1 == n) break;
      const Node& b = nodes_[k + 1];
      if (k == 0) end_mode(a, b, out);
      if (!right_half_plane(a) || !right_half_plane(b)) continue;
      const int sa = sign_of(a.loop.imag()), sb = sign_of(b.loop.imag());
      if (sa * sb < 0) {
        add(scanner_.refine_root(a, b), a.interval, out);
      } else if (sb == 0 && sa != 0) {
        // A sample exactly on Im loop = 0: a mode where the signs around it differ.
        if (k + 2 < n && right_half_plane(nodes_[k + 2]) && sign_of(nodes_[k + 2].loop.imag()) == -sa)
          add(b.f, b.interval, out);
      } else if (sa == sb && sa != 0) {
        turning_point(a, b, sa, out);
      }
    }
    if (n >= 2) end_mode(nodes_[n - 1], nodes_[n - 2], out);
    std::sort(out.modes.begin(), out.modes.end(),
              [](const Mode& x, const Mode& y) { return x.f_mhz < y.f_mhz; });
    drop_touches(out.modes);
  }

 private:
  void add(double f, std::size_t interval, BandScan& out) const {
    out.modes.push_back(scanner_.mode_at(f, interval));
  }

  // An end of the range on angle 0 (to rounding), the angle moving away from
  // 0 into the range: a crossing on the end itself.
  void end_mode(const Node& end, const Node& inner, BandScan& out) const {
    if (!right_half_plane(end) || !right_half_plane(inner) || !(std::abs(end.angle) <= end_angle)) return;
    const int se = sign_of(end.loop.imag()), si = sign_of(inner.loop.imag());
    if (si != 0 && (se == 0 || se == si)) add(end.f, std::min(end.interval, inner.interval), out);
  }

  // The angle near 0 heads towards 0 at a and away at b: it turns back
  // inside. If it crosses 0 before turning, there are two modes.
  void turning_point(const Node& a, const Node& b, int side, BandScan& out) const {
    if (!(side * a.rate_above < 0.0 && side * b.rate_below > 0.0)) return;
    if (!(std::min(std::abs(a.angle), std::abs(b.angle)) <= max_turn)) return;
    Node lo = a, hi = b;
    for (int iteration = 0; iteration < 100 && hi.f - lo.f > narrowest_step * hi.f; ++iteration) {
      const Node m = scanner_.probe_node(a.interval, 0.5 * (lo.f + hi.f));
      if (!right_half_plane(m)) return;
      if (sign_of(m.loop.imag()) == -side) {
        add(scanner_.refine_root(a, m), a.interval, out);
        add(scanner_.refine_root(m, b), a.interval, out);
        out.samples.push_back({m.f, m.loop});
        return;
      }
      if (side * m.rate_above < 0.0)
        lo = m;
      else
        hi = m;
    }
  }

  const Scanner& scanner_;
  std::vector<Node> nodes_;
};

void mark_intended(std::vector<Mode>& modes, std::optional<double> f0_mhz) {
  if (!f0_mhz || modes.empty()) return;
  auto nearest = modes.begin();
  for (auto m = modes.begin(); m != modes.end(); ++m)
    if (std::abs(m->f_mhz - *f0_mhz) < std::abs(nearest->f_mhz - *f0_mhz)) nearest = m;
  nearest->intended = true;
}

}  // namespace

BandScan scan_range(Band band, const Stage& stage, double lo_mhz, double hi_mhz,
                    std::optional<double> f0_mhz) {
  BandScan out;
  if (band.empty()) return out;
  const double lo = std::max(lo_mhz, band.front().freq_mhz), hi = std::min(hi_mhz, band.back().freq_mhz);
  if (!(lo <= hi)) return out;
  const Scanner scanner(band, stage);
  if (lo == hi || band.size() < 2) {
    const Node only = scanner.node(detail::interval_of(band, lo), lo);
    out.samples.push_back({lo, only.valid ? only.loop : Complex(nan, nan)});
    return out;
  }
  ModeFinder finder(scanner, scanner.sample(lo, hi));
  finder.run(out);
  std::sort(out.samples.begin(), out.samples.end(),
            [](const LoopSample& x, const LoopSample& y) { return x.freq_mhz < y.freq_mhz; });
  mark_intended(out.modes, f0_mhz);
  return out;
}

BandScan scan_band(Band band, const Stage& stage, std::optional<double> f0_mhz) {
  if (band.empty()) return {};
  return scan_range(band, stage, band.front().freq_mhz, band.back().freq_mhz, f0_mhz);
}

std::vector<double> spurious_mhz(const std::vector<Mode>& modes) {
  std::vector<double> f;
  for (const Mode& m : modes)
    if (m.starts && !m.intended) f.push_back(m.f_mhz);
  return f;
}

}  // namespace startup
