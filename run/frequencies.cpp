/*
 * Turns the records of a parsed device file into the frequency points a Grid takes.
 * frequency_points chooses a record, or interpolates between two, for each frequency wanted.
 * point_of then builds the point twice from that record: as singles, where a value too large for
 * one ends in a DeviceError, and through set_exact_device as doubles with the figures derived from
 * them. Interpolated points get their frequency fields replaced afterwards, because the wanted
 * value carries its own single and its own exact number.
 */
#include "run/frequencies.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arithmetic/real.hpp"
#include "design/number_text.hpp"
#include "run/errors.hpp"
#include "run/reading_tasks.hpp"

namespace run {

namespace {

using design::shortest;

std::string display_name(const touchstone::Device& device) {
  return device.name == "-" ? std::string("<stdin>") : device.name;
}

design::Real single_for(const touchstone::Device& device, const touchstone::NetworkRecord& record,
                        double value, const char* what) {
  const std::optional<design::Real> single = arithmetic::nearest_real_of(value);
  if (!single)
    throw DeviceError(display_name(device) + ":" + std::to_string(record.line) + ": " + what + " " +
                      shortest(value) + " is beyond the single-precision range (3.4028235E38)");
  return *single;
}

// The two labels serve only the error message, which names the value that does not fit a single.
network::TypedParameter typed(const touchstone::Device& device, const touchstone::NetworkRecord& record,
                              const touchstone::Polar& value, const char* magnitude, const char* degrees) {
  return {single_for(device, record, value.magnitude, magnitude),
          single_for(device, record, value.degrees, degrees)};
}

// The record's doubles as the exact model takes them, their polar form
// (worked out once a frequency, not once a point), and the sizes of the
// first-order conversion's error, from the same doubles.
void set_exact_device(design::FrequencyPoint& point, const touchstone::NetworkRecord& record) {
  point.freq_mhz = record.frequency_mhz;
  point.device_exact = {touchstone::to_complex(record.s11), touchstone::to_complex(record.s12),
                        touchstone::to_complex(record.s21), touchstone::to_complex(record.s22)};
  // A value for which finite_polar gives nothing gets a default PolarNumber, so it does not end
  // the run here.
  const auto polar = [](exact::Complex z) { return design::finite_polar(z).value_or(design::PolarNumber{}); };
  point.device_exact_s11 = polar(point.device_exact.s11);
  point.device_exact_s22 = polar(point.device_exact.s22);
  // Both error sizes are computed from device_exact, so it must be filled first.
  point.cb_epsilon = exact::cb_epsilon(point.device_exact);
  point.cb_delta = exact::cb_delta(point.device_exact);
}

design::FrequencyPoint point_of(const touchstone::Device& device, const touchstone::NetworkRecord& record,
                                bool interpolated) {
  design::FrequencyPoint point;
  point.freq = single_for(device, record, record.frequency_mhz, "the frequency in MHz");
  point.device.s11 = typed(device, record, record.s11, "S11 magnitude", "S11 angle");
  point.device.s12 = typed(device, record, record.s12, "S12 magnitude", "S12 angle");
  point.device.s21 = typed(device, record, record.s21, "S21 magnitude", "S21 angle");
  point.device.s22 = typed(device, record, record.s22, "S22 magnitude", "S22 angle");
  point.interpolated = interpolated;
  set_exact_device(point, record);
  return point;
}

// The tolerance scales with the record: at 100 MHz it is 1e-7 MHz, or 0.1 Hz. A record at 0 MHz
// matches only 0.
bool matches(double record_mhz, double wanted_mhz) {
  return std::fabs(record_mhz - wanted_mhz) <= 1e-9 * std::fabs(record_mhz);
}

}  // namespace

touchstone::Device read_device(const std::string& path, unsigned threads) {
  try {
    const touchstone::Parallelism parallelism = reading_parallelism(threads);
    return touchstone::read_file(path, &parallelism);
  } catch (const touchstone::ReadError& error) {
    // Rethrown as a DeviceError, the type the front end maps to an exit status; the reader's
    // message is kept.
    throw DeviceError(error.what());
  }
}

std::vector<design::FrequencyPoint> frequency_points(const touchstone::Device& device,
                                                     const std::optional<std::vector<TypedValue>>& freqs) {
  const std::vector<touchstone::NetworkRecord>& records = device.network;
  std::vector<design::FrequencyPoint> points;
  // No list at all means the whole file; an empty list gives no points, which Grid refuses.
  if (!freqs) {
    points.reserve(records.size());
    for (const touchstone::NetworkRecord& record : records) points.push_back(point_of(device, record, false));
    return points;
  }
  points.reserve(freqs->size());
  for (const TypedValue& wanted : *freqs) {
    const double f = wanted.nearest_double;
    // The nearest records below and above decide an exact match.
    const auto above =
        std::lower_bound(records.begin(), records.end(), f,
                         [](const touchstone::NetworkRecord& r, double x) { return r.frequency_mhz < x; });
    if (above != records.end() && matches(above->frequency_mhz, f)) {
      points.push_back(point_of(device, *above, false));
      continue;
    }
    // A value just above a record has the next one as its lower bound. With a record at 100,
    // 100.00000005 is found here, 5e-8 away against the 1e-7 allowed.
    if (above != records.begin() && matches((above - 1)->frequency_mhz, f)) {
      points.push_back(point_of(device, *(above - 1), false));
      continue;
    }
    // Tested after both matches, so a value a hair outside the range still takes the first or last
    // record. Past this line there is a record on either side to interpolate between.
    if (above == records.begin() || above == records.end())
      throw UsageError("--freq: " + shortest(f) + " MHz is outside the frequencies of " +
                           display_name(device) + " (" + shortest(records.front().frequency_mhz) + " to " +
                           shortest(records.back().frequency_mhz) + " MHz)",
                       "leave out --freq to take every frequency of the file");
    touchstone::NetworkRecord between = touchstone::interpolate(device, f);
    design::FrequencyPoint point = point_of(device, between, true);
    // Replaces the single that point_of rounded from the interpolated record.
    point.freq = wanted.single;
    // The exact model takes the frequency as the number typed (a range
    // item to 15 digits), and the device interpolated there.
    if (wanted.exact != f) set_exact_device(point, touchstone::interpolate(device, wanted.exact));
    // Must come last, since set_exact_device writes the record's frequency into the same field.
    point.freq_mhz = wanted.exact;
    points.push_back(point);
  }
  return points;
}

}  // namespace run
