#pragma once
// Lines and the numbers on them: the reader's lowest layer, shared by the
// pass that reads a file in order and the read-ahead that reads pieces of it
// at the same time. Knows nothing of what a line means.

#include <cstddef>
#include <string>
#include <string_view>

#include "touchstone/touchstone.hpp"

namespace touchstone {

// A longer line is refused: no Touchstone line comes near it, and a reader
// that waited for the end of one would hold any amount of input (a device
// such as /dev/zero has no line end at all).
inline constexpr std::size_t longest_line = std::size_t{1} << 20;

bool is_blank(char c);
std::string_view trim(std::string_view text);
char lower(char c);
std::string lowered(std::string_view text);

// A token as it may appear in a message: printable ASCII, other bytes as
// \xNN, cut after 40 characters, in single quotes ("'1\xB5'").
std::string shown(std::string_view token);
// The shortest text that reads back to `value` ("0.1", "1e+300").
std::string number_text(double value);
// Comment text as UTF-8: valid UTF-8 as it is, anything else taken as Latin-1.
std::string comment_as_utf8(std::string_view text);

const char* skip_blanks(const char* p, const char* end);
// The text from p to the next blank or `end`.
std::string_view token_at(const char* p, const char* end);

enum class NumberStatus { ok, not_a_number, out_of_range };

// Reads the number that starts at p and must end at a blank or at `end`
// (correctly rounded, no locale; a leading '+' is allowed, "inf" and "nan"
// are not numbers). On success p moves past it.
NumberStatus read_number(const char*& p, const char* end, double& value);

// A line split at its first '!': the content before it without leading
// blanks, and the comment after it.
struct Line {
  std::string_view content;
  std::string_view comment;
  bool has_comment = false;
};
Line split_line(std::string_view line);

// Cuts a text into lines, each ended by LF, CR LF or CR. Each line end is
// searched for once, however the lines are taken, so that a file with only
// CR line ends is not searched to its end for an LF on every line.
class LineSplitter {
 public:
  LineSplitter() = default;
  explicit LineSplitter(std::string_view text, std::size_t position = 0) { reset(text, position); }

  // The next line, without its end. With `whole` false the text may go on
  // beyond its end, so a line whose end is not in it (no LF or CR, or a CR
  // as the last byte, which an LF may follow) is not taken: false, and the
  // position stays. With `whole` true such a line is the last one. False
  // also at the end of the text.
  bool next(std::string_view& line, bool whole);

  std::size_t position() const { return position_; }
  // Goes on from `position` (forward) in the same text.
  void move_to(std::size_t position) { position_ = position; }
  // A new text (the old one moved or grew), going on from `position`.
  void reset(std::string_view text, std::size_t position);
  std::string_view text() const { return text_; }

 private:
  std::size_t find(std::size_t from, char c) const;

  std::string_view text_;
  std::size_t position_ = 0;
  // Where the next LF and CR are at or after position_, or the text's size
  // when there is none; unknown (npos) after a reset.
  std::size_t lf_ = std::string_view::npos;
  std::size_t cr_ = std::string_view::npos;
};

// The numbers of one line's content, read one at a time as they are taken,
// so that a fault in a record shows before a bad token after it. A token
// that is not a number is a ReadError at `line` of `path`.
class LineNumbers {
 public:
  LineNumbers(std::string_view content, const std::string& path, int line)
      : p_(content.data()), end_(content.data() + content.size()), path_(path), line_(line) {}
  bool at_end() {
    p_ = skip_blanks(p_, end_);
    return p_ == end_;
  }
  // The next number (after at_end() said there is one); `what` names it in
  // a message ("the frequency").
  double take(const char* what);

 private:
  const char* p_;
  const char* end_;
  const std::string& path_;
  int line_;
};

}  // namespace touchstone
