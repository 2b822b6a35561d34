// The reader works on the whole file in memory: lines are found with memchr
// and numbers read with std::from_chars (correctly rounded, no locale, no
// stream per number), which keeps large files fast. Given a Parallelism, it
// reads the numbers of a large file's data ahead in pieces at the same time
// (reading numbers is most of the work) and then goes through the file in
// order as always, taking those numbers instead of reading them again, so
// that records, warnings and the first error come out exactly the same.

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "touchstone/conversion.hpp"
#include "touchstone/touchstone.hpp"

namespace touchstone {

namespace {

// Standard input goes by the name "-" internally; only messages show it as <stdin>.
std::string display_name(std::string_view name) { return name == "-" ? "<stdin>" : std::string(name); }

std::string location(const std::string& path, int line) {
  return display_name(path) + (line > 0 ? ":" + std::to_string(line) : std::string());
}

}  // namespace

// The base class is initialised before the members, so location() still sees the full path before
// it is moved into path_.
ReadError::ReadError(std::string path, int line, const std::string& problem)
    : std::runtime_error(location(path, line) + ": " + problem),
      path_(std::move(path)),
      line_(line),
      problem_(problem) {}

namespace {

constexpr double radians_per_degree = std::numbers::pi / 180.0;
constexpr double degrees_per_radian = 180.0 / std::numbers::pi;

// CR is not a blank: it ends a line, so the line splitters have already removed it.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII only and independent of the locale, so keywords compare the same everywhere.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower(c);
  return result;
}

// A token as it may appear in a message: printable ASCII, other bytes as
// \xNN, cut after 40 characters.
std::string shown(std::string_view token) {
  std::string result;
  // The limit counts bytes of the token, not characters of the result: 40 unprintable bytes give
  // 160 characters of escapes.
  for (std::size_t i = 0; i < token.size() && i < 40; ++i) {
    const auto byte = static_cast<unsigned char>(token[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      result += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      result += escaped;
    }
  }
  if (token.size() > 40) result += "...";
  return "'" + result + "'";
}

std::string number_text(double value) {
  char buffer[32];
  // to_chars without a precision writes the shortest text that reads back as the same double, so
  // 0.1 appears as 0.1. 32 bytes hold any double in this form, hence no error check.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // The lead byte decides how many continuation bytes must follow. 0xC0, 0xC1 and everything
    // above 0xF4 cannot start a UTF-8 sequence, nor can a stray continuation byte.
    const auto lead = static_cast<unsigned char>(text[i]);
    int continuation = 0;
    if (lead < 0x80) {
      continuation = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before the loop below could read past
    // it: a lone 0xC3 has i + 1 equal to the size.
    if (i + continuation >= text.size() && continuation > 0) return false;
    for (int k = 1; k <= continuation; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += continuation + 1;
  }
  return true;
}

// Comments from instruments come in UTF-8 or Latin-1; keep them as UTF-8.
std::string comment_as_utf8(std::string_view text) {
  if (valid_utf8(text)) return std::string(text);
  std::string result;
  result.reserve(text.size() + text.size() / 4);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      result += c;
    } else {
      // Latin-1 bytes equal their code points, so each one from 0x80 up becomes two bytes: 0xE9
      // gives 0xC3 0xA9.
      result += static_cast<char>(0xC0 | (byte >> 6));
      result += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return result;
}

// out_of_range is kept apart so that a well-formed number such as 1e999 gets its own message
// instead of being called not a number.
enum class NumberStatus { ok, not_a_number, out_of_range };

// Reads the number that starts at p and must end at a blank or at `end`.
NumberStatus read_number(const char*& p, const char* end, double& value) {
  // On ok and out_of_range p moves past the number; on not_a_number it stays where it was. Callers
  // that quote the token must therefore remember its start.
  const char* start = p;
  if (start != end && *start == '+') ++start;  // from_chars takes no plus sign
  // Without this test "+-5" would pass, because from_chars accepts the minus left after the plus
  // is skipped.
  if (start != p && start != end && (*start == '-' || *start == '+')) return NumberStatus::not_a_number;
  const auto [next, error] = std::from_chars(start, end, value);
  if (error == std::errc::result_out_of_range) {
    p = next;
    return NumberStatus::out_of_range;
  }
  // from_chars stops at the first character it cannot use, so "1.5x" and "1,5" are caught by what
  // follows the number, not by the error code.
  if (error != std::errc{} || (next != end && !is_blank(*next))) return NumberStatus::not_a_number;
  if (!std::isfinite(value)) return NumberStatus::not_a_number;  // "inf", "nan"
  p = next;
  return NumberStatus::ok;
}

// Only finds the end of the token; the caller has to move its own pointer.
std::string_view token_at(const char* p, const char* end) {
  const char* stop = p;
  while (stop != end && !is_blank(*stop)) ++stop;
  return {p, static_cast<std::size_t>(stop - p)};
}

const char* skip_blanks(const char* p, const char* end) {
  while (p != end && is_blank(*p)) ++p;
  return p;
}

enum class Unit { hz, khz, mhz, ghz };
enum class Format { ma, db, ri };
enum class MatrixFormat { full, lower, upper };

// These values apply to whatever the option line leaves out: "# MHz" alone means MHz, S, MA and R
// 50.
struct Options {
  Unit unit = Unit::ghz;
  char parameter = 'S';
  Format format = Format::ma;
  double r = 50.0;
};

double hz_per_unit(Unit unit) {
  switch (unit) {
    case Unit::hz: return 1.0;
    case Unit::khz: return 1e3;
    case Unit::mhz: return 1e6;
    case Unit::ghz: return 1e9;
  }
  return 1.0;
}

// Converts straight from the file's unit, not from hertz, so there is one rounding. It divides
// because 1e6 and 1e3 are exact doubles while 1e-6 is not.
double to_mhz(double value, Unit unit) {
  switch (unit) {
    case Unit::hz: return value / 1e6;
    case Unit::khz: return value / 1e3;
    case Unit::mhz: return value;
    case Unit::ghz: return value * 1e3;
  }
  return value;
}

// The port count a version 1 file takes from its .sNp name; 2 for any other
// name (standard input included).
long ports_from_name(std::string_view name) {
  // Only the part after the last slash counts, so a dot in a directory name is not taken for the
  // start of the extension.
  const auto slash = name.find_last_of('/');
  const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return 2;
  const auto ext = base.substr(dot + 1);
  // At least one character must stand between s and p. For "amp.S2P" the extension is S2P and the
  // digits are 2; for "amp.sp" the function falls back to 2.
  if (ext.size() < 3 || lower(ext.front()) != 's' || lower(ext.back()) != 'p') return 2;
  const auto digits = ext.substr(1, ext.size() - 2);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 2;
  // Six digits at most keep stol from overflowing. LONG_MAX stands for a larger number, which
  // start() words as "many".
  if (digits.size() > 6) return LONG_MAX;
  return std::stol(std::string(digits));
}

// One line of numbers read ahead.
struct NumberLine {
  std::size_t line;   // lines from the start of its piece: 1 for the piece's first line
  std::size_t count;  // how many numbers it holds
};

// A piece of the data, from a line start to just after an LF (or to the end
// of the text), with the numbers of its lines read ahead. Reading ahead
// stops at the first line that is not just numbers and a comment (an option
// line, a keyword, a token that is not a number): the reader takes the text
// from there, and its messages for it stay its own.
struct Piece {
  // begin, end and stop are offsets into the reader's text after a byte order mark has been
  // removed, the same scale as Reader::pos_.
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<NumberLine> lines;  // lines that hold numbers; blank and comment lines are left out
  std::vector<double> numbers;
  std::size_t stop = 0;           // where reading ahead ended
  std::size_t lines_to_stop = 0;  // lines between begin and stop
};

// Makes the operating system back the whole pages in [begin, begin + bytes)
// with memory now, as writing to them would; their contents stay as they
// are. Only a matter of speed: without MADV_POPULATE_WRITE (Linux 5.14) it
// does nothing.
void prefault([[maybe_unused]] char* begin, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(begin) % page;
  // With 4096-byte pages and a begin 100 bytes into one, the first whole page starts 3996 bytes
  // on. The partial pages at both ends are left alone.
  const std::size_t first = misalignment == 0 ? 0 : page - misalignment;  // the first whole page
  if (bytes <= first) return;
  const std::size_t length = (bytes - first) / page * page;
  // The result is ignored on purpose: if the call fails, the pages are faulted in later when they
  // are written.
  if (length > 0) ::madvise(begin + first, length, MADV_POPULATE_WRITE);
#endif
}

// Lines end as in Reader::next_line: LF, CR LF or CR.
void read_ahead(std::string_view text, Piece& piece) {
  const char* const data = text.data();
  // Looks no further than the end of the piece and returns that end when nothing is found, so
  // std::min below needs no special case.
  auto find = [&](std::size_t from, char c) {
    const void* at = std::memchr(data + from, c, piece.end - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - data) : piece.end;
  };
  // A number takes at least two bytes with its blank; most take far more.
  piece.numbers.reserve((piece.end - piece.begin) / 8 + 16);
  std::size_t pos = piece.begin;
  std::size_t lf = find(pos, '\n');
  std::size_t cr = find(pos, '\r');
  std::size_t lines = 0;
  while (pos < piece.end) {
    // A position is searched again only once pos has passed it. Searching for both bytes on every
    // line would rescan the whole piece each time when the file has no CR.
    if (lf < pos) lf = find(pos, '\n');
    if (cr < pos) cr = find(pos, '\r');
    const std::size_t line_start = pos;
    const std::size_t stop = std::min(lf, cr);
    // Looks at the whole text, not only the piece. When no line end is left, stop is piece.end and
    // this value means nothing, which is why the next line tests for the end first.
    const bool crlf = stop == cr && cr + 1 < text.size() && text[cr + 1] == '\n';
    pos = stop == piece.end ? stop : stop + (crlf ? 2 : 1);

    const char* p = data + line_start;
    const char* end = data + stop;
    if (const void* bang = std::memchr(p, '!', static_cast<std::size_t>(end - p)))
      end = static_cast<const char*>(bang);
    p = skip_blanks(p, end);
    if (p == end) {
      // Blank and comment lines get no entry, but they must be counted or the line numbers of the
      // records after them would be wrong.
      ++lines;
      continue;
    }
    const std::size_t first_number = piece.numbers.size();
    // Option and keyword lines change the reader's state, so reading ahead must not go beyond
    // them.
    bool plain = *p != '#' && *p != '[';
    while (plain) {
      p = skip_blanks(p, end);
      if (p == end) break;
      double value;
      if (read_number(p, end, value) != NumberStatus::ok) {
        plain = false;
        break;
      }
      piece.numbers.push_back(value);
    }
    if (!plain) {
      // Drops the numbers already taken from this line. The stop is set to the line's start, so
      // the reader reads the whole line as text and reports the bad token itself.
      piece.numbers.resize(first_number);
      piece.stop = line_start;
      piece.lines_to_stop = lines;
      return;
    }
    // Incremented first, which makes the stored number start at 1. A piece of "1 2 3", a blank
    // line and "4 5" gives the entries {1, 3} and {3, 2} and three lines to the stop.
    ++lines;
    piece.lines.push_back({lines, piece.numbers.size() - first_number});
  }
  piece.stop = piece.end;
  piece.lines_to_stop = lines;
}

// Goes through the text once, in order. pos_ is the start of the next line and line_ the number of
// the last one taken; both must move together, whether a line comes from next_line or from a piece
// read ahead. content_ and comment_ are views into the text, so the text must outlive the reader.
// Network records are gathered in values_ and become part of device_ when complete; the first
// error ends the reading with a ReadError.
class Reader {
 public:
  Reader(std::string_view text, std::string_view name, const Parallelism* parallelism)
      : text_(text), parallelism_(parallelism) {
    device_.name = std::string(name);
    static constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
    // Removed before any offset is taken; otherwise the first line would not begin with '#' or
    // '['.
    if (text_.substr(0, 3) == utf8_bom) text_.remove_prefix(3);
  }

  Device run() {
    if (text_.substr(0, 2) == "\xFF\xFE" || text_.substr(0, 2) == "\xFE\xFF")
      fail(1, "the file is UTF-16 text; a Touchstone file is ASCII");
    // Sets up what next_line relies on: lf_ and cr_ hold the next LF and CR from pos_ on, or the
    // size of the text when there is none.
    lf_ = find(0, '\n');
    cr_ = find(0, '\r');
    for (;;) {
      // Tested before each line, because the data state is reached only after a line has been
      // handled: the first data line in version 1, [Network Data] in version 2.
      if (parallelism_ && !read_ahead_started_ && in_data_state()) start_reading_ahead();
      take_pieces();
      if (!next_line()) break;
      // Only comments on lines of their own, option lines and keyword lines are candidates. This
      // comes before the line is handled, so the comment on the [Network Data] line itself is
      // still kept.
      if (content_.empty() || content_.front() == '#' || content_.front() == '[') keep_header_comment();
      if (content_.empty()) continue;
      // The first line with content decides the version; blank and comment lines before it do not.
      if (!started_) start();
      if (device_.version == 1) {
        v1_line();
      } else {
        v2_line();
      }
    }
    finish();
    return std::move(device_);
  }

 private:
  // ---- reading ahead ----

  // Whether a line of plain numbers here would be network or noise data.
  bool in_data_state() const {
    // in_data_ stays set once version 1 data has begun, so noise rows count as well. The first
    // data line goes through the text path, where it also fixes the record layout.
    if (device_.version == 1) return started_ && option_seen_ && in_data_;
    return !after_end_ && (section_ == Section::network || section_ == Section::noise);
  }

  void start_reading_ahead() {
    // Set before the size test, so that a file too small for reading ahead is not examined again
    // on every line.
    read_ahead_started_ = true;
    const std::size_t rest = text_.size() - pos_;
    // The minimum is taken as at least 1, so an empty rest makes no pieces.
    if (!parallelism_->run || rest < std::max<std::size_t>(parallelism_->minimum_bytes, 1)) return;
    const std::size_t count = std::max<std::size_t>(parallelism_->pieces, 1);
    std::size_t begin = pos_;
    for (std::size_t i = 1; i <= count && begin < text_.size(); ++i) {
      std::size_t end = text_.size();
      if (i < count) {
        // Each even split point moves on to just after the next LF. With 1000 bytes left and 4
        // pieces the targets are 250, 500 and 750 bytes on. The maximum matters when a long line
        // has carried the previous piece beyond this target. Without any LF the first piece takes
        // everything.
        end = find(std::max(begin, pos_ + rest / count * i), '\n');
        if (end < text_.size()) ++end;
      }
      Piece piece;
      piece.begin = begin;
      piece.end = end;
      pieces_.push_back(std::move(piece));
      begin = end;
    }
    // The room kept for the records is fresh memory, faulted in page by
    // page as the records are written in order; the tasks fault it in
    // beforehand, each a part, which takes that work off the serial pass.
    auto* const room = reinterpret_cast<char*>(device_.network.data() + device_.network.size());
    const std::size_t room_bytes =
        (device_.network.capacity() - device_.network.size()) * sizeof(NetworkRecord);
    const std::size_t count_made = pieces_.size();
    // Each task writes only its own element of pieces_, so no lock is needed, but the vector must
    // not grow meanwhile. run must not return before the tasks are done, because take_pieces reads
    // their results straight away.
    parallelism_->run(count_made, [this, room, room_bytes, count_made](std::size_t i) {
      prefault(room + room_bytes / count_made * i,
               i + 1 == count_made ? room_bytes - room_bytes / count_made * i : room_bytes / count_made);
      read_ahead(text_, pieces_[i]);
    });
  }

  // Takes the numbers read ahead for the pieces that start here.
  void take_pieces() {
    // After a piece that stopped early, the lines from its stop are read as text until pos_
    // reaches the begin of the next piece, whose numbers can then be used again.
    while (next_piece_ < pieces_.size() && pieces_[next_piece_].begin <= pos_) {
      Piece& piece = pieces_[next_piece_++];
      // The state is tested anew for each piece, since a keyword read in between may have ended
      // the data. A piece that would take line_ to INT_MAX is left to next_line, which reports too
      // many lines.
      const bool usable = piece.begin == pos_ && in_data_state() &&
                          piece.lines_to_stop < static_cast<std::size_t>(INT_MAX - line_);
      if (usable) take_piece(piece);
      piece = Piece{};  // its memory is not needed any more
    }
  }

  void take_piece(const Piece& piece) {
    const int base_line = line_;
    const double* numbers = piece.numbers.data();
    for (const NumberLine& numbers_line : piece.lines) {
      // Must be set before the data functions run: they store it as the record's line and use it
      // in messages.
      line_ = base_line + static_cast<int>(numbers_line.line);
      ReadNumbers in{numbers, numbers + numbers_line.count};
      numbers += numbers_line.count;
      if (device_.version == 1) {
        v1_data(in);
      } else {
        v2_data(in);
      }
    }
    // Lines without numbers after the last entry count too. next_line carries on at the stop and
    // refreshes lf_ and cr_ itself because they now lie behind pos_.
    line_ = base_line + static_cast<int>(piece.lines_to_stop);
    pos_ = piece.stop;
  }

  // The numbers of a line as the data functions take them, from its text
  // (reading each when it is taken, so that errors come in token order) or
  // read ahead.
  struct TextNumbers {
    const Reader& reader;
    const char* p;
    const char* end;
    bool at_end() {
      // Also moves p to the next token. number() expects no leading blank, so at_end must be
      // called between two takes.
      p = skip_blanks(p, end);
      return p == end;
    }
    double take(const char* what) { return reader.number(p, end, what); }
  };
  struct ReadNumbers {
    const double* p;
    const double* end;
    bool at_end() const { return p == end; }
    // The label is not needed, as these numbers have already been read without error. There is no
    // bounds check: the caller asks at_end first, except for the first number, which every listed
    // line has.
    double take(const char*) { return *p++; }
  };

  TextNumbers content_numbers() const { return {*this, content_.data(), content_.data() + content_.size()}; }

  // ---- lines ----

  // Moves to the next line (LF, CR LF or CR ends a line) and splits it into
  // content (leading blanks removed) and comment.
  bool next_line() {
    // A line end at the very end of the text does not produce another empty line.
    if (pos_ >= text_.size()) return false;
    if (line_ == INT_MAX) fail(line_, "too many lines");
    ++line_;
    // Each end-of-line byte is searched for once per occurrence, so CR-only
    // files do not rescan to the next LF on every line.
    if (lf_ < pos_) lf_ = find(pos_, '\n');
    if (cr_ < pos_) cr_ = find(pos_, '\r');
    // With "a\r\nb" the stop is 1 and the next line starts at 3; with "a\rb" it starts at 2.
    // Counting CR LF as two ends would double the line numbers.
    const std::size_t stop = std::min(lf_, cr_);
    std::string_view line = text_.substr(pos_, stop - pos_);
    const bool crlf = stop == cr_ && cr_ + 1 < text_.size() && text_[cr_ + 1] == '\n';
    pos_ = stop == text_.size() ? stop : stop + (crlf ? 2 : 1);

    has_comment_ = false;
    if (const void* bang = std::memchr(line.data(), '!', line.size())) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(bang) - line.data());
      // Everything after the first '!' is the comment, including further exclamation marks.
      comment_ = line.substr(at + 1);
      has_comment_ = true;
      line = line.substr(0, at);
    }
    std::size_t first = 0;
    while (first < line.size() && is_blank(line[first])) ++first;
    // Trailing blanks stay in the content; a line of blanks only becomes empty. The token loops
    // skip blanks before testing for the end.
    content_ = line.substr(first);
    return true;
  }

  std::size_t find(std::size_t from, char c) const {
    const void* at = std::memchr(text_.data() + from, c, text_.size() - from);
    // Returning the size when nothing is found also prevents a new search on later lines, since
    // next_line searches again only when the stored position is below pos_.
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : text_.size();
  }

  void keep_header_comment() {
    // in_data_ is not cleared after the network data, so comments on later keyword lines are not
    // kept either.
    if (!has_comment_ || in_data_ || after_end_) return;
    std::string_view text = comment_;
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    device_.comments.push_back(comment_as_utf8(text));
  }

  [[noreturn]] void fail(int line, const std::string& problem) const {
    throw ReadError(device_.name, line, problem);
  }

  void warn(int line, const std::string& text) {
    // Has the same "name:line: text" form as the message of a ReadError.
    device_.warnings.push_back(location(device_.name, line) + ": " + text);
  }

  // Reads the number at p (no leading blank), moving p past it.
  double number(const char*& p, const char* end, const char* what) const {
    double value;
    // read_number moves p past a number that is out of range, so the start is kept for quoting the
    // token.
    const char* at = p;
    switch (read_number(p, end, value)) {
      case NumberStatus::ok: return value;
      case NumberStatus::out_of_range:
        fail(line_, std::string(what) + " " + shown(token_at(at, end)) + " is beyond the range of double");
      case NumberStatus::not_a_number: break;
    }
    fail(line_, std::string(what) + " " + shown(token_at(at, end)) + " is not a number");
  }

  // ---- the start of the file ----

  void start() {
    started_ = true;
    // Only the version is settled here. run() then hands the same line to v2_line, which reads the
    // version number from it.
    if (content_.front() == '[' && keyword_name(content_) == "version") {
      device_.version = 2;
      return;
    }
    device_.version = 1;
    device_.version_text = "1.0";
    // The name matters only in version 1, where nothing in the text states the number of ports;
    // version 2 has a keyword for it.
    const long ports = ports_from_name(device_.name);
    if (ports != 2) {
      fail(line_, "the name says a " + (ports == LONG_MAX ? std::string("many") : std::to_string(ports)) +
                      "-port file (.s" + (ports == LONG_MAX ? std::string("N") : std::to_string(ports)) +
                      "p); only two-port files can be read");
    }
  }

  // ---- the option line ----

  void option_line() {
    if (option_seen_) {
      // Later option lines are ignored, as the format asks; a warning says so
      // because a second, different one often means two files pasted together.
      warn(line_, "a later option line is ignored (the one on line " + std::to_string(option_line_no_) +
                      " applies)");
      return;
    }
    option_seen_ = true;
    option_line_no_ = line_;
    device_.option_line = std::string(trim(content_));

    // Empty optionals tell a field that was not given from one that was. Repeating the same value,
    // as in "GHz GHz", passes; "GHz MHz" fails in set().
    std::optional<Unit> unit;
    std::optional<char> parameter;
    std::optional<Format> format;
    std::optional<double> r;
    // Skips the '#', which need not be followed by a blank.
    const char* p = content_.data() + 1;
    const char* end = content_.data() + content_.size();
    auto set = [this](auto& field, auto value, const char* what, std::string_view token) {
      if (field && *field != value)
        fail(line_, std::string("the option line gives two ") + what + " (" + shown(token) + ")");
      field = value;
    };
    for (;;) {
      p = skip_blanks(p, end);
      if (p == end) break;
      const std::string_view token = token_at(p, end);
      p += token.size();
      const std::string word = lowered(token);
      if (word == "hz") {
        set(unit, Unit::hz, "frequency units", token);
      } else if (word == "khz") {
        set(unit, Unit::khz, "frequency units", token);
      } else if (word == "mhz") {
        set(unit, Unit::mhz, "frequency units", token);
      } else if (word == "ghz") {
        set(unit, Unit::ghz, "frequency units", token);
      } else if (word == "s" || word == "y" || word == "z" || word == "h" || word == "g") {
        set(parameter, static_cast<char>(word[0] - 'a' + 'A'), "parameters", token);
      } else if (word == "ma") {
        set(format, Format::ma, "formats", token);
      } else if (word == "db") {
        set(format, Format::db, "formats", token);
      } else if (word == "ri") {
        set(format, Format::ri, "formats", token);
      } else if (word == "r") {
        // The resistance is a token of its own: "R 50" is read here, while "R50" ends up as an
        // unknown field.
        p = skip_blanks(p, end);
        if (p == end) fail(line_, "R in the option line needs a reference resistance");
        const std::string_view value_token = token_at(p, end);
        double value;
        if (read_number(p, end, value) != NumberStatus::ok) {
          fail(line_, "the reference resistance " + shown(value_token) +
                          " is not a real number (complex references are not supported)");
        }
        // The reference is later used as a divisor and under a square root, so zero must not get
        // through.
        if (!(value > 0)) fail(line_, "the reference resistance must be positive, not " + shown(value_token));
        set(r, value, "reference resistances", value_token);
      } else {
        fail(line_, "unknown option line field " + shown(token) +
                        " (expected HZ, KHZ, MHZ, GHZ, S, Y, Z, H, G, MA, DB, RI or R value)");
      }
    }
    if (unit) options_.unit = *unit;
    if (parameter) options_.parameter = *parameter;
    if (format) options_.format = *format;
    if (r) options_.r = *r;
    device_.parameter = options_.parameter;
    // One R holds for both ports. A version 2 [Reference] replaces the pair in prepare_records.
    device_.reference_ohms[0] = device_.reference_ohms[1] = options_.r;
  }

  // ---- version 1 ----

  void v1_line() {
    const char first = content_.front();
    if (first == '#') return option_line();
    if (first == '[') {
      fail(line_, "version 2 keyword [" + std::string(keyword_text(content_)) +
                      "] in a version 1 file (a version 2 file begins with [Version])");
    }
    if (!option_seen_) fail(line_, "data before the option line (# <unit> <parameter> <format> R <ohms>)");
    // Called for each data line but does its work only for the first, when the option line is
    // known to have been read.
    prepare_records();
    in_data_ = true;
    TextNumbers in = content_numbers();
    v1_data(in);
  }

  // Takes one line of version 1 data. A network record may run over several lines: partial_
  // carries the number of values gathered so far, and the next line continues there. A record that
  // is complete must also be the end of its line.
  template <typename Numbers>
  void v1_data(Numbers& in) {
    if (partial_ == 0) {
      record_line_ = line_;
      const double frequency = in.take("the frequency");
      // Version 1 has no mark for noise data; it is recognised by a frequency that fails to rise.
      // After network data at 1, 2 and 3 GHz, a line starting with 1 is the first noise row. Once
      // in noise, each line is a noise row whatever its frequency.
      if (in_noise_ || (!device_.network.empty() && frequency <= last_raw_frequency_)) {
        return v1_noise_row(frequency, in);
      }
      values_[partial_++] = frequency;
    }
    const int record_start = record_line_;
    bool completed = false;
    for (;;) {
      if (in.at_end()) break;
      // Tested before the next value is stored, so a second record on the same line is refused
      // instead of being merged into the next one.
      if (completed) {
        fail(line_, "more values after the 9 of the record that began on line " +
                        std::to_string(record_start) + "; each record starts on a new line");
      }
      values_[partial_++] = in.take("the value");
      // network_record sets partial_ back to 0, which keeps the index within values_ and marks
      // that no record is open.
      if (partial_ == record_size_) {
        network_record();
        completed = true;
      }
    }
  }

  template <typename Numbers>
  void v1_noise_row(double frequency, Numbers& in) {
    // Starts at 1 because the caller has already taken the frequency.
    int count = 1;
    double values[5] = {frequency, 0, 0, 0, 0};
    for (;;) {
      if (in.at_end()) break;
      const double value = in.take("the value");
      // Values beyond the fifth are counted but not stored, so that the message can give the true
      // count.
      if (count < 5) values[count] = value;
      ++count;
    }
    if (count != 5) {
      // At the first such line it is not clear whether noise data starts or the sweep goes
      // backwards, so the message covers both readings.
      if (!in_noise_) {
        fail(line_,
             "frequency " + number_text(frequency) + " does not exceed the one before it (line " +
                 std::to_string(device_.network.back().line) +
                 "), so noise data would start here, but this line has " + std::to_string(count) +
                 " values, not 5; network frequencies must strictly increase (a sweep in segments must "
                 "not repeat a frequency)");
      }
      fail(line_, "a noise data line needs 5 values (frequency, NFmin, |Gamma opt|, angle, Rn), not " +
                      std::to_string(count));
    }
    // Set only after the row has proved to have five values. From here on v1_data no longer
    // compares frequencies to tell noise from network data.
    in_noise_ = true;
    noise_record(values);
  }

  // ---- version 2 ----

  static std::string_view keyword_text(std::string_view content) {
    // Gives "Network Data" for "[Network Data] text". Without a closing bracket it is all that
    // follows the opening one, which is enough for a message.
    const auto close = content.find(']');
    return close == std::string_view::npos ? content.substr(1) : content.substr(1, close - 1);
  }

  // The keyword in lower case with single blanks, "" if the line has no ']'.
  static std::string keyword_name(std::string_view content) {
    if (content.find(']') == std::string_view::npos) return "";
    std::string name;
    bool blank = false;
    // "[ Number  of Ports ]" becomes "number of ports": the outer blanks are trimmed and a run of
    // blanks turns into one space, written only when another character follows.
    for (const char c : trim(keyword_text(content))) {
      if (is_blank(c)) {
        blank = true;
        continue;
      }
      if (blank && !name.empty()) name += ' ';
      blank = false;
      name += lower(c);
    }
    return name;
  }

  // header is also the state between the data blocks and after them, where keywords are expected
  // but no numbers.
  enum class Section { header, information, network, noise };

  void v2_line() {
    if (after_end_) fail(line_, "text after [End] (line " + std::to_string(end_line_) + ")");
    const char first = content_.front();
    // Inside the information block every line is skipped, even option lines and unknown keywords,
    // until [End Information].
    if (section_ == Section::information) {
      if (first == '[' && keyword_name(content_) == "end information") section_ = Section::header;
      return;
    }
    if (first == '[') return keyword();
    if (first == '#') {
      if (section_ != Section::header) fail(line_, "an option line inside the data");
      return option_line();
    }
    switch (section_) {
      case Section::header:
        // A count of 0 or more means that [Reference] was the last keyword, so the numbers here
        // are its values.
        if (reference_count_ >= 0) return reference_values();
        fail(line_, "data before [Network Data]");
      case Section::network:
      case Section::noise: {
        TextNumbers in = content_numbers();
        return v2_data(in);
      }
      case Section::information: return;
    }
  }

  std::string argument() const {
    // Relies on a ']' being present. keyword() makes sure of that by refusing an empty name, which
    // is what keyword_name gives without one.
    const auto close = content_.find(']');
    return std::string(trim(content_.substr(close + 1)));
  }

  long count_argument(const std::string& keyword) const {
    const std::string text = argument();
    long value = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole argument must be used up, so "2.0" and "2 x" are refused, as are an empty argument
    // and a negative number.
    if (text.empty() || error != std::errc{} || next != text.data() + text.size() || value < 0) {
      fail(line_, "[" + keyword + "] needs a whole number, not " + shown(text));
    }
    return value;
  }

  void once(int& seen_at) {
    // Line numbers start at 1, so 0 can mean that the keyword has not been seen.
    if (seen_at > 0) {
      fail(line_, "[" + std::string(trim(keyword_text(content_))) + "] is repeated (first on line " +
                      std::to_string(seen_at) + ")");
    }
    seen_at = line_;
  }

  void before_network_data(const std::string& text) const {
    if (network_at_ != 0) fail(line_, "[" + text + "] must come before [Network Data]");
  }

  void keyword() {
    // The lower-case name is for comparing; text keeps the file's own spelling for messages.
    const std::string name = keyword_name(content_);
    const std::string text(trim(keyword_text(content_)));
    if (name.empty()) fail(line_, "a keyword needs its closing ']'");
    // The previous keyword is closed before the new one is looked at: first its reference values,
    // then its data block. A short block is therefore reported even when the new keyword is
    // unknown.
    if (reference_count_ >= 0 && reference_count_ < 2) reference_incomplete();
    reference_count_ = -1;
    if (section_ == Section::network || section_ == Section::noise) end_data_block();

    if (name == "version") {
      once(version_at_);
      const std::string value = argument();
      // Compared as text, so "2" and "2.00" are refused as well.
      if (value != "2.0" && value != "2.1")
        fail(line_, "unsupported version " + shown(value) + " (2.0 and 2.1 are read)");
      device_.version_text = value;
    } else if (name == "number of ports") {
      before_network_data(text);
      once(ports_at_);
      const long ports = count_argument(text);
      if (ports != 2)
        fail(line_, "a " + std::to_string(ports) + "-port file; only two-port files can be read");
    } else if (name == "two-port data order") {
      before_network_data(text);
      once(order_at_);
      const std::string value = argument();
      // Only 12_21 has to be recorded; 21_12 matches the initial false of order_12_21_.
      if (value == "12_21") {
        order_12_21_ = true;
      } else if (value != "21_12") {
        fail(line_, "[Two-Port Data Order] must be 12_21 or 21_12, not " + shown(value));
      }
    } else if (name == "number of frequencies") {
      before_network_data(text);
      once(frequencies_at_);
      frequencies_expected_ = count_argument(text);
      if (frequencies_expected_ == 0) fail(line_, "[Number of Frequencies] is 0: no network data");
    } else if (name == "number of noise frequencies") {
      before_network_data(text);
      once(noise_frequencies_at_);
      noise_expected_ = count_argument(text);
    } else if (name == "reference") {
      before_network_data(text);
      once(reference_at_);
      // Opens the reference: values may follow on this line or on the next ones until another
      // keyword sets the count back to -1.
      reference_count_ = 0;
      const std::string value = argument();
      if (!value.empty()) reference_values(value);
    } else if (name == "matrix format") {
      before_network_data(text);
      once(matrix_format_at_);
      const std::string value = lowered(argument());
      if (value == "full") {
        matrix_format_ = MatrixFormat::full;
      } else if (value == "lower") {
        matrix_format_ = MatrixFormat::lower;
      } else if (value == "upper") {
        matrix_format_ = MatrixFormat::upper;
      } else {
        fail(line_, "[Matrix Format] must be Full, Lower or Upper, not " + shown(argument()));
      }
    } else if (name == "mixed-mode order") {
      fail(line_, "[Mixed-Mode Order] is not for a single-ended two-port");
    } else if (name == "begin information") {
      before_network_data(text);
      section_ = Section::information;
      // Kept for finish(), which names this line if the block is never closed.
      information_at_ = line_;
    } else if (name == "network data") {
      once(network_at_);
      if (!option_seen_) fail(line_, "[Network Data] before the option line");
      if (ports_at_ == 0) fail(line_, "[Number of Ports] is missing before [Network Data]");
      if (order_at_ == 0)
        fail(line_, "[Two-Port Data Order] is missing before [Network Data] (a two-port needs it)");
      if (frequencies_at_ == 0) fail(line_, "[Number of Frequencies] is missing before [Network Data]");
      if (!argument().empty()) fail(line_, "text after [Network Data] on its line");
      // Fixes the layout, the references and the expected count for all records that follow. This
      // is why the keywords that affect them must come before [Network Data].
      prepare_records();
      section_ = Section::network;
      in_data_ = true;
    } else if (name == "noise data") {
      once(noise_at_);
      if (network_at_ == 0) fail(line_, "[Noise Data] before [Network Data]");
      if (noise_frequencies_at_ == 0) fail(line_, "[Noise Data] without [Number of Noise Frequencies]");
      if (!argument().empty()) fail(line_, "text after [Noise Data] on its line");
      section_ = Section::noise;
      in_noise_ = true;
    } else if (name == "end") {
      if (network_at_ == 0) fail(line_, "[End] before [Network Data]");
      if (!argument().empty()) fail(line_, "text after [End]");
      // end_data_block has already run at this point, so the last block has been checked for
      // completeness.
      after_end_ = true;
      end_line_ = line_;
    } else {
      fail(line_, "unknown keyword [" + text + "]");
    }
  }

  // Values of [Reference], on its line or on the lines after it.
  void reference_values() { reference_values(std::string(content_)); }
  void reference_values(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
      p = skip_blanks(p, end);
      if (p == end) break;
      const std::string_view token = token_at(p, end);
      double value;
      if (read_number(p, end, value) != NumberStatus::ok) {
        // For "50+5j" the number ends at the plus, which is not a blank, so reading fails and the
        // j leads to the message about complex values.
        if (token.find_first_of("jJiI(,") != std::string_view::npos) {
          fail(line_, "complex reference " + shown(token) + ": only real references are supported");
        }
        fail(line_, "the reference " + shown(token) + " is not a number");
      }
      // Tested before storing, which keeps the index within the two elements of references_.
      if (reference_count_ >= 2) {
        fail(line_, "[Reference] (line " + std::to_string(reference_at_) +
                        ") has more than 2 values; a two-port needs one per port");
      }
      if (!(value > 0)) fail(line_, "the reference " + shown(token) + " must be positive");
      references_[reference_count_++] = value;
    }
  }

