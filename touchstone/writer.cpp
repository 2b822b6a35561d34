/*
 * Builds the whole file text in one string: comment lines, the option line, then one line per
 * record. Both public overloads share one template, whose number type decides how many digits are
 * written. Records are checked while they are written, so bad input throws midway and the partial
 * text is dropped.
 */
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "touchstone/touchstone.hpp"

namespace touchstone {
namespace {

// std::to_chars without a format gives the shortest decimal that reads back
// to the same value of the argument's own type.
template <typename Number>
void append_number(std::string& out, Number value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a Touchstone file cannot hold a non-finite value");
  char buffer[64];
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_comment_lines(std::string& out, const std::string& comment) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t stop = comment.find_first_of("\r\n", start);
    const std::string_view line =
        std::string_view(comment).substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    out += '!';
    if (!line.empty()) out += ' ';
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      // This works on bytes, so a two-byte UTF-8 character becomes two question marks.
      out += byte == '\t' ? ' ' : (byte >= 0x20 && byte < 0x7F ? c : '?');
    }
    out += '\n';
    if (stop == std::string::npos) break;
    // CR LF counts as one break: in "a\r\nb" stop is 1 and the next start is 3, where a step of 1
    // would add a bare "!" line.
    start = stop + (comment.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
  }
}

template <typename Number>
std::string write(const std::vector<std::string>& header_comments,
                  const std::vector<BasicWriteRecord<Number>>& records) {
  if (records.empty()) throw std::invalid_argument("a Touchstone file needs at least one record");
  std::string out;
  out.reserve(128 + 16 * header_comments.size() + 120 * records.size());
  for (const std::string& comment : header_comments) append_comment_lines(out, comment);
  out += "# MHZ S MA R 50\n";
  const BasicWriteRecord<Number>* previous = nullptr;
  for (const auto& record : records) {
    // The negated comparison refuses a NaN as well as an equal or falling frequency.
    if (previous && !(record.frequency_mhz > previous->frequency_mhz)) {
      throw std::invalid_argument("Touchstone frequencies must increase");
    }
    previous = &record;
    append_number(out, record.frequency_mhz);
    // The two-port order of version 1: N11 N21 N12 N22.
    for (const BasicPolar<Number>& value : {record.s11, record.s21, record.s12, record.s22}) {
      out += ' ';
      append_number(out, value.magnitude);
      out += ' ';
      append_number(out, value.degrees);
    }
    out += '\n';
  }
  return out;
}

}  // namespace

std::string write_v1(const std::vector<std::string>& header_comments,
                     const std::vector<WriteRecord>& records) {
  return write(header_comments, records);
}

std::string write_v1(const std::vector<std::string>& header_comments,
                     const std::vector<SingleWriteRecord>& records) {
  return write(header_comments, records);
}

}  // namespace touchstone
