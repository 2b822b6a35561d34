#pragma once
// Writers of a run's results. Each takes the records in run order as they
// stream out of the runner and writes them to its own output: the results
// (CSV, JSON or the terminal table) and, beside them, the exports (the
// stage as a Touchstone file, the chart, the report).

#include <cstdint>
#include <string>
#include <vector>

#include "design/model.hpp"
#include "run/grid.hpp"

namespace results {

class PointWriter {
 public:
  virtual ~PointWriter() = default;
  // The text of one point, on a worker thread (run::RunnerSettings::render):
  // it reads only the record and the writer's settings.
  virtual void render(const design::Record& record, std::string& text) const = 0;
  // In run order, with the text render made for this record.
  virtual void point(const design::Record& record, const std::string& rendered) = 0;
  // After the last point: closes the document and commits its output.
  virtual void finish() = 0;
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
