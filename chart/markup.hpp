#pragma once
// Text and numbers as they go into SVG and HTML documents.

#include <string>
#include <string_view>

namespace chart {

// The text escaped for XML and HTML content and attribute values, and made
// valid: bytes that are not UTF-8 and characters XML cannot carry (control
// characters other than tab, line feed and carriage return) become U+FFFD.
std::string escape_markup(std::string_view text);

// The text with every byte that is not part of a valid UTF-8 character
// replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// A coordinate: at most two decimals, no trailing zeros, never "-0".
std::string coordinate(double value);

// A value for people to read, to the given number of significant digits,
// without trailing zeros; a plain hyphen-minus for negative values.
std::string significant(double value, int digits);

// A value with a fixed number of decimals (axis ticks); a typographic minus
// sign for negative values.
std::string tick_label(double value, int decimals);

}  // namespace chart
