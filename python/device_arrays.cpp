/*
 * Builds a touchstone::Device from arrays in memory, one network record per point. Each point has
 * its frequency checked and converted, its S-parameters brought to 50 ohms where its references
 * differ from that, and the result stored in polar form. Points are taken in order because each
 * frequency is compared with the one before. The first bad point throws, so no partly filled
 * device is returned.
 */
#include "python/device_arrays.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "design/number_text.hpp"
#include "run/errors.hpp"
#include "touchstone/conversion.hpp"

namespace pymodule {

namespace {

// Points are counted from 1 in the message: index 0 of a device named "amp" reads "amp:1: ...".
[[noreturn]] void fail(const std::string& name, std::size_t point, const std::string& problem) {
  throw run::DeviceError(name + ":" + std::to_string(point + 1) + ": " + problem);
}

bool finite(std::complex<double> value) { return std::isfinite(value.real()) && std::isfinite(value.imag()); }

// The frequency in hertz and in megahertz, each from the number given in
// one double operation, as the reader converts a file's unit.
void set_frequency(touchstone::NetworkRecord& record, double value, FrequencyUnit unit) {
  if (unit == FrequencyUnit::hz) {
    record.frequency_hz = value;
    record.frequency_mhz = value / 1e6;
  } else {
    record.frequency_hz = value * 1e6;
    record.frequency_mhz = value;
  }
}

}  // namespace

touchstone::Device device_from_arrays(const DeviceArrays& arrays) {
  const std::size_t count = arrays.frequencies.size();
  // Each point needs four S values and two references, so 3 points need 12 and 6. The loop indexes
  // without bounds checks and relies on this.
  if (arrays.s.size() != 4 * count || arrays.reference_ohms.size() != 2 * count)
    throw std::invalid_argument("the frequencies, S and references differ in length");
  const std::string& name = arrays.name;
  if (count == 0) throw run::DeviceError(name + ": no network data");

  touchstone::Device device;
  device.name = name;
  device.version_text = "1.0";
  // The device carries the first point's references; later points may have others, as each is
  // renormalised with its own pair.
  device.reference_ohms[0] = arrays.reference_ohms[0];
  device.reference_ohms[1] = arrays.reference_ohms[1];
  device.network.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double value = arrays.frequencies[i];
    // This must come first: NaN compares false, so it would slip through the sign and order checks
    // below.
    if (!std::isfinite(value)) fail(name, i, "the frequency " + design::shortest(value) + " is not finite");
    if (value < 0) fail(name, i, "negative frequency " + design::shortest(value));
    touchstone::NetworkRecord record{};
    set_frequency(record, value, arrays.unit);
    record.line = static_cast<int>(std::min<std::size_t>(i + 1, std::numeric_limits<int>::max()));
    // A finite input can still overflow in conversion: 1e303 MHz would be 1e309 Hz.
    if (!std::isfinite(record.frequency_hz)) fail(name, i, "a frequency beyond the range of double in hertz");
    if (i > 0) {
      const touchstone::NetworkRecord& previous = device.network.back();
      if (value <= arrays.frequencies[i - 1])
        fail(name, i, "frequency " + design::shortest(value) + " does not exceed the one before it");
      // Increasing inputs can round to the same converted value: 0 and 5e-324 Hz both give 0 MHz.
      if (record.frequency_hz <= previous.frequency_hz || record.frequency_mhz <= previous.frequency_mhz)
        fail(name, i,
             "frequency " + design::shortest(record.frequency_mhz) +
                 " MHz is too close to the one before it to tell them apart");
    }

    const double r1 = arrays.reference_ohms[2 * i];
    const double r2 = arrays.reference_ohms[2 * i + 1];
    // Written as !(r > 0) so that NaN is refused too.
    for (const double r : {r1, r2})
      if (!(r > 0) || !std::isfinite(r))
        fail(name, i, "the reference " + design::shortest(r) + " ohms must be positive and finite");
    const touchstone::Matrix2 given{arrays.s[4 * i], arrays.s[4 * i + 1], arrays.s[4 * i + 2],
                                    arrays.s[4 * i + 3]};
    for (const std::complex<double> value : {given.m11, given.m12, given.m21, given.m22})
      if (!finite(value)) fail(name, i, "S is not finite");
    touchstone::Matrix2 at_50 = given;
    // With both references already at system_ohms the values are kept exactly, without rounding
    // from a conversion.
    if (r1 != touchstone::system_ohms || r2 != touchstone::system_ohms) {
      const auto renormalised = touchstone::renormalise_to_50(given, r1, r2);
      if (!renormalised) fail(name, i, "these S-parameters have no finite S-parameters at 50 ohms");
      at_50 = *renormalised;
    }
    record.s11 = touchstone::to_polar(at_50.m11);
    record.s12 = touchstone::to_polar(at_50.m12);
    record.s21 = touchstone::to_polar(at_50.m21);
    record.s22 = touchstone::to_polar(at_50.m22);
    // Finite parts can have an infinite magnitude: 1.5e308 in both gives about 2.1e308, above the
    // largest double.
    for (const touchstone::Polar* polar : {&record.s11, &record.s12, &record.s21, &record.s22})
      if (!std::isfinite(polar->magnitude)) fail(name, i, "a magnitude beyond the range of double");
    device.network.push_back(record);
  }
  return device;
}

}  // namespace pymodule