  void reference_incomplete() const {
    fail(line_, "[Reference] (line " + std::to_string(reference_at_) + ") has " +
                    std::to_string(reference_count_) + " value" + (reference_count_ == 1 ? "" : "s") +
                    "; a two-port needs one per port");
  }

  // Unlike version 1, line ends mean nothing here: several records may share a line and one record
  // may span several. The section decides whether a record has five values or record_size_.
  template <typename Numbers>
  void v2_data(Numbers& in) {
    const bool noise = section_ == Section::noise;
    for (;;) {
      if (in.at_end()) break;
      if (partial_ == 0) {
        record_line_ = line_;
        // Tested at the start of a record, so a surplus one is reported on its own line before any
        // of its values is read.
        if (noise ? static_cast<long>(device_.noise.size()) >= noise_expected_
                  : static_cast<long>(device_.network.size()) >= frequencies_expected_) {
          fail(line_, std::string("more records than [Number of ") + (noise ? "Noise " : "") +
                          "Frequencies] " + std::to_string(noise ? noise_expected_ : frequencies_expected_) +
                          " (line " + std::to_string(noise ? noise_frequencies_at_ : frequencies_at_) + ")");
        }
      }
      const double value = in.take(partial_ == 0 ? "the frequency" : "the value");
      values_[partial_++] = value;
      if (noise) {
        if (partial_ == 5) {
          noise_record(values_);
          // noise_record does not reset partial_, because version 1 noise rows do not use it;
          // network_record resets it itself.
          partial_ = 0;
        }
      } else if (partial_ == record_size_) {
        network_record();
      }
    }
  }

