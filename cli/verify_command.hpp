#pragma once
// rfstage verify: one built stage examined across the device's band.

#include "cli/options.hpp"

namespace cli {

// Runs the verification and returns the exit status; errors are thrown as
// for the design command (cli/usage_error.hpp).
int run_verify(const VerifyOptions& options);

}  // namespace cli
