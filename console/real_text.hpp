#pragma once
// REAL_TEXT: a typed value text to a real, by the console's number syntax.

#include <cstddef>
#include <string>

#include "arithmetic/real.hpp"

namespace console {

inline constexpr std::size_t max_value_text = 132;

// A value text as the input scanner hands it out.
struct ValueText {
  std::string text;       // at most max_value_text characters are kept
  bool quoted = false;    // written between apostrophes
  bool too_long = false;  // more than max_value_text characters were given
  bool is_null() const noexcept { return text.empty() && !quoted && !too_long; }
};

// A value text to a real, or the data-format / list-directed fault.
arithmetic::Real REAL_TEXT(const ValueText& value);

}  // namespace console