  // At the keyword after a data block: the last record must be whole and
  // the count must match.
  void end_data_block() {
    // Read before section_ goes back to header at the end of this function.
    const bool noise = section_ == Section::noise;
    if (partial_ != 0) incomplete_record(noise ? 5 : record_size_);
    const long found = static_cast<long>(noise ? device_.noise.size() : device_.network.size());
    const long expected = noise ? noise_expected_ : frequencies_expected_;
    if (found != expected) {
      fail(line_, std::string("[Number of ") + (noise ? "Noise " : "") + "Frequencies] is " +
                      std::to_string(expected) + " (line " +
                      std::to_string(noise ? noise_frequencies_at_ : frequencies_at_) + ") but the " +
                      (noise ? "noise" : "network") + " data holds " + std::to_string(found) + " record" +
                      (found == 1 ? "" : "s"));
    }
    section_ = Section::header;
  }

  [[noreturn]] void incomplete_record(int size) const {
    fail(line_, "the record that begins on line " + std::to_string(record_line_) + " has " +
                    std::to_string(partial_) + " of its " + std::to_string(size) + " values");
  }

  // ---- records ----

  // Fixes the record layout once the options (and, in version 2, the
  // keywords) are known.
  void prepare_records() {
    if (prepared_) return;
    prepared_ = true;
    // Room for as many records as lines like this one fit in the rest of a
    // large file, so that it is not copied as the vector grows (small files
    // gain nothing from it).
    if (const std::size_t rest = text_.size() - pos_; rest > (std::size_t{1} << 20)) {
      // 18 bytes is the shortest line with a full record: nine one-digit values, eight blanks and
      // the line end. The minimum matters in version 2, where the current line is the keyword and
      // not data.
      const std::size_t line_length = std::max<std::size_t>(content_.size() + 1, 18);
      // With lines of 100 bytes and 10,000,000 bytes left this reserves 100,001 records. The cap
      // of 2^24 bounds the memory for very large files; the vector can still grow beyond it.
      device_.network.reserve(std::min<std::size_t>(rest / line_length + 1, std::size_t{1} << 24));
    }
    // [Reference] takes precedence over the option line's R for the S-parameters. The noise data
    // still uses R.
    if (device_.version == 2 && reference_at_ > 0) {
      device_.reference_ohms[0] = references_[0];
      device_.reference_ohms[1] = references_[1];
    }
    // Full: N11 N21 N12 N22 (or N11 N12 N21 N22); a triangle: N11, the one off-diagonal pair, N22.
    if (matrix_format_ == MatrixFormat::full) {
      // One frequency and four pairs. Version 1 files always take this branch with the order N11
      // N21 N12 N22, because only keywords can change the format or the order.
      record_size_ = 9;
      value_of_ =
          order_12_21_ ? std::array<std::size_t, 4>{1, 3, 5, 7} : std::array<std::size_t, 4>{1, 5, 3, 7};
    } else {
      record_size_ = 7;
      // N12 and N21 both point at the pair at index 3, so the one value given is used for both
      // directions.
      value_of_ = std::array<std::size_t, 4>{1, 3, 3, 5};
    }
    hz_per_unit_ = hz_per_unit(options_.unit);
    // S-parameters already at 50 ohms skip the matrix conversion. Magnitudes and angles given as
    // MA then reach the device unchanged, without rounding from a trip through complex numbers.
    direct_ = options_.parameter == 'S' && device_.reference_ohms[0] == system_ohms &&
              device_.reference_ohms[1] == system_ohms;
  }

