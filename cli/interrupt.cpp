#include "cli/interrupt.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace cli {

namespace {

std::atomic<bool> stop_flag{false};
std::atomic<int> signal_number{0};

// Fixed storage, so that the handler reads plain memory: a slot is in use
// while its flag is set, and the path is written before the flag.
constexpr std::size_t max_temporaries = 8;
constexpr std::size_t max_path = 4096;
struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[max_path];
};
std::array<TemporarySlot, max_temporaries> temporaries;

void on_signal(int number) {
  if (!stop_flag.exchange(true)) {
    signal_number.store(number);
    return;
  }
  for (TemporarySlot& slot : temporaries)
    if (slot.used.load()) ::unlink(slot.path);
  // Die of the signal itself, as the user asked twice.
  ::signal(number, SIG_DFL);
  ::raise(number);
}

}  // namespace

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& stop_requested() { return stop_flag; }
int stop_signal() { return signal_number.load(); }

void register_temporary(const char* path) {
  if (std::strlen(path) >= max_path) return;
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path, std::strlen(path) + 1);  // the length was checked above
    slot.used.store(true);
    return;
  }
}

void unregister_temporary(const char* path) {
  for (TemporarySlot& slot : temporaries)
    if (slot.used.load() && std::strcmp(slot.path, path) == 0) slot.used.store(false);
}

}  // namespace cli
