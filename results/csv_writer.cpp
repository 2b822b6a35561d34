// The results as CSV (RFC 4180, LF line ends): the header, then one line a
// point.

#include "results/cell_text.hpp"
#include "results/writers.hpp"

namespace results {

namespace {

// Borrows the output file, which must outlive the writer. The constructor writes the header, so it
// comes before any row.
class CsvWriter final : public PointWriter {
 public:
  CsvWriter(OutputFile& output, std::vector<const Column*> columns)
      : output_(output), columns_(std::move(columns)) {
    output_.write(csv_header(columns_) + "\n");
  }

  // Appends to the caller's buffer and changes no member, so a row depends on its record and the
  // columns alone.
  void render(const design::Record& record, std::string& line) const override {
    append_csv_row(line, record, columns_);
  }

  // Nothing to keep per record: the row's text arrives through rendered().
  void point(const design::Record&) override {}
  void rendered(std::string& texts) override { output_.take(texts); }

  void finish() override { output_.commit(); }

 private:
  OutputFile& output_;
  std::vector<const Column*> columns_;
};

}  // namespace

// Names go in unquoted, so a column name must not contain a comma or quote.
std::string csv_header(const std::vector<const Column*>& columns) {
  std::string header;
  for (const Column* column : columns) {
    if (!header.empty()) header.push_back(',');
    header.append(column->name);
  }
  return header;
}

std::unique_ptr<PointWriter> make_csv_writer(OutputFile& output, std::vector<const Column*> columns) {
  return std::make_unique<CsvWriter>(output, std::move(columns));
}

}  // namespace results