  Complex pair_complex(const double* pair) const {
    switch (options_.format) {
      case Format::ma: return to_complex({pair[0], pair[1]});
      // Decibels of a magnitude use the factor 20: -20 dB gives 0.1.
      case Format::db: return to_complex({std::pow(10.0, pair[0] / 20.0), pair[1]});
      case Format::ri: return {pair[0], pair[1]};
    }
    return {};
  }

  Polar pair_polar(const double* pair) const {
    switch (options_.format) {
      case Format::ma: return {pair[0], pair[1]};
      case Format::db: return {std::pow(10.0, pair[0] / 20.0), pair[1]};
      case Format::ri: return to_polar({pair[0], pair[1]});
    }
    return {};
  }

  bool pair_is_zero(const double* pair) const {
    switch (options_.format) {
      case Format::ma: return pair[0] == 0;
      // A finite dB value stands for zero only when the power underflows: -10000 dB is 10^-500,
      // which a double cannot hold.
      case Format::db: return std::pow(10.0, pair[0] / 20.0) == 0;
      case Format::ri: return pair[0] == 0 && pair[1] == 0;
    }
    return false;
  }

  void network_record() {
    // Clears the count first, so that the next value starts a new record; the values themselves
    // stay in values_ for the rest of this function.
    partial_ = 0;
    const double raw_frequency = values_[0];
    if (raw_frequency < 0) fail(record_line_, "negative frequency " + number_text(raw_frequency));
    // Takes effect in version 2. In version 1 a frequency that does not rise has already been sent
    // to v1_noise_row.
    if (!device_.network.empty() && raw_frequency <= last_raw_frequency_) {
      fail(record_line_, "frequency " + number_text(raw_frequency) +
                             " does not exceed the one before it (line " +
                             std::to_string(device_.network.back().line) + ")");
    }
    last_raw_frequency_ = raw_frequency;

    NetworkRecord record{};
    record.frequency_hz = raw_frequency * hz_per_unit_;
    record.frequency_mhz = to_mhz(raw_frequency, options_.unit);
    // The line on which the record began, which may lie before the current one.
    record.line = record_line_;
    check_frequency(record.frequency_hz, record.frequency_mhz,
                    device_.network.empty() ? nullptr : &device_.network.back());
    const double* n11 = values_ + value_of_[0];
    const double* n12 = values_ + value_of_[1];
    const double* n21 = values_ + value_of_[2];
    const double* n22 = values_ + value_of_[3];
    if (options_.parameter == 'S' && !(pair_is_zero(n12) && pair_is_zero(n22))) zero_s12_s22_ = false;
    if (direct_) {
      record.s11 = pair_polar(n11);
      record.s12 = pair_polar(n12);
      record.s21 = pair_polar(n21);
      record.s22 = pair_polar(n22);
      for (const Polar* value : {&record.s11, &record.s12, &record.s21, &record.s22}) {
        // The input numbers are finite, but the conversion can overflow: 10000 dB has no finite
        // magnitude, and neither has an RI pair whose length exceeds the range.
        if (!std::isfinite(value->magnitude)) fail(record_line_, "a magnitude beyond the range of double");
      }
    } else {
      const Matrix2 m{pair_complex(n11), pair_complex(n12), pair_complex(n21), pair_complex(n22)};
      const auto s = to_s50(m);
      if (!s) {
        fail(record_line_, std::string("these ") + options_.parameter +
                               "-parameters have no finite S-parameters at 50 ohms");
      }
      record.s11 = to_polar(s->m11);
      record.s12 = to_polar(s->m12);
      record.s21 = to_polar(s->m21);
      record.s22 = to_polar(s->m22);
    }
    device_.network.push_back(record);
  }

