#pragma once
// The checks a run adds to a model's design point, from the device's whole
// band: with --verify the modes of the stage built with the design's parts
// (the standard ones with --series), and with --series the buildable choice
// among the standard values on either side of L and of C2. Both read the
// record's own values, so they hold for every model.

#include <vector>

#include "design/model.hpp"
#include "startup/design_point.hpp"
#include "touchstone/touchstone.hpp"

namespace run {

// The device's records as the start-up engine takes them.
std::vector<startup::DeviceSample> band_of(const touchstone::Device& device);

// Whether the settings ask for anything of verify_record.
bool checks_asked(const design::Settings& settings);

// Fills the record's verification and buildable columns; a point that does
// not oscillate, or has no part to build, keeps them empty.
void verify_record(startup::Band band, const design::Settings& settings, design::Record& record);

}  // namespace run
