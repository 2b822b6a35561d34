// The results as one JSON document:
//   {"rfstage": VERSION, "device": PATH, "points": [{COLUMN: VALUE, ...}, ...]}
// written by hand because it streams point by point in bounded memory and
// holds only flat objects of numbers, short strings, booleans and null.

#include <cstdio>

#include "cli/columns.hpp"
#include "cli/writers.hpp"

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
  if (lead == 0xED && byte(i + 1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;
  if (lead == 0xF4 && byte(i + 1) >= 0x90) return 0;
  return length;
}

class JsonWriter final : public PointWriter {
 public:
  JsonWriter(OutputFile& output, std::string_view version, std::string_view device,
             const ModelSettings& settings)
      : output_(output), shown_(shown_columns(settings)) {
    output_.write("{\"rfstage\": " + json_string(version) + ", \"device\": " + json_string(device) +
                  ", \"points\": [");
  }

  void render(const GridPoint& where, const PointResult& point, std::string& text) const override {
    render_json_point(where, point, shown_, text);
  }

  void point(const GridPoint&, const PointResult&, const std::string& rendered) override {
    output_.write(first_ ? "\n" : ",\n");
    first_ = false;
    output_.write(rendered);
  }

  void finish() override {
    output_.write(first_ ? "]}\n" : "\n]}\n");
    output_.commit();
  }

 private:
  OutputFile& output_;
  std::vector<std::size_t> shown_;
  bool first_ = true;
};

}  // namespace

void render_json_point(const GridPoint& where, const PointResult& point,
                       const std::vector<std::size_t>& shown, std::string& text) {
  // A row of its own for each point: a thread_local one would need a
  // destructor registered per thread, which the C library cannot refuse
  // gracefully when memory runs out (it aborts the process).
  Row row;
  fill_row(where, point, row);
  // clear and push_back rather than assign("{"): GCC 12 warns falsely
  // (-Wrestrict) on the inlined assign of a literal here.
  text.clear();
  text.push_back('{');
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::size_t c = shown[i];
    if (i > 0) text.append(", ");
    text.push_back('"');
    text.append(columns[c].name);
    text.append("\": ");
    if (!row[c].present)
      text.append("null");
    else if (columns[c].kind == CellKind::text)
      text.append(json_string(row[c].text));
    else
      text.append(row[c].text);
  }
  text.push_back('}');
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out.append(escape);
      ++i;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (const std::size_t length = utf8_length(text, i); length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // A byte that is not UTF-8 (a Latin-1 file name): its code point.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out.append(escape);
      ++i;
    }
  }
  out.push_back('"');
  return out;
}

std::unique_ptr<PointWriter> make_json_writer(OutputFile& output, std::string_view version,
                                              std::string_view device, const ModelSettings& settings) {
  return std::make_unique<JsonWriter>(output, version, device, settings);
}

}  // namespace cli
