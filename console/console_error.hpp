#pragma once
// Console faults (bad typed values, the end of the input) and the loss of
// standard output itself.

#include <stdexcept>

#include "arithmetic/faults.hpp"

namespace console {

// Ends the run with the console fault's report.
[[noreturn]] void raise_console_error(const arithmetic::Fault& fault);

// Standard output itself failed (closed pipe, full disk): nothing more can be
// shown, so the run ends at once with exit status 1 and no report.
class ConsoleLost : public std::runtime_error {
 public:
  ConsoleLost() : std::runtime_error("standard output cannot be written") {}
};

}  // namespace console
