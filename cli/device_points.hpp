#pragma once
// The device at the frequencies of a run, as a classic session is typed:
// every value of the file (already S at 50 ohms in magnitude and degrees,
// in double) rounded once to single.

#include <optional>
#include <vector>

#include "cli/grid.hpp"
#include "cli/values.hpp"
#include "touchstone/touchstone.hpp"

namespace cli {

// Without `freqs`, every network record in file order. With them, a value
// within a relative 1e-9 of a record's frequency takes that record (and its
// frequency); any other value inside the file's range is interpolated and
// gets the single of its own double as FREQ. A value outside the range is a
// UsageError; a device value beyond the single-precision range a
// DeviceError naming the file and line.
std::vector<FrequencyPoint> frequency_points(const touchstone::Device& device,
                                             const std::optional<std::vector<Value>>& freqs);

}  // namespace cli
