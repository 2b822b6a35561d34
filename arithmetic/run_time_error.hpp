#pragma once
// The one fault type of the classic model: every bad input, arithmetic fault
// or console failure that ends a run is thrown as a RunTimeError where it
// happens and turned into a report in one place (the classic error report,
// or the `error` field of a design point).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "arithmetic/faults.hpp"

namespace arithmetic {

// Where a fault was raised, as numbers that mean something and never change
// between builds:
//   unit:step  the program unit and the numbered step inside it (faults.hpp);
//   statements the number of console input statements begun so far;
//   records    the number of output records handed to the console so far;
//   passes     the number of overall-report passes of the dialogue so far.
// All are taken modulo 65536, as the fields are four hexadecimal digits.
struct FaultLocation {
  std::uint16_t unit = 0;
  std::uint16_t step = 0;
  std::uint16_t statements = 0;
  std::uint16_t records = 0;
  std::uint16_t passes = 0;
};

// The running location of this thread: each computation that may fault runs
// on one thread from start to end, so design points on many threads keep
// their locations apart without sharing a cache line.
inline thread_local FaultLocation running_location;
inline FaultLocation& current_location() noexcept { return running_location; }
inline void mark_step(std::uint16_t unit, std::uint16_t step) noexcept {
  FaultLocation& at = current_location();
  at.unit = unit;
  at.step = step;
}

class RunTimeError : public std::runtime_error {
 public:
  // message: the words after "? Error: ", trailing blanks included.
  // status: 0 for none (arithmetic faults), else the console error class.
  RunTimeError(std::string message, std::uint16_t code, std::uint16_t status)
      : std::runtime_error(message),
        message_(std::move(message)),
        code_(code),
        status_(status),
        location_(current_location()) {}
  explicit RunTimeError(const Fault& fault) : RunTimeError(fault.message, fault.code, fault.status) {}

  const std::string& message() const noexcept { return message_; }
  std::uint16_t code() const noexcept { return code_; }
  std::uint16_t status() const noexcept { return status_; }
  const FaultLocation& location() const noexcept { return location_; }

 private:
  std::string message_;
  std::uint16_t code_;
  std::uint16_t status_;
  FaultLocation location_;
};

}  // namespace arithmetic
