#pragma once
// A device given as arrays (a scikit-rf Network, or frequencies and S from
// a script) turned into the touchstone::Device a run reads, the way the
// reader turns the records of a file: S at the given real references
// renormalised to 50 ohms (touchstone::renormalise_to_50, skipped where
// both references are 50 ohms, as for a file at 50 ohms), kept as
// magnitude and degrees.
//
// Messages name the device and the frequency's place counted from 1 where a
// file's name the line ("<Network 'bjt'>:3: negative frequency -1"), so the
// errors a run raises later about a record ("...:3: S11 magnitude ... is
// beyond the single-precision range") read the same way.

#include <complex>
#include <cstddef>
#include <span>
#include <string>

#include "touchstone/touchstone.hpp"

namespace pymodule {

enum class FrequencyUnit { hz, mhz };

struct DeviceArrays {
  std::string name;                     // in messages; "-" would read as <stdin>
  std::span<const double> frequencies;  // n values, in `unit`
  FrequencyUnit unit = FrequencyUnit::mhz;
  std::span<const std::complex<double>> s;  // n x 2 x 2, row by row: s11, s12, s21, s22
  std::span<const double> reference_ohms;   // n x 2: each frequency's port 1 and port 2 reference
};

// Throws run::DeviceError for data no file could hold (no frequency, a
// frequency that is negative, not finite or not above the one before it,
// S that is not finite, a reference that is not positive and finite) and
// std::invalid_argument when the spans' sizes do not agree.
touchstone::Device device_from_arrays(const DeviceArrays& arrays);

}  // namespace pymodule
