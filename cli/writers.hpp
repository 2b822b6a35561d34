#pragma once
// Writers of the results. Each takes the points in grid order as they
// stream out of the runner and writes them to its own output; more writers
// (a Touchstone export, a chart, a report) can take the same stream.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grid.hpp"
#include "cli/output_file.hpp"
#include "cli/point_result.hpp"

namespace cli {

class PointWriter {
 public:
  virtual ~PointWriter() = default;
  // The text of one point, on a worker thread (RunnerSettings::render): it
  // reads only the point and the writer's settings.
  virtual void render(const GridPoint& where, const PointResult& point, std::string& text) const = 0;
  // In grid order, with the text render made for this point.
  virtual void point(const GridPoint& where, const PointResult& point, const std::string& rendered) = 0;
  // After the last point: closes the document and commits its output.
  virtual void finish() = 0;
};

enum class Format { table, csv, json };

// The CSV header line without its line end: the columns the model and
// --series show.
std::string csv_header(const ModelSettings& settings = {});

std::unique_ptr<PointWriter> make_csv_writer(OutputFile& output, const ModelSettings& settings = {});
// `version` is rfstage's, `device` the device argument as given.
std::unique_ptr<PointWriter> make_json_writer(OutputFile& output, std::string_view version,
                                              std::string_view device, const ModelSettings& settings = {});
// Element values that do not change over the grid are shown once above the
// table instead of in every row.
std::unique_ptr<PointWriter> make_table_writer(OutputFile& output, const Grid& grid, std::string_view device,
                                               const ModelSettings& settings = {});

// One point as the JSON writer writes it in its points array: an object of
// every column.
// `shown` lists the columns (shown_columns of the run's model settings).
void render_json_point(const GridPoint& where, const PointResult& point,
                       const std::vector<std::size_t>& shown, std::string& text);

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

}  // namespace cli
