#pragma once
// The writers of the results and of the exports beside them. Every writer
// reads the design records through the column table (columns.hpp) and knows
// nothing of the model that filled them.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "results/columns.hpp"
#include "results/output_file.hpp"
#include "results/writer.hpp"

namespace results {

enum class Format { table, csv, json };

// The CSV header line without its line end.
std::string csv_header(const std::vector<const Column*>& columns);

// CSV (RFC 4180, LF line ends): the header, then one line a point.
std::unique_ptr<PointWriter> make_csv_writer(OutputFile& output, std::vector<const Column*> columns);
// One JSON document {"rfstage": VERSION, "device": DEVICE, "points": [...]},
// each point an object of the columns.
std::unique_ptr<PointWriter> make_json_writer(OutputFile& output, const RunDescription& run,
                                              std::vector<const Column*> columns);
// Aligned columns for a person at the terminal: the element values that do
// not change over the grid once above the table; without a column list of
// the user's, the columns a person reads first and the elements that vary.
std::unique_ptr<PointWriter> make_table_writer(OutputFile& output, const RunDescription& run,
                                               std::vector<const Column*> columns, bool columns_chosen);

// S11'..S22' at every frequency of the first design as a Touchstone 1.1
// file. The grid must have one RE and one C1 (the options check it).
// Frequencies where a fault left S' unknown are left out and named in the
// file's header and, unless `warnings` is null, on it.
std::unique_ptr<PointSink> make_s2p_writer(const std::string& path, const RunDescription& run,
                                           std::ostream* warnings);
// The design holding point `chart_point` (an index of the run's points)
// drawn as one SVG page.
std::unique_ptr<PointSink> make_chart_writer(const std::string& path, const RunDescription& run,
                                             std::uint64_t chart_point);
// The report of the whole run with the chart of the design holding
// `chart_point`; keeps every point's JSON text until the end.
std::unique_ptr<PointSink> make_report_writer(const std::string& path, const RunDescription& run,
                                              std::uint64_t chart_point, std::vector<const Column*> columns);

}  // namespace results
