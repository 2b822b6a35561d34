/*
 * Turns the cells of a design record into text, either as CSV cells and rows or as JSON objects
 * and strings. Row functions read each column's cell from the record and put it into a RowBuffer
 * on the stack, which appends to the caller's string when it fills up or is flushed. Text that
 * needs quoting or escaping goes straight to that string, so the buffer is flushed first to keep
 * the output in order. JSON strings keep valid UTF-8 as it is and escape control characters and
 * stray bytes.
 */
#include "results/cell_text.hpp"

#include <cstdio>
#include <cstring>

#include "design/number_text.hpp"

namespace results {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; 80 to BF are
  // continuation bytes and cannot lead.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  // A sequence cut off by the end of the text is refused before its missing bytes are read: lead
  // C3 at i = 2 of 3 bytes gives 4 > 3.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
  // ED A0 80 would decode to U+D800, the first surrogate.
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

// A row's cells gathered on the stack and appended to the text in one
// piece: an append a cell cost about as much as the digits themselves.
class RowBuffer {
 public:
  // There is no flush on destruction, so whoever makes a buffer must end with flushed() or lose
  // the tail of the row.
  explicit RowBuffer(std::string& text) : text_(text) {}
  // A copied end_ would still point into the other object's buffer_.
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;

  void put(char c) {
    make_room(1);
    *end_++ = c;
  }
  void put(std::string_view piece) {
    // Pieces over 512 bytes skip the buffer; what was put before them is flushed first, so the
    // order holds.
    if (piece.size() > capacity / 2) {
      flushed().append(piece);
      return;
    }
    make_room(piece.size());
    std::memcpy(end_, piece.data(), piece.size());
    end_ += piece.size();
  }
  void put(design::Number number) {
    // write_number writes straight into the buffer, so room for the longest number is reserved
    // beforehand.
    make_room(design::longest_number);
    end_ = design::write_number(end_, number);
  }
  // The text with everything put so far, to append to directly.
  std::string& flushed() {
    text_.append(buffer_, static_cast<std::size_t>(end_ - buffer_));
    end_ = buffer_;
    return text_;
  }

 private:
  static constexpr std::size_t capacity = 1024;
  // One flush frees at most capacity bytes, so size must not exceed that.
  void make_room(std::size_t size) {
    if (size > static_cast<std::size_t>(buffer_ + capacity - end_)) flushed();
  }

  std::string& text_;
  char buffer_[capacity];
  char* end_ = buffer_;
};

void put_csv_cell(RowBuffer& row, const Cell& cell) {
  switch (cell.holds) {
    case Cell::Holds::nothing: return;
    case Cell::Holds::number: row.put(cell.number); return;
    case Cell::Holds::flag: row.put(cell.flag ? "true" : "false"); return;
    case Cell::Holds::text: break;
  }
  // Only the error text could hold a comma or quote; quote what needs it.
  if (cell.text.find_first_of(",\"\r\n") == std::string_view::npos) {
    row.put(cell.text);
    return;
  }
  // Quotes inside the text are doubled: a"b is written as "a""b".
  std::string& line = row.flushed();
  line.push_back('"');
  for (const char c : cell.text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

void put_json_value(RowBuffer& row, const Cell& cell) {
  switch (cell.holds) {
    case Cell::Holds::nothing: row.put("null"); return;
    case Cell::Holds::number: row.put(cell.number); return;
    case Cell::Holds::flag: row.put(cell.flag ? "true" : "false"); return;
    case Cell::Holds::text: append_json_string(row.flushed(), cell.text); return;
  }
}

}  // namespace

void append_csv_cell(std::string& line, const Cell& cell) {
  RowBuffer row(line);
  put_csv_cell(row, cell);
  row.flushed();
}

void append_csv_row(std::string& line, const design::Record& record,
                    const std::vector<const Column*>& columns) {
  RowBuffer row(line);
  bool first = true;
  for (const Column* column : columns) {
    if (!first) row.put(',');
    first = false;
    put_csv_cell(row, column->read(record));
  }
  row.put('\n');
  row.flushed();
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
  RowBuffer row(text);
  row.put('{');
  bool first = true;
  for (const Column* column : columns) {
    if (!first) row.put(", ");
    first = false;
    row.put('"');
    // The name is written unescaped, so a column name must not hold a quote, backslash or control
    // character.
    row.put(column->name);
    row.put("\": ");
    put_json_value(row, column->read(record));
  }
  row.put('}');
  row.flushed();
}

}  // namespace results
