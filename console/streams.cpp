#include "console/streams.hpp"

#include "console/console_error.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "arithmetic/run_time_error.hpp"

namespace console {

namespace {

// A descriptor left non-blocking by whoever started the program answers
// "try again" instead of waiting; wait for it here, as a blocking one would.
bool wait_until_ready(int descriptor, short events) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready{descriptor, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

int StdinSource::next_byte() {
  if (position_ == size_) {
    if (ended_) return -1;
    ssize_t got;
    do {
      got = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
    } while (got < 0 && (errno == EINTR || wait_until_ready(STDIN_FILENO, POLLIN)));
    // A closed or unreadable standard input is the end of the input.
    if (got <= 0) {
      ended_ = true;
      return -1;
    }
    size_ = static_cast<std::size_t>(got);
    position_ = 0;
  }
  return buffer_[position_++];
}

void StdoutSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && (errno == EINTR || wait_until_ready(STDOUT_FILENO, POLLOUT))) continue;
    if (put <= 0) throw ConsoleLost();
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace console
