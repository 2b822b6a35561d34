#include "results/cell_text.hpp"

#include <cstdio>

#include "design/number_text.hpp"

namespace results {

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

void append_code_point(std::string& out, unsigned char c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", c);
  out.append(escape);
}

}  // namespace

void append_csv_cell(std::string& line, const Cell& cell) {
  switch (cell.holds) {
    case Cell::Holds::nothing: return;
    case Cell::Holds::number: design::append_number(line, cell.number); return;
    case Cell::Holds::flag: line.append(cell.flag ? "true" : "false"); return;
    case Cell::Holds::text: break;
  }
  // Only the error text could hold a comma or quote; quote what needs it.
  if (cell.text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(cell.text);
    return;
  }
  line.push_back('"');
  for (const char c : cell.text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

void append_json_value(std::string& text, const Cell& cell) {
  switch (cell.holds) {
    case Cell::Holds::nothing: text.append("null"); return;
    case Cell::Holds::number: design::append_number(text, cell.number); return;
    case Cell::Holds::flag: text.append(cell.flag ? "true" : "false"); return;
    case Cell::Holds::text: append_json_string(text, cell.text); return;
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c >= 0x20 && c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c >= 0x80 && (length = utf8_length(text, i)) > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // A control character, or a byte that is not UTF-8 (a Latin-1 file
      // name): its code point.
      append_code_point(out, c);
      ++i;
    }
  }
  out.push_back('"');
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

void append_json_object(std::string& text, const design::Record& record,
                        const std::vector<const Column*>& columns) {
  text.push_back('{');
  bool first = true;
  for (const Column* column : columns) {
    if (!first) text.append(", ");
    first = false;
    text.push_back('"');
    text.append(column->name);
    text.append("\": ");
    append_json_value(text, column->read(record));
  }
  text.push_back('}');
}

}  // namespace results
