#pragma once
// Console input statements: free-form values separated by blanks or commas,
// null values, r*value repeats, a slash that ends a statement early, texts in
// apostrophes and values in parentheses, continued over further lines when a
// line holds too few values.

#include <cstdint>
#include <string>
#include <string_view>

#include "arithmetic/real.hpp"
#include "console/output.hpp"
#include "console/real_text.hpp"
#include "console/streams.hpp"

namespace console {

using arithmetic::Real;

inline constexpr std::size_t max_line_length = 131;

class ConsoleInput {
 public:
  ConsoleInput(ByteSource& source, ConsoleOutput& output) : source_(source), output_(output) {}

  void READ_BEGIN();
  void READ_REAL(Real& variable);
  void READ_END() noexcept;

  // One whole statement of one or two values.
  void read(Real& first) {
    READ_BEGIN();
    READ_REAL(first);
    READ_END();
  }
  void read(Real& first, Real& second) {
    READ_BEGIN();
    READ_REAL(first);
    READ_REAL(second);
    READ_END();
  }

  ValueText NEXT_ITEM();

 private:
  struct Character {
    char value;
    bool line_end;  // the blank handed out when the read position reaches the end
  };

  void read_line();
  Character take();
  ValueText quoted_value();
  ValueText parenthesised_value();
  ValueText finish(const ValueText& value, char separator);

  ByteSource& source_;
  ConsoleOutput& output_;
  bool input_ended_ = false;

  std::string line_;
  std::size_t position_ = 0;
  bool line_end_reached_ = false;

  char last_separator_ = ',';
  long repeat_count_ = 0;
  ValueText previous_;
};

}  // namespace console
