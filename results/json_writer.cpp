// The results as one JSON document:
//   {"rfstage": VERSION, "device": PATH, "points": [{COLUMN: VALUE, ...}, ...]}
// written by hand because it streams point by point in bounded memory and
// holds only flat objects of numbers, short strings, booleans and null.

#include "results/cell_text.hpp"
#include "results/writers.hpp"

namespace results {

namespace {

class JsonWriter final : public PointWriter {
 public:
  JsonWriter(OutputFile& output, const RunDescription& run, std::vector<const Column*> columns)
      : output_(output), columns_(std::move(columns)) {
    output_.write("{\"rfstage\": " + json_string(run.version) + ", \"device\": " + json_string(run.device) +
                  ", \"points\": [");
  }

  // Each object after the grid's first follows a comma: a point's text
  // depends on nothing but its record.
  void render(const design::Record& record, std::string& text) const override {
    text.append(record.index == 0 ? "\n" : ",\n");
    append_json_object(text, record, columns_);
  }

  void point(const design::Record&) override { first_ = false; }
  void rendered(std::string& texts) override { output_.take(texts); }

  void finish() override {
    output_.write(first_ ? "]}\n" : "\n]}\n");
    output_.commit();
  }

 private:
  OutputFile& output_;
  std::vector<const Column*> columns_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<PointWriter> make_json_writer(OutputFile& output, const RunDescription& run,
                                              std::vector<const Column*> columns) {
  return std::make_unique<JsonWriter>(output, run, std::move(columns));
}

}  // namespace results
