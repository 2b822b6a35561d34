#pragma once
// The one fault type of a run: every bad input, arithmetic fault or console
// failure that ends the run is thrown as a RunTimeError where it happens and
// turned into the error report in one place (the dialogue's start-up).

#include <cstdint>
#include <stdexcept>
#include <string>

namespace console {

// Where a fault was raised. The old program printed machine addresses here;
// rfstage prints numbers that mean something and never change between builds:
//   unit:step  the program unit (see the Unit constants of each subsystem)
//              and the numbered step inside it that was running;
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

// The running location, kept up to date by the code that owns each number.
// A run has one thread, so one plain global serves.
inline FaultLocation running_location;
inline FaultLocation& current_location() noexcept { return running_location; }
inline void mark_step(std::uint16_t unit, std::uint16_t step) noexcept {
  current_location().unit = unit;
  current_location().step = step;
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

// Error classes of console errors: the class text opens the message and the
// class number is the status.
enum class ConsoleErrorClass : std::uint16_t { operation = 3, data_format = 14, list_directed = 17 };

// "Data format error in file USER" and its kin.
[[noreturn]] void raise_console_error(ConsoleErrorClass error_class, std::uint16_t code);

// Standard output itself failed (closed pipe, full disk): nothing more can be
// shown, so the run ends at once with exit status 1 and no report.
class ConsoleLost : public std::runtime_error {
 public:
  ConsoleLost() : std::runtime_error("standard output cannot be written") {}
};

}  // namespace console
