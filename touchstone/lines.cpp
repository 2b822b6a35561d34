// Lines are found with memchr and numbers read with std::from_chars
// (correctly rounded, no locale, no stream per number) where a short exact
// reading does not serve, which keeps large files fast.

#include "touchstone/lines.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace touchstone {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower(c);
  return result;
}

std::string shown(std::string_view token) {
  std::string result;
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
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

namespace {

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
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
    if (i + continuation >= text.size() && continuation > 0) return false;
    for (int k = 1; k <= continuation; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += continuation + 1;
  }
  return true;
}

}  // namespace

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
      result += static_cast<char>(0xC0 | (byte >> 6));
      result += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return result;
}

const char* skip_blanks(const char* p, const char* end) {
  while (p != end && is_blank(*p)) ++p;
  return p;
}

std::string_view token_at(const char* p, const char* end) {
  const char* stop = p;
  while (stop != end && !is_blank(*stop)) ++stop;
  return {p, static_cast<std::size_t>(stop - p)};
}

namespace {

// 10^0 .. 10^22: the powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int most_exact_power = 22;
constexpr std::uint64_t most_exact_integer = std::uint64_t{1} << 53;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint64_t powers_of_ten_to_8[] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};

// Digits read together: their value and how many there were.
struct DigitRun {
  std::uint64_t value;
  int count;
};

// The digits that lead the 8 bytes at p (most numbers have fewer than 16
// digits, so 8 at a time reads them in one or two steps).
DigitRun eight_digits_at(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  // A byte's top bit set after these: below '0' (it wraps) or above '9'.
  // Only bytes after the first such one can be disturbed by its borrow or
  // carry, and they are not used.
  const std::uint64_t ones = 0x0101010101010101;
  const std::uint64_t values = bytes - '0' * ones;
  const std::uint64_t not_digits = (values | (bytes + ('\x7F' - '9') * ones)) & (0x80 * ones);
  const int count = not_digits == 0 ? 8 : std::countr_zero(not_digits) / 8;
  if (count == 0) return {0, 0};
  // The digits moved to the high bytes (those before them become leading
  // zeros), then added up in pairs, fours and eights.
  std::uint64_t v = values << (8 * (8 - count));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFF;
  return {v, count};
}

// 10^0 .. 10^19: the scales of up to 19 digits.
constexpr std::uint64_t powers_of_ten[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000,
                                           10000000000000000000U};

// Up to 16 digits at p, in one or two steps; p moves past them. More (the
// count is then 17) are left to the caller's general reading.
DigitRun sixteen_digits_at(const char*& p) {
  DigitRun run = eight_digits_at(p);
  if (run.count == 8) {
    const DigitRun more = eight_digits_at(p + 8);
    run = {run.value * powers_of_ten_to_8[more.count] + more.value, 8 + more.count};
    if (more.count == 8 && is_digit(p[16])) run.count = 17;
  }
  p += run.count;
  return run;
}

// A token's longest reach in the short exact reading: a sign, 16 digits, a
// point, 16 digits, an exponent of a sign and 3 digits, and what ends it.
constexpr std::ptrdiff_t short_decimal_reach = 40;

// The short exact reading of the token at p, with at least
// short_decimal_reach bytes readable from p, a blank ending the text if it
// ends before them.
bool read_short_decimal_in(const char*& p, double& value) {
  const char* s = p;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  const DigitRun whole = sixteen_digits_at(s);
  if (whole.count == 0 || whole.count > 16) return false;
  std::uint64_t mantissa = whole.value;
  int exponent = 0;
  if (*s == '.') {
    ++s;
    const DigitRun fraction = sixteen_digits_at(s);
    if (fraction.count == 0 || fraction.count > 16 || whole.count + fraction.count > 19) return false;
    mantissa = mantissa * powers_of_ten[fraction.count] + fraction.value;
    exponent = -fraction.count;
  }
  if (*s == 'e' || *s == 'E') {
    ++s;
    const bool negative_exponent = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    // One to three digits; longer exponents are left to the general reading.
    if (!is_digit(*s)) return false;
    int written = *s++ - '0';
    for (int more = 0; more < 2 && is_digit(*s); ++more) written = written * 10 + (*s++ - '0');
    if (is_digit(*s)) return false;
    exponent += negative_exponent ? -written : written;
  }
  if (!is_blank(*s)) return false;
  if (mantissa > most_exact_integer || exponent < -most_exact_power || exponent > most_exact_power)
    return false;
  const double magnitude = static_cast<double>(mantissa);
  value =
      exponent < 0 ? magnitude / exact_powers_of_ten[-exponent] : magnitude * exact_powers_of_ten[exponent];
  if (negative) value = -value;
  p = s;
  return true;
}

