#include "design/number_text.hpp"

#include <charconv>
#include <cstdint>

namespace design {

namespace {

// Enough for the longest shortest form of a double ("-2.2250738585072014e-308").
constexpr std::size_t longest = 32;

template <typename Value>
void append_shortest(std::string& text, Value value) {
  char digits[longest];
  const auto result = std::to_chars(digits, digits + longest, value);
  text.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace

void append_number(std::string& text, Number number) {
  switch (number.digits) {
    case Digits::single: append_shortest(text, static_cast<float>(number.value)); return;
    case Digits::whole: append_shortest(text, static_cast<std::int64_t>(number.value)); return;
    case Digits::double_precision: break;
  }
  append_shortest(text, number.value);
}

std::string number_text(Number number) {
  std::string text;
  append_number(text, number);
  return text;
}

std::string shortest(double value) { return number_text(double_number(value)); }
std::string shortest(float value) { return number_text({static_cast<double>(value), Digits::single}); }

}  // namespace design