  // Frequencies that increase in the file's unit could still overflow in
  // hertz or meet in megahertz after the conversion; users of the device
  // rely on both increasing.
  template <typename Record>
  void check_frequency(double hz, double mhz, const Record* previous) const {
    if (!std::isfinite(hz) || !std::isfinite(mhz))
      fail(record_line_, "a frequency beyond the range of double in hertz");
    // previous is null for the first record. Equal values fail too, because interpolate divides by
    // the difference of neighbouring megahertz values.
    if (previous && (hz <= previous->frequency_hz || mhz <= previous->frequency_mhz)) {
      fail(record_line_, "frequency " + number_text(mhz) + " MHz is too close to the one before it (line " +
                             std::to_string(previous->line) + ") to tell them apart");
    }
  }

  std::optional<Matrix2> to_s50(const Matrix2& m) const {
    // Used only for the version 1 scaling of Z, Y, H and G. With R 75, a version 1 Z value of 2
    // means 150 ohms.
    const double r = options_.r;
    const bool v1 = device_.version == 1;
    switch (options_.parameter) {
      case 'S': return renormalise_to_50(m, device_.reference_ohms[0], device_.reference_ohms[1]);
      case 'Z':
        // Version 1 normalises Y, Z, H and G by R; version 2 gives ohms and siemens.
        return z_to_s50(v1 ? Matrix2{m.m11 * r, m.m12 * r, m.m21 * r, m.m22 * r} : m);
      case 'Y': return y_to_s50(v1 ? Matrix2{m.m11 / r, m.m12 / r, m.m21 / r, m.m22 / r} : m);
      // H11 is an impedance and H22 an admittance, so one is multiplied by R and the other
      // divided; H12 and H21 are plain ratios and stay as they are. G has the two roles exchanged.
      case 'H': return h_to_s50(v1 ? Matrix2{m.m11 * r, m.m12, m.m21, m.m22 / r} : m);
      case 'G': return g_to_s50(v1 ? Matrix2{m.m11 / r, m.m12, m.m21, m.m22 * r} : m);
    }
    return std::nullopt;
  }

