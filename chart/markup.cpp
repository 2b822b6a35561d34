/*
 * Turns text and numbers into the strings that go into SVG and HTML. escape_markup and valid_utf8
 * both walk their input with utf8_sequence_length, which gives the size of the next character or 0
 * if the bytes do not form an acceptable one. The number functions format through fixed, which
 * settles the sign of zero; coordinate and significant then drop trailing zeros, while tick_label
 * keeps them.
 */
#include "chart/markup.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace chart {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t utf8_sequence_length(std::string_view text) {
  // Plain char may be signed, in which case bytes from 0x80 up would compare as negative numbers.
  // The first byte is read unchecked, so text must not be empty; both callers loop only while
  // something is left.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, so they fall through to 0 and the
  // overlong test below needs just lengths 3 and 4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // The bytes E0 80 80 have the right shape but decode to 0, below 0x800, and so are refused.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // U+FFFE and U+FFFF are not XML characters either.
  if (overlong || surrogate || code > 0x10FFFF || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

std::string strip_trailing_zeros(std::string text) {
  // Without a decimal point the zeros carry value: "100" must stay as it is, while "12.50" becomes
  // "12.5" and "3.00" becomes "3".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A magnitude with too many digits for the buffer, such as 1e100, makes to_chars report an error
  // and comes out as "0".
  if (result.ec != std::errc()) return "0";
  std::string text(buffer, result.ptr);
  // A value that rounds to zero prints without its sign.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      out += kReplacement;
      // Dropping just one byte lets decoding resume at the next, so a valid character after a
      // broken lead byte survives: E2 41 gives U+FFFD and then "A".
      text.remove_prefix(1);
      continue;
    }
    if (length == 1) {
      const char c = text.front();
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            out += kReplacement;
          } else {
            out += c;
          }
      }
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

std::string coordinate(double value) {
  if (!std::isfinite(value)) return "0";
  return strip_trailing_zeros(fixed(value, 2));
}

std::string significant(double value, int digits) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "inf" : "-inf");
  if (value == 0) return "0";
  // The decimal exponent sets how many decimals are needed: 0.01234 to 3 digits has exponent -2,
  // hence 4 decimals and "0.0123". Zero has returned already, since its logarithm is not finite.
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  if (exponent >= 9 || exponent < -4) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
    return std::string(buffer, result.ptr);
  }
  // Large values get no decimals but keep their whole integer part: 12345.6 to 3 digits gives
  // "12346".
  const int decimals = std::max(0, digits - 1 - exponent);
  return strip_trailing_zeros(fixed(value, decimals));
}

std::string tick_label(double value, int decimals) {
  std::string text = fixed(value, decimals);
  // fixed has already removed the sign from a value that rounds to zero, so zero never gets a
  // minus here.
  if (text.front() == '-') text.replace(0, 1, "\xE2\x88\x92");  // U+2212 MINUS SIGN
  return text;
}

}  // namespace chart
