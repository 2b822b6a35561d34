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
  CsvWriter(OutputFile& output, const ModelSettings& settings)
      : output_(output), shown_(shown_columns(settings)) {
    output_.write(csv_header(settings) + "\n");
  }

  void render(const GridPoint& where, const PointResult& point, std::string& line) const override {
    // A row of its own for each point: a thread_local one would need a
    // destructor registered per thread, which the C library cannot refuse
    // gracefully when memory runs out (it aborts the process).
    Row row;
    fill_row(where, point, row);
    line.clear();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      if (i > 0) line.push_back(',');
      const Cell& cell = row[shown_[i]];
      if (cell.present) append_field(line, cell.text);
    }
    line.push_back('\n');
  }

  void point(const GridPoint&, const PointResult&, const std::string& rendered) override {
    output_.write(rendered);
  }

  void finish() override { output_.commit(); }

 private:
  OutputFile& output_;
  std::vector<std::size_t> shown_;
};

}  // namespace

std::string csv_header(const ModelSettings& settings) {
  std::string header;
  for (const std::size_t c : shown_columns(settings)) {
    if (!header.empty()) header.push_back(',');
    header.append(columns[c].name);
  }
  return header;
}

std::unique_ptr<PointWriter> make_csv_writer(OutputFile& output, const ModelSettings& settings) {
  return std::make_unique<CsvWriter>(output, settings);
}

}  // namespace cli