  void noise_record(const double* values) {
    const double raw_frequency = values[0];
    if (raw_frequency < 0) fail(record_line_, "negative noise frequency " + number_text(raw_frequency));
    // Noise frequencies have their own last value, since they start again below the end of the
    // network sweep.
    if (!device_.noise.empty() && raw_frequency <= last_raw_noise_frequency_) {
      fail(record_line_, "noise frequency " + number_text(raw_frequency) +
                             " does not exceed the one before it (line " +
                             std::to_string(device_.noise.back().line) + ")");
    }
    last_raw_noise_frequency_ = raw_frequency;
    NoiseRecord record{};
    record.frequency_hz = raw_frequency * hz_per_unit_;
    record.frequency_mhz = to_mhz(raw_frequency, options_.unit);
    check_frequency(record.frequency_hz, record.frequency_mhz,
                    device_.noise.empty() ? nullptr : &device_.noise.back());
    record.nfmin_db = values[1];
    // The noise reflection is a magnitude and angle in every format, referred
    // to the option line's R.
    if (options_.r == system_ohms) {
      // At 50 ohms the file's magnitude and angle are taken over as they stand, without a rounding
      // trip through complex numbers.
      record.gamma_opt = {values[2], values[3]};
    } else {
      const auto gamma = renormalise_reflection_to_50(to_complex({values[2], values[3]}), options_.r);
      if (!gamma) fail(record_line_, "this Gamma opt has no finite value at 50 ohms");
      record.gamma_opt = to_polar(*gamma);
    }
    // Version 1 gives the noise resistance relative to R, so 0.4 with R 50 is 20 ohms; version 2
    // gives ohms.
    record.rn_ohms = device_.version == 1 ? values[4] * options_.r : values[4];
    record.line = record_line_;
    device_.noise.push_back(record);
  }