// The numbers instruments write (a sign, digits, a point with digits after
// it, a short exponent) with at most 2^53 as their digits and a power of ten
// within 10^±22: both are doubles exactly, so one multiplication or
// division gives the correctly rounded value, the one std::from_chars
// gives. Read while the token is found, which halves the cost of a number:
// std::from_chars (and the fast_float it is built on) scans each token
// again behind the reader's own scan, through its general entry (hex,
// "inf", "nan", formats), to reach the same exact case. Near the text's end
// the token is read from a copy ended by blanks, so that the reading itself
// never looks for the end. False, with p unmoved, for any other text:
// std::from_chars reads it.
bool read_short_decimal(const char*& p, const char* end, double& value) {
  if (end - p >= short_decimal_reach) return read_short_decimal_in(p, value);
  char copy[short_decimal_reach];
  const auto size = static_cast<std::size_t>(end - p);
  std::memcpy(copy, p, size);
  std::memset(copy + size, ' ', sizeof copy - size);
  const char* s = copy;
  if (!read_short_decimal_in(s, value)) return false;
  p += s - copy;
  return true;
}

// Any other number, or no number.
[[gnu::noinline]] NumberStatus read_general_number(const char*& p, const char* end, double& value) {
  const char* start = p;
  if (start != end && *start == '+') ++start;  // from_chars takes no plus sign
  if (start != p && start != end && (*start == '-' || *start == '+')) return NumberStatus::not_a_number;
  const auto [next, error] = std::from_chars(start, end, value);
  if (error == std::errc::result_out_of_range) {
    p = next;
    return NumberStatus::out_of_range;
  }
  if (error != std::errc{} || (next != end && !is_blank(*next))) return NumberStatus::not_a_number;
  if (!std::isfinite(value)) return NumberStatus::not_a_number;  // "inf", "nan"
  p = next;
  return NumberStatus::ok;
}

}  // namespace

NumberStatus read_number(const char*& p, const char* end, double& value) {
  if (read_short_decimal(p, end, value)) return NumberStatus::ok;
  return read_general_number(p, end, value);
}

Line split_line(std::string_view line) {
  Line result;
  if (const void* bang = std::memchr(line.data(), '!', line.size())) {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(bang) - line.data());
    result.comment = line.substr(at + 1);
    result.has_comment = true;
    line = line.substr(0, at);
  }
  std::size_t first = 0;
  while (first < line.size() && is_blank(line[first])) ++first;
  result.content = line.substr(first);
  return result;
}

void LineSplitter::reset(std::string_view text, std::size_t position) {
  text_ = text;
  position_ = position;
  lf_ = cr_ = std::string_view::npos;
}

std::size_t LineSplitter::find(std::size_t from, char c) const {
  const void* at = std::memchr(text_.data() + from, c, text_.size() - from);
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : text_.size();
}

bool LineSplitter::next(std::string_view& line, bool whole) {
  const std::size_t size = text_.size();
  if (position_ >= size) return false;
  if (lf_ == std::string_view::npos || lf_ < position_) lf_ = find(position_, '\n');
  if (cr_ == std::string_view::npos || cr_ < position_) cr_ = find(position_, '\r');
  const std::size_t stop = lf_ < cr_ ? lf_ : cr_;
  if (!whole && (stop == size || (stop == cr_ && stop + 1 == size))) return false;
  line = text_.substr(position_, stop - position_);
  const bool crlf = stop == cr_ && cr_ + 1 < size && text_[cr_ + 1] == '\n';
  position_ = stop == size ? stop : stop + (crlf ? 2 : 1);
  return true;
}

double LineNumbers::take(const char* what) {
  double value;
  const char* at = p_;
  switch (read_number(p_, end_, value)) {
    case NumberStatus::ok: return value;
    case NumberStatus::out_of_range:
      throw ReadError(path_, line_,
                      std::string(what) + " " + shown(token_at(at, end_)) + " is beyond the range of double");
    case NumberStatus::not_a_number: break;
  }
  throw ReadError(path_, line_, std::string(what) + " " + shown(token_at(at, end_)) + " is not a number");
}

}  // namespace touchstone
