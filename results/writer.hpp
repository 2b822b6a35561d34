#pragma once
// Writers of a run's results. Each takes the records in run order as they
// stream out of the runner and writes them to its own output: the results
// (CSV, JSON or the terminal table) and, beside them, the exports (the
// stage as a Touchstone file, the chart, the report).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "design/model.hpp"
#include "run/grid.hpp"

namespace results {

// What takes a run's points: an export gathers what it draws or writes.
class PointSink {
 public:
  virtual ~PointSink() = default;
  // Each point, in run order.
  virtual void point(const design::Record& record) = 0;
  // After the last point: closes the document and commits its output.
  virtual void finish() = 0;
};

// The results: a text a point, made on the worker threads.
class PointWriter : public PointSink {
 public:
  // Appends the text of one point to `text`, on a worker thread
  // (run::RunnerSettings::render): it reads only the record and the
  // writer's settings.
  virtual void render(const design::Record& record, std::string& text) const = 0;
  // The texts render made, one after the other, of the points handed to
  // `point` since the last call: a chunk's texts are written at once.
  // May take the string (see OutputFile::take).
  virtual void rendered(std::string& texts) = 0;
};

// What the writers say about the run besides its points.
struct RunDescription {
  std::string device;                        // the device argument as given ("-": standard input)
  std::string option_line;                   // of the device file
  std::vector<std::string> device_comments;  // the device file's header comments
  std::string command_line;                  // as a user would retype it
  std::string version;                       // rfstage's
  const design::Model* model = &design::default_model();
  design::Settings settings;
  const run::Grid* grid = nullptr;
};

}  // namespace results