  // ---- the end ----

  void finish() {
    // The reservation was an estimate from one line. Memory is given back when the spare room
    // exceeds a quarter of the records plus 64: with 1,000,000 records, above a capacity of
    // 1,250,064.
    if (device_.network.capacity() > device_.network.size() + device_.network.size() / 4 + 64) {
      device_.network.shrink_to_fit();
    }
    if (!started_) fail(std::max(line_, 1), "no option line and no network data");
    if (device_.version == 2) {
      // Tested before the missing [End], because an unclosed information block swallows [End] and
      // would otherwise lead to the wrong message.
      if (section_ == Section::information) {
        fail(information_at_, "[Begin Information] has no [End Information]");
      }
      if (!after_end_) fail(line_, "[End] is missing");
      if (reference_count_ >= 0 && reference_count_ < 2) reference_incomplete();
      if (noise_frequencies_at_ > 0 && noise_at_ == 0) {
        fail(end_line_, "[Number of Noise Frequencies] (line " + std::to_string(noise_frequencies_at_) +
                            ") without [Noise Data]");
      }
    } else {
      if (!option_seen_) fail(line_, "no option line and no network data");
      // Version 1 has no closing keyword, so a record cut short at the end of the file can only be
      // noticed here.
      if (partial_ != 0) incomplete_record(record_size_);
      if (device_.network.empty()) fail(line_, "no network data");
    }
    if (zero_s12_s22_) {
      device_.warnings.push_back(display_name(device_.name) +
                                 ": S12 and S22 are zero at every frequency: a one-port measurement written "
                                 "as a two-port?");
    }
  }

  std::string_view text_;
  const Parallelism* parallelism_;
  bool read_ahead_started_ = false;
  std::vector<Piece> pieces_;
  std::size_t next_piece_ = 0;
  std::size_t pos_ = 0;
  std::size_t lf_ = 0;
  std::size_t cr_ = 0;
  // Number of the last line taken, 0 before the first.
  int line_ = 0;
  std::string_view content_;
  std::string_view comment_;
  bool has_comment_ = false;

  Device device_;
  Options options_;
  bool started_ = false;
  bool option_seen_ = false;
  int option_line_no_ = 0;
  bool in_data_ = false;
  bool in_noise_ = false;
  bool after_end_ = false;
  int end_line_ = 0;

  // Version 2 keywords: the line each was seen on, 0 if not yet.
  Section section_ = Section::header;
  int version_at_ = 0, ports_at_ = 0, order_at_ = 0, frequencies_at_ = 0, noise_frequencies_at_ = 0;
  int reference_at_ = 0, matrix_format_at_ = 0, network_at_ = 0, noise_at_ = 0, information_at_ = 0;
  bool order_12_21_ = false;
  long frequencies_expected_ = 0;
  long noise_expected_ = 0;
  int reference_count_ = -1;  // values of [Reference] read so far; -1 outside it
  double references_[2] = {50.0, 50.0};
  MatrixFormat matrix_format_ = MatrixFormat::full;

  // Records.
  bool prepared_ = false;
  bool direct_ = true;
  int record_size_ = 9;
  std::array<std::size_t, 4> value_of_{1, 5, 3, 7};  // where N11, N12, N21, N22 start in a record
  double hz_per_unit_ = 1e9;
  // Holds the record being gathered, in the order of the file; nine is the size of the largest
  // record.
  double values_[9] = {};
  // How many elements of values_ belong to an unfinished record; 0 means that the next number is a
  // frequency.
  int partial_ = 0;
  int record_line_ = 0;
  // Kept in the file's own unit, so the order is judged on the numbers as written; check_frequency
  // tests the converted values.
  double last_raw_frequency_ = 0;
  double last_raw_noise_frequency_ = 0;
  bool zero_s12_s22_ = true;
};

}  // namespace

Device parse(std::string_view text, std::string_view name, const Parallelism* parallelism) {
  // The reader and its views into the text last only for this call.
  return Reader(text, name, parallelism).run();
}

