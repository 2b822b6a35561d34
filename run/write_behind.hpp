#pragma once
// Writes buffers in order on a thread of its own, so that the thread that
// fills them goes on with the next one while the system copies the last:
// the results of a fast run are written as fast as they are made, instead
// of the writing holding up the hand-over of every point.
//
//   WriteBehind behind([&](std::string_view bytes) { write_all(fd, bytes); });
//   behind.push(full);             // returns at once while less than 4 MB waits
//   behind.drain();                // everything written, or the write's error thrown
//
// Where no thread can be had (a tight ulimit) every push writes at once on
// the caller's thread. A write's exception reaches the caller at the next
// push or drain, and nothing after it is written.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace run {

class WriteBehind {
 public:
  using Write = std::function<void(std::string_view bytes)>;

  explicit WriteBehind(Write write, std::size_t waiting_bytes = std::size_t{4} << 20);
  // Stops the thread; buffers not yet written are dropped (drain first to
  // keep them).
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Queues `buffer` (and leaves it empty, with the capacity of a buffer
  // already written, for the caller to fill again). Blocks while
  // `waiting_bytes` or more are queued.
  void push(std::string& buffer);
  // Returns once every queued buffer is written.
  void drain();

 private:
  void work();
  void rethrow_failure();

  Write write_;
  std::size_t waiting_bytes_;
  std::size_t queued_bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::deque<std::string> spare_;  // written buffers, kept for their capacity
  bool writing_ = false;           // the thread holds a buffer
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // not joinable: every push writes at once
};

}  // namespace run
