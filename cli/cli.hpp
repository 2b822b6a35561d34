#pragma once
// rfstage's command line beyond the classic dialogue: --help, --version and
// the design mode.

namespace cli {

// Runs the command line and returns the exit status.
int run(int argc, const char* const* argv);

// One line on standard error, written without allocating; the exit status
// of a run that could not have the memory it needs (4).
int report_out_of_memory() noexcept;

}  // namespace cli
