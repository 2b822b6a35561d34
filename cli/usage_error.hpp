#pragma once
// The exit statuses of the command line, and the errors that end a run
// with them.

#include "run/errors.hpp"

namespace cli {

inline constexpr int exit_completed = 0;
inline constexpr int exit_bad_device = 1;     // run::DeviceError
inline constexpr int exit_usage = 2;          // run::UsageError
inline constexpr int exit_output_failed = 3;  // run::OutputError
// Memory or threads ran out (a tight ulimit): nothing was written.
inline constexpr int exit_no_resources = 4;

using run::DeviceError;
using run::OutputError;
using run::UsageError;

}  // namespace cli
