/*
 * Keeps one status line on standard error by overwriting it in place. Calls to update draw it at
 * intervals, and finish erases it if it was drawn. The state has no lock, so both belong on one
 * thread.
 */
#include "cli/progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace cli {

namespace {

void write_error_stream(const char* text, std::size_t size) {
  // Progress is a courtesy: a failed write to the terminal changes nothing.
  while (size > 0) {
    // write may take only part of the text; the loop then sends the rest.
    const ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

Progress::Progress(std::uint64_t total, bool shown) : total_(total), shown_(shown) {}

void Progress::update(std::uint64_t done) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  // last_draw_ begins at the start time, so a run shorter than 200 ms draws nothing.
  if (now - last_draw_ < std::chrono::milliseconds(200)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  char text[160];
  int size = 0;
  if (rate > 0) {
    // With 1000 of 4000 points done in 2 s the rate is 500, which leaves 3000 / 500 = 6 s, shown
    // as 0:00:06. The subtraction is unsigned, so done must not exceed total_.
    const auto left =
        static_cast<unsigned long long>(std::llround(static_cast<double>(total_ - done) / rate));
    size = std::snprintf(text, sizeof text,
                         "\r%llu / %llu points, %.0f points/s, %llu:%02llu:%02llu left \033[K",
                         static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate,
                         left / 3600, left / 60 % 60, left % 60);
  } else {
    size = std::snprintf(text, sizeof text, "\r%llu / %llu points\033[K",
                         static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_));
  }
  // snprintf returns the length the full text needs, which can exceed the buffer; the cap is the
  // 159 characters that fit before the terminating null.
  if (size > 0)
    write_error_stream(text, static_cast<std::size_t>(size) < sizeof text ? static_cast<std::size_t>(size)
                                                                          : sizeof text - 1);
  drawn_ = true;
}

void Progress::finish() {
  // Writes only if a line was drawn, so a second call does nothing.
  if (drawn_) write_error_stream("\r\033[K", 4);
  drawn_ = false;
}

}  // namespace cli
