/*
 * One mutex guards the queue, its byte count, the spares and the flags, and one condition variable
 * signals changes in both directions between caller and thread. push hands a buffer over, work
 * writes it with the lock released, and its capacity returns to a later push through the spares. A
 * failed write ends the thread and stays recorded, so later calls to push and drain throw it
 * again.
 */
#include "run/write_behind.hpp"

#include <new>
#include <system_error>

namespace run {

namespace {

// Written buffers kept for their capacity: enough for the buffers a fast
// run has in flight, few enough to keep memory flat.
constexpr std::size_t max_spares = 8;

}  // namespace

WriteBehind::WriteBehind(Write write, std::size_t waiting_bytes)
    : write_(std::move(write)), waiting_bytes_(waiting_bytes) {
  try {
    thread_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // Written at once instead: slower, but complete.
  } catch (const std::bad_alloc&) {
  }
}

WriteBehind::~WriteBehind() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WriteBehind::rethrow_failure() {
  if (failure_) std::rethrow_exception(failure_);
}

void WriteBehind::push(std::string& buffer) {
  if (!thread_.joinable()) {
    write_(buffer);
    buffer.clear();
    return;
  }
  std::unique_lock lock(mutex_);
  // The limit is tested before the new buffer is added, so the queue can pass it by one buffer:
  // with a limit of 4 MB and 3 MB queued, a 2 MB buffer still goes in. The empty-queue test keeps
  // a limit of 0 from blocking forever.
  changed_.wait(lock, [this] { return failure_ || queue_.empty() || queued_bytes_ < waiting_bytes_; });
  rethrow_failure();
  // The size has to be read before the move below empties the buffer.
  queued_bytes_ += buffer.size();
  queue_.push_back(std::move(buffer));
  buffer.clear();
  if (!spare_.empty()) {
    buffer.swap(spare_.front());
    spare_.pop_front();
  }
  lock.unlock();
  changed_.notify_all();
}

void WriteBehind::drain() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(mutex_);
  // work takes a buffer off the queue before writing it, so an empty queue alone could still leave
  // one write under way.
  changed_.wait(lock, [this] { return failure_ || (queue_.empty() && !writing_); });
  rethrow_failure();
}

void WriteBehind::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // stopping_ is tested even when buffers are queued, which is how the destructor drops them.
    if (stopping_ || failure_) return;
    std::string buffer = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= buffer.size();
    writing_ = true;
    // Released during the write so that push can go on queueing.
    lock.unlock();
    std::exception_ptr failure;
    try {
      write_(buffer);
    } catch (...) {
      failure = std::current_exception();
    }
    buffer.clear();
    lock.lock();
    writing_ = false;
    if (failure) {
      failure_ = failure;
      queue_.clear();
      queued_bytes_ = 0;
    } else if (spare_.size() < max_spares) {
      spare_.push_back(std::move(buffer));
    }
    changed_.notify_all();
    if (failure_) return;
  }
}

}  // namespace run