namespace {

// The whole of a file descriptor's input. Unlike a string it is not
// zero-filled first, which matters for files of many megabytes.
struct Contents {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};

Contents read_all(int fd, const std::string& path) {
  std::size_t capacity = 1 << 16;
  struct stat status {};
  // One byte more than the file's size leaves room for the final read that reports the end, so the
  // buffer is not doubled just for that.
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    capacity = static_cast<std::size_t>(status.st_size) + 1;
  Contents contents{std::unique_ptr<char[]>(new char[capacity]), 0};
  for (;;) {
    // Must come before the read: with no room left, read would be asked for 0 bytes and its 0
    // would look like the end of the input.
    if (contents.size == capacity) {
      capacity *= 2;
      std::unique_ptr<char[]> larger(new char[capacity]);
      std::memcpy(larger.get(), contents.data.get(), contents.size);
      contents.data = std::move(larger);
    }
    const ssize_t got = ::read(fd, contents.data.get() + contents.size, capacity - contents.size);
    if (got > 0) {
      contents.size += static_cast<std::size_t>(got);
    } else if (got == 0) {
      return contents;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard input has more to come: wait for it.
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, -1);
    } else if (errno != EINTR) {
      throw ReadError(path, 0, std::string("cannot read: ") + std::strerror(errno));
    }
  }
}

// A large regular file read in pieces at the same time: copying it from the
// page cache into fresh memory is otherwise a good part of the whole
// reading. Empty when the file's size changed meanwhile (the caller then
// reads it in one go).
std::optional<Contents> read_in_pieces(int fd, const std::string& path, const Parallelism& parallelism) {
  struct stat status {};
  if (!parallelism.run || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size < std::max<std::size_t>(parallelism.minimum_bytes, 1)) return std::nullopt;
  Contents contents{std::unique_ptr<char[]>(new char[size + 1]), size};
  const std::size_t count = std::max<std::size_t>(parallelism.pieces, 1);
  struct PieceRead {
    int error = 0;
    bool short_read = false;
  };
  // One result per piece. Failures are noted here by the tasks and raised after run has returned,
  // so no exception has to cross from a task.
  std::vector<PieceRead> results(count);
  parallelism.run(count, [&](std::size_t i) {
    std::size_t at = size / count * i;
    // The last piece also takes the remainder: 10 bytes in 4 pieces are read as 0-2, 2-4, 4-6 and
    // 6-10.
    const std::size_t end = i + 1 == count ? size : size / count * (i + 1);
    while (at < end) {
      // pread takes its own offset and leaves the file position alone, so the tasks can share one
      // descriptor. It may return fewer bytes than asked, hence the loop.
      const ssize_t got = ::pread(fd, contents.data.get() + at, end - at, static_cast<off_t>(at));
      if (got > 0) {
        at += static_cast<std::size_t>(got);
      } else if (got == 0) {
        // The end came before the size seen by fstat, so the file has become shorter.
        results[i].short_read = true;
        return;
      } else if (errno != EINTR) {
        results[i].error = errno;
        return;
      }
    }
  });
  for (const PieceRead& result : results) {
    if (result.error != 0)
      throw ReadError(path, 0, std::string("cannot read: ") + std::strerror(result.error));
    if (result.short_read) return std::nullopt;
  }
  char more;
  ssize_t got;
  do {
    // Asks for one byte just past the expected end: 0 confirms the size, 1 shows that the file has
    // grown.
    got = ::pread(fd, &more, 1, static_cast<off_t>(size));
  } while (got < 0 && errno == EINTR);
  if (got != 0) return std::nullopt;  // it grew (or cannot tell): read it in one go
  return contents;
}

Contents read_regular_or_not(int fd, const std::string& path, const Parallelism* parallelism) {
  if (parallelism) {
    if (std::optional<Contents> contents = read_in_pieces(fd, path, *parallelism))
      return std::move(*contents);
    if (::lseek(fd, 0, SEEK_SET) != 0)
      throw ReadError(path, 0, std::string("cannot read: ") + std::strerror(errno));
  }
  return read_all(fd, path);
}

}  // namespace

Device read_file(const std::string& path, const Parallelism* parallelism) {
  if (path == "-") {
    // Standard input is read in one go, but its text can still be parsed with numbers read ahead.
    const Contents contents = read_all(STDIN_FILENO, path);
    return parse({contents.data.get(), contents.size}, path, parallelism);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ReadError(path, 0, std::string("cannot open: ") + std::strerror(errno));
  Contents contents;
  try {
    // Reading can throw, for an I/O error or for lack of memory, so the descriptor is closed on
    // that path too before the exception goes on.
    contents = read_regular_or_not(fd, path, parallelism);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  // The descriptor is closed by now; contents owns the text and stays alive until parse returns.
  return parse({contents.data.get(), contents.size}, path, parallelism);
}

std::complex<double> to_complex(Polar value) {
  // Whole quarter turns give exact zeros, so 90 degrees has no real part.
  const double turn = std::fmod(value.degrees, 360.0);
  const double m = value.magnitude;
  // fmod keeps the sign of the angle, so each quarter turn is tested in both forms: 450 degrees
  // gives 90 and -450 gives -90. Through cos, 90 degrees would leave a real part of about 6e-17.
  if (turn == 0) return {m, 0.0};
  if (turn == 90 || turn == -270) return {0.0, m};
  if (turn == 180 || turn == -180) return {-m, 0.0};
  if (turn == 270 || turn == -90) return {0.0, -m};
  const double radians = turn * radians_per_degree;
  return {m * std::cos(radians), m * std::sin(radians)};
}

Polar to_polar(std::complex<double> value) {
  // hypot avoids overflow in the squares of large parts. The angle comes out between -180 and 180
  // degrees, so 270 in a file turns into -90 after conversion.
  return {std::hypot(value.real(), value.imag()),
          std::atan2(value.imag(), value.real()) * degrees_per_radian};
}

NetworkRecord interpolate(const Device& device, double frequency_mhz) {
  const auto& network = device.network;
  // The comparisons are negated so that a NaN frequency is refused as well, and the empty case
  // comes first because front() needs an element.
  if (network.empty() || !(frequency_mhz >= network.front().frequency_mhz) ||
      !(frequency_mhz <= network.back().frequency_mhz)) {
    throw std::out_of_range("frequency " + number_text(frequency_mhz) + " MHz is outside the data of " +
                            display_name(device.name));
  }
  // The binary search needs rising megahertz values, which check_frequency guarantees for a parsed
  // device. The range test above ensures that a record is found.
  const auto above = std::lower_bound(network.begin(), network.end(), frequency_mhz,
                                      [](const NetworkRecord& r, double f) { return r.frequency_mhz < f; });
  // A frequency in the table returns its record unchanged. Beyond this point the frequency lies
  // above the first record, so there is one before it.
  if (above->frequency_mhz == frequency_mhz) return *above;
  const NetworkRecord& low = *(above - 1);
  const NetworkRecord& high = *above;
  // Strictly between 0 and 1 here: 125 MHz between records at 100 and 200 gives 0.25.
  const double weight = (frequency_mhz - low.frequency_mhz) / (high.frequency_mhz - low.frequency_mhz);
  // Works on real and imaginary parts, because angles jump at 180 degrees: halfway between 179 and
  // -179 degrees this gives 180, where averaging the angles would give 0.
  const auto between = [weight](Polar a, Polar b) {
    const Complex ca = to_complex(a);
    return to_polar(ca + weight * (to_complex(b) - ca));
  };
  NetworkRecord result{};
  result.frequency_mhz = frequency_mhz;
  result.frequency_hz = frequency_mhz * 1e6;
  result.s11 = between(low.s11, high.s11);
  result.s12 = between(low.s12, high.s12);
  result.s21 = between(low.s21, high.s21);
  result.s22 = between(low.s22, high.s22);
  // An interpolated record has no line of its own and carries that of its lower neighbour.
  result.line = low.line;
  return result;
}

}  // namespace touchstone
