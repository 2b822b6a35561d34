#pragma once
// Inside the library: the stage's loop evaluated within one record interval,
// where the device's S is a straight line in its real and imaginary parts.
// The band scan works interval by interval, so that the slope at a record
// can be taken from the interval on either side of it.

#include <cstddef>
#include <optional>

#include "startup/stage.hpp"

namespace startup::detail {

// The interval [band[i], band[i + 1]] that holds f: the one above a record
// (the last interval for the last record); 0 for a band of one record. The
// caller has checked that f lies in the band.
std::size_t interval_of(Band band, double freq_mhz);

// The device's S at f inside interval i: the straight line between its two
// records, and at a record's own frequency exactly that record's S. The scan
// uses it as it is, so the loop it sees is continuous across the band.
exact::SParams device_in_interval(Band band, std::size_t interval, double freq_mhz);

// A record's frequency where f is within record_tolerance of one of the
// interval's records, else f: where a single frequency asked for takes its
// device data (loop_at, device_at).
double snapped_to_record(Band band, std::size_t interval, double freq_mhz);

// The stage at f with the device's S of interval i at device_mhz; nullopt
// where the conversion is singular or the loop is not finite.
std::optional<LoopPoint> point_in_interval(Band band, std::size_t interval, const Stage& stage,
                                           double freq_mhz, double device_mhz);
std::optional<Complex> loop_in_interval(Band band, std::size_t interval, const Stage& stage, double freq_mhz);

}  // namespace startup::detail
