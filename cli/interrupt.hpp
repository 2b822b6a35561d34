#pragma once
// Ctrl-C (SIGINT) and SIGTERM during a design run. The first signal asks the
// run to stop: it stops between points and removes its temporary files. A
// second signal kills the process at once, after removing the temporary
// files from the signal handler itself, so no half file is ever left behind.

#include <atomic>

namespace cli {

void install_interrupt_handlers();
// Set by the first signal.
const std::atomic<bool>& stop_requested();
// The signal that asked to stop, or 0.
int stop_signal();

// Temporary files the handler removes on a second signal (a few at most).
void register_temporary(const char* path);
void unregister_temporary(const char* path);

}  // namespace cli
