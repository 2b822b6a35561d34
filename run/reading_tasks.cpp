#include "run/reading_tasks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace run {

void run_tasks(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        task(i);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    const std::size_t helper_count = std::min<std::size_t>(std::max(threads, 1u), count);
    for (std::size_t t = 1; t < helper_count; ++t) helpers.emplace_back(work);
    work();
  }  // joins the helpers
  if (failure) std::rethrow_exception(failure);
}

touchstone::Parallelism reading_parallelism(unsigned threads) {
  touchstone::Parallelism parallelism;
  if (threads <= 1) return parallelism;
  parallelism.run = [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
    run_tasks(threads, count, task);
  };
  // Several pieces a thread, so that a thread slowed by other work on the
  // machine does not hold up the rest for long.
  parallelism.pieces = std::size_t{threads} * 4;
  return parallelism;
}

}  // namespace run
