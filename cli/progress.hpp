#pragma once
// The progress line on standard error: points done, rate and time left,
// redrawn at most five times a second and cleared at the end.

#include <chrono>
#include <cstdint>

namespace cli {

class Progress {
 public:
  Progress(std::uint64_t total, bool shown);
  void update(std::uint64_t done);
  // Clears the line.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::uint64_t total_;
  bool shown_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_draw_ = start_;
};

}  // namespace cli
