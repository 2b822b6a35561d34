// The results as CSV (RFC 4180, LF line ends): the header, then one line a
// point.

#include "cli/columns.hpp"
#include "cli/writers.hpp"

namespace cli {

namespace {

// Only the error text could hold a comma or quote; quote what needs it.
void append_field(std::string& line, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(text);
    return;
  }
  line.push_back('"');
  for (const char c : text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

class CsvWriter final : public PointWriter {
 public:
  explicit CsvWriter(OutputFile& output) : output_(output) { output_.write(csv_header() + "\n"); }

  void render(const GridPoint& where, const design::Point& point, std::string& line) const override {
    // Each worker thread keeps its own row, so that its strings keep their
    // storage from point to point.
    thread_local Row row;
    fill_row(where, point, row);
    line.clear();
    for (std::size_t c = 0; c < column_count; ++c) {
      if (c > 0) line.push_back(',');
      if (row[c].present) append_field(line, row[c].text);
    }
    line.push_back('\n');
  }

  void point(const GridPoint&, const design::Point&, const std::string& rendered) override {
    output_.write(rendered);
  }

  void finish() override { output_.commit(); }

 private:
  OutputFile& output_;
};

}  // namespace

std::string csv_header() {
  std::string header;
  for (const Column& column : columns) {
    if (!header.empty()) header.push_back(',');
    header.append(column.name);
  }
  return header;
}

std::unique_ptr<PointWriter> make_csv_writer(OutputFile& output) {
  return std::make_unique<CsvWriter>(output);
}

}  // namespace cli
