#pragma once
// The device at the frequencies of a run, as a classic session is typed:
// every value of the file (already S at 50 ohms in magnitude and degrees,
// in double) rounded once to single, beside the doubles the exact model
// takes.

#include <optional>
#include <string>
#include <vector>

#include "run/grid.hpp"
#include "touchstone/touchstone.hpp"

namespace run {

// Reads the device file ("-" standard input) on up to `threads` threads.
// Throws DeviceError with the reader's "PATH:LINE: ..." message.
touchstone::Device read_device(const std::string& path, unsigned threads);

// Without `freqs`, every network record in file order. With them, a value
// within a relative 1e-9 of a record's frequency takes that record (and its
// frequency); any other value inside the file's range is interpolated and
// gets the single of its own double as FREQ. A value outside the range is a
// UsageError; a device value beyond the single-precision range a
// DeviceError naming the file and line.
std::vector<design::FrequencyPoint> frequency_points(const touchstone::Device& device,
                                                     const std::optional<std::vector<TypedValue>>& freqs);

}  // namespace run
