#include "run/runner.hpp"

#include "run/verification.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace run {

namespace {

struct Slot {
  std::uint64_t chunk = 0;
  bool ready = false;
  std::vector<design::Record> points;
  std::string text;               // the points' texts, one after the other
  std::vector<std::size_t> ends;  // where each point's text ends in `text`
};

class Pipeline {
 public:
  Pipeline(const Grid& grid, const RunnerSettings& settings)
      : grid_(grid),
        settings_(settings),
        chunk_points_(settings.chunk_points != 0 ? settings.chunk_points
                      : settings.threads <= 64   ? 256
                                                 : 64),
        chunk_count_((grid.size() + chunk_points_ - 1) / chunk_points_),
        slots_(std::max<std::size_t>(std::size_t{settings.chunks_per_thread} * std::max(settings.threads, 1u),
                                     2)),
        checks_(checks_asked(settings.design)) {}

  bool run(const PointConsumer& consume) {
    std::vector<std::thread> workers;
    const unsigned threads = std::max(settings_.threads, 1u);
    workers.reserve(threads);
    // Where the system grants fewer threads than asked (a tight ulimit), the
    // run goes on with those it got: the output does not depend on their
    // number. Without any, nothing could compute the points.
    std::exception_ptr failure;
    try {
      for (unsigned t = 0; t < threads; ++t) workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      if (workers.empty()) failure = std::current_exception();
    } catch (const std::bad_alloc&) {
      // The thread's own state could not be allocated: as above.
      if (workers.empty()) failure = std::current_exception();
    }
    bool completed = false;
    if (!failure) {
      try {
        completed = hand_over(consume);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    free_slot_.notify_all();
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    if (worker_failure_) std::rethrow_exception(worker_failure_);
    return completed;
  }

 private:
  bool stop_asked() const {
    return settings_.stop != nullptr && settings_.stop->load(std::memory_order_relaxed);
  }

  void work() {
    while (true) {
      std::uint64_t chunk = 0;
      {
        std::unique_lock lock(mutex_);
        free_slot_.wait(lock, [this] {
          return finished_ || next_chunk_ >= chunk_count_ || next_chunk_ < handed_ + slots_.size();
        });
        if (finished_ || next_chunk_ >= chunk_count_) return;
        chunk = next_chunk_++;
      }
      // The slot is this worker's alone until it is marked ready.
      Slot& slot = slots_[chunk % slots_.size()];
      const std::uint64_t first = chunk * chunk_points_;
      const std::uint64_t last = std::min(first + chunk_points_, grid_.size());
      try {
        slot.points.resize(last - first);
        slot.ends.resize(last - first);
        slot.text.clear();
        // Counted a chunk at a time: one count shared by every worker and
        // added to at each point took 4 % of an 8-thread run.
        std::uint64_t done = 0;
        for (std::uint64_t i = first; i < last; ++i, ++done) {
          if (stop_asked()) break;
          design::Record& point = slot.points[i - first];
          settings_.model->compute(grid_.at(i), settings_.design, point);
          if (checks_ && !settings_.band.empty()) verify_record(settings_.band, settings_.design, point);
          if (settings_.render) settings_.render(point, slot.text);
          slot.ends[i - first] = slot.text.size();
        }
        computed_.fetch_add(done, std::memory_order_relaxed);
      } catch (...) {
        // The chunk is incomplete (its rows may not even exist): end the
        // run without marking it ready, so that nothing reads it.
        {
          const std::lock_guard lock(mutex_);
          if (!worker_failure_) worker_failure_ = std::current_exception();
          finished_ = true;
        }
        slot_ready_.notify_one();
        free_slot_.notify_all();
        return;
      }
      bool awaited = false;
      {
        const std::lock_guard lock(mutex_);
        slot.chunk = chunk;
        slot.ready = true;
        // Only the chunk the consumer waits for is worth waking it for.
        awaited = chunk == handed_ || finished_;
      }
      if (awaited) slot_ready_.notify_one();
    }
  }

  void report_progress() {
    if (settings_.progress) settings_.progress(computed_.load(std::memory_order_relaxed));
  }

  bool hand_over(const PointConsumer& consume) {
    for (std::uint64_t chunk = 0; chunk < chunk_count_; ++chunk) {
      Slot& slot = slots_[chunk % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        while (!(slot.ready && slot.chunk == chunk)) {
          if (finished_ || stop_asked()) return false;
          slot_ready_.wait_for(lock, std::chrono::milliseconds(100));
          lock.unlock();
          report_progress();
          lock.lock();
        }
      }
      if (stop_asked()) return false;
      const std::string_view text = slot.text;
      std::size_t begin = 0;
      for (std::size_t i = 0; i < slot.points.size(); ++i) {
        consume(slot.points[i], text.substr(begin, slot.ends[i] - begin));
        begin = slot.ends[i];
      }
      if (settings_.texts) settings_.texts(slot.text);
      {
        const std::lock_guard lock(mutex_);
        slot.ready = false;
        ++handed_;
      }
      // One slot is free: one worker can go on.
      free_slot_.notify_one();
      report_progress();
    }
    return true;
  }

  const Grid& grid_;
  const RunnerSettings& settings_;
  const std::uint64_t chunk_points_;
  const std::uint64_t chunk_count_;
  std::vector<Slot> slots_;
  const bool checks_;  // the run asks for verify_record

  std::mutex mutex_;
  std::condition_variable free_slot_;   // a slot was handed over, or the run ends
  std::condition_variable slot_ready_;  // a chunk is computed
  std::uint64_t next_chunk_ = 0;        // the next chunk a worker takes
  std::uint64_t handed_ = 0;            // chunks handed to the consumer
  bool finished_ = false;
  std::exception_ptr worker_failure_;
  std::atomic<std::uint64_t> computed_{0};  // points the workers have finished
};

}  // namespace

bool run_grid(const Grid& grid, const RunnerSettings& settings, const PointConsumer& consume) {
  Pipeline pipeline(grid, settings);
  return pipeline.run(consume);
}

}  // namespace run
