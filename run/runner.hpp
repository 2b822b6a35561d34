#pragma once
// The parallel runner: worker threads compute the points of a grid in
// chunks, a bounded number of chunks ahead, while the calling thread hands
// the points to the consumer strictly in grid order. Memory stays bounded
// whatever the size of the grid, and the output cannot depend on the number
// of threads: every point is computed alone from its inputs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "design/model.hpp"
#include "run/grid.hpp"
#include "startup/stage.hpp"

namespace run {

struct RunnerSettings {
  const design::Model* model = &design::default_model();  // which model computes the points
  design::Settings design;                                // --series, --margin, --verify
  // The device's whole band, for the checks of --verify and --series
  // (run/verification.hpp); without it they are left out.
  startup::Band band;
  unsigned threads = 1;
  // Points a worker takes at once; 0: 256 up to 64 threads, else 64.
  // Chunks of 256 hand over a quarter as often, which the calling thread
  // feels once every hardware thread computes (a table or CSV on 15
  // threads: 20-45 % more points a second); past 64 threads the smaller
  // chunk keeps the records in flight small (a chunk of 256 is 235 kB).
  std::uint64_t chunk_points = 0;
  unsigned chunks_per_thread = 4;  // how far the workers may run ahead
  // Checked between points; once set, the run ends early.
  const std::atomic<bool>* stop = nullptr;
  // Called on the calling thread with the number of points computed so
  // far, after each chunk handed over and at least every 100 ms.
  std::function<void(std::uint64_t)> progress;
  // Appends a point's output text to its chunk's text, on the worker
  // thread that computed it, so that formatting runs in parallel too; must
  // not touch shared state. Without it the texts are empty.
  std::function<void(const design::Record&, std::string& text)> render;
  // Called on the calling thread after the consumer has had a chunk's
  // points, with their texts one after the other: one write a chunk
  // instead of one a point. It may take the string, leaving another (which
  // the next worker on that slot clears) in its place.
  std::function<void(std::string& texts)> texts;
};

// A point, with the text render made of it (a view into its chunk's text,
// valid during the call).
using PointConsumer = std::function<void(const design::Record&, std::string_view rendered)>;

// Returns false when the run was stopped before the last point. An
// exception from the consumer stops the workers and propagates.
bool run_grid(const Grid& grid, const RunnerSettings& settings, const PointConsumer& consume);

}  // namespace run
