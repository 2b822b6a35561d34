#pragma once
// rfstage's command line beyond the classic dialogue: --help, --version and
// the design mode.

namespace cli {

// Runs the command line and returns the exit status.
int run(int argc, const char* const* argv);

}  // namespace cli
