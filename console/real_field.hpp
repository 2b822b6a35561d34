#pragma once
// The number fields of console output: every real and integer a record shows.

#include <cstdint>
#include <string>

#include "arithmetic/real.hpp"

namespace console {

// The 17-column fixed or 14-column exponent text of a real, chosen by its
// magnitude after rounding to seven significant digits.
std::string REAL_FIELD(arithmetic::Real x);
// The 12-column text of an integer.
std::string INT_FIELD(std::int32_t n);

}  // namespace console
