// The built stage at one frequency: the device's S from its records, the
// exact model's stage with RE and C1, the load and C2 as built.

#include <algorithm>
#include <cmath>

#include "startup/band_loop.hpp"

namespace startup {

namespace detail {

namespace {

bool finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// The tolerance is relative to the record's frequency, not an absolute width in MHz.
bool at_record(double freq_mhz, double record_mhz) {
  return std::abs(freq_mhz - record_mhz) <= record_tolerance * record_mhz;
}

Complex between(Complex low, Complex high, double weight) { return low + weight * (high - low); }

}  // namespace

// With records at 100, 200 and 300 MHz, 200 gives index 2 and so interval 1 (200 to 300); 300
// gives index 3, held to interval 1 as well. A frequency just below 100 gives index 0 and stays in
// interval 0. Bands under two records return early because size() - 2 would wrap around.
std::size_t interval_of(Band band, double freq_mhz) {
  if (band.size() < 2) return 0;
  const auto above = std::upper_bound(band.begin(), band.end(), freq_mhz,
                                      [](double f, const DeviceSample& r) { return f < r.freq_mhz; });
  const auto index = static_cast<std::size_t>(above - band.begin());
  // upper_bound gives the first record above f: the interval starts one
  // before it, and the last record belongs to the last interval.
  return std::min(index == 0 ? 0 : index - 1, band.size() - 2);
}

exact::SParams device_in_interval(Band band, std::size_t interval, double freq_mhz) {
  const DeviceSample& low = band[interval];
  // A band of one record has no upper neighbour to read, so its S serves for any frequency.
  if (band.size() < 2 || freq_mhz == low.freq_mhz) return low.s;
  const DeviceSample& high = band[interval + 1];
  // Returned directly because low + 1 * (high - low) can differ from high by rounding.
  if (freq_mhz == high.freq_mhz) return high.s;
  // Halfway between records at 100 and 200 MHz, at 150, the weight is 0.5. It is not clamped, so a
  // frequency outside the interval would extrapolate.
  const double w = (freq_mhz - low.freq_mhz) / (high.freq_mhz - low.freq_mhz);
  return {between(low.s.s11, high.s.s11, w), between(low.s.s12, high.s.s12, w),
          between(low.s.s21, high.s.s21, w), between(low.s.s22, high.s.s22, w)};
}

double snapped_to_record(Band band, std::size_t interval, double freq_mhz) {
  // Both ends are tested, since a frequency a hair below a record falls in the interval under it.
  // The bound keeps a one-record band from reading past its end.
  for (std::size_t r = interval; r < std::min(interval + 2, band.size()); ++r)
    if (at_record(freq_mhz, band[r].freq_mhz)) return band[r].freq_mhz;
  return freq_mhz;
}

// device_mhz only selects the transistor's S; the conversion, load and C2 are all computed at
// freq_mhz. The two differ only when a caller has snapped the device frequency to a record.
std::optional<LoopPoint> point_in_interval(Band band, std::size_t interval, const Stage& stage,
                                           double freq_mhz, double device_mhz) {
  const exact::Converted<exact::SParams> overall =
      exact::overall_s(device_in_interval(band, interval, device_mhz), freq_mhz, stage.re_ohm, stage.c1_pf);
  if (overall.singular) return std::nullopt;
  LoopPoint p;
  p.gamma_load = exact::parts_load_reflection(freq_mhz, stage.l_nh, stage.ct_pf, stage.rl_ohm);
  p.gamma_in = exact::input_reflection(overall.value, p.gamma_load);
  p.gamma_source = exact::capacitor_reflection(freq_mhz, stage.c2_pf);
  p.loop = p.gamma_source * p.gamma_in;
  // Catches an infinity or NaN from any of the reflections, since each of them feeds this product.
  if (!finite(p.loop)) return std::nullopt;
  return p;
}

std::optional<Complex> loop_in_interval(Band band, std::size_t interval, const Stage& stage,
                                        double freq_mhz) {
  const std::optional<LoopPoint> p = point_in_interval(band, interval, stage, freq_mhz, freq_mhz);
  if (!p) return std::nullopt;
  return p->loop;
}

}  // namespace detail

namespace {
// The band's range, and a hair beyond its ends that takes the end record.
bool inside(Band band, double freq_mhz) {
  // The empty test comes first because front() and back() need a record.
  return !band.empty() && freq_mhz >= band.front().freq_mhz * (1.0 - record_tolerance) &&
         freq_mhz <= band.back().freq_mhz * (1.0 + record_tolerance);
}
}  // namespace

std::optional<exact::SParams> device_at(Band band, double freq_mhz) {
  if (!inside(band, freq_mhz)) return std::nullopt;
  const std::size_t interval = detail::interval_of(band, freq_mhz);
  // The interval is found from the frequency as asked, then the snap picks one of its ends. Just
  // outside the band this gives the end record's S instead of an extrapolation.
  return detail::device_in_interval(band, interval, detail::snapped_to_record(band, interval, freq_mhz));
}

std::optional<LoopPoint> loop_at(Band band, const Stage& stage, double freq_mhz) {
  if (!inside(band, freq_mhz)) return std::nullopt;
  const std::size_t interval = detail::interval_of(band, freq_mhz);
  const double device_f = detail::snapped_to_record(band, interval, freq_mhz);
  // Only the device data moves to the record; the circuit is still evaluated at the frequency
  // asked for.
  return detail::point_in_interval(band, interval, stage, freq_mhz, device_f);
}

}  // namespace startup
