#pragma once
// Threads for reading a large device file: the Touchstone reader cuts the
// file into pieces and these threads read them at the same time.

#include <cstddef>
#include <functional>

#include "touchstone/touchstone.hpp"

namespace run {

// Runs task(i) for every i in [0, count) on up to `threads` threads, the
// calling thread among them, and returns when all are done. The first
// exception a task throws is thrown again here, after every thread ended.
void run_tasks(unsigned threads, std::size_t count, const std::function<void(std::size_t)>& task);

// How the device file is read with `threads` threads (1: no other thread).
touchstone::Parallelism reading_parallelism(unsigned threads);

}  // namespace run
