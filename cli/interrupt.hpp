#pragma once
// Signals during a design run. Every signal that would end the process by
// default and can be caught leaves no temporary file behind:
// - a request to end (Ctrl-C's SIGINT, SIGTERM, SIGHUP when the terminal
//   goes, SIGUSR1/2, SIGALRM, the CPU and timer limits, real-time signals)
//   asks the run to stop: it stops between points, removes its temporary
//   files and ends with 128 + the signal. A second request kills the
//   process at once, after removing the temporary files from the handler;
// - a fault or an abort (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
//   SIGSYS) and SIGQUIT remove the temporary files from the handler and
//   then take their default action (a core dump where enabled).

#include <atomic>

namespace cli {

void install_interrupt_handlers();
// Set by the first request to end.
const std::atomic<bool>& stop_requested();
// The signal that asked to stop, or 0.
int stop_signal();

}  // namespace cli
