#include "cli/interrupt.hpp"

#include <signal.h>

#include "results/output_file.hpp"

namespace cli {

namespace {

std::atomic<bool> stop_flag{false};
std::atomic<int> signal_number{0};

// Dies of the signal itself, once the temporary files are gone.
void die_of(int number) {
  results::remove_temporaries_now();
  ::signal(number, SIG_DFL);
  ::raise(number);
}

void on_request(int number) {
  if (!stop_flag.exchange(true)) {
    signal_number.store(number);
    return;
  }
  // Asked twice: the user wants the process gone now.
  die_of(number);
}

void on_fault(int number) { die_of(number); }

void install(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A fault handler runs once: the default action takes over inside it.
  action.sa_flags = handler == on_fault ? SA_RESETHAND : 0;
  sigaction(number, &action, nullptr);
}

}  // namespace

void install_interrupt_handlers() {
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGIO, SIGPWR, SIGSTKFLT})
    install(number, on_request);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) install(number, on_request);
  for (const int number : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    install(number, on_fault);
}

const std::atomic<bool>& stop_requested() { return stop_flag; }
int stop_signal() { return signal_number.load(); }

}  // namespace cli
