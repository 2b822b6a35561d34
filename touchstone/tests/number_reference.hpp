#pragma once
// How a number token reads by std::from_chars alone: the reference for the
// reader's own number reading (touchstone/lines.hpp), which must give the
// same status, the same bits and the same end for every text.

#include <charconv>
#include <cmath>
#include <system_error>

#include "touchstone/lines.hpp"

namespace touchstone::testing {

struct ReferenceNumber {
  NumberStatus status;
  double value;
  const char* next;  // where reading stopped: past the number when ok or out of range
};

inline ReferenceNumber reference_number(const char* p, const char* end) {
  const char* start = p;
  if (start != end && *start == '+') ++start;
  if (start != p && start != end && (*start == '-' || *start == '+'))
    return {NumberStatus::not_a_number, 0, p};
  double value = 0;
  const auto [next, error] = std::from_chars(start, end, value);
  if (error == std::errc::result_out_of_range) return {NumberStatus::out_of_range, 0, next};
  if (error != std::errc{} || (next != end && *next != ' ' && *next != '\t'))
    return {NumberStatus::not_a_number, 0, p};
  if (!std::isfinite(value)) return {NumberStatus::not_a_number, 0, p};
  return {NumberStatus::ok, value, next};
}

}  // namespace touchstone::testing
