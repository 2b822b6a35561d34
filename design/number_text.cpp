#include "design/number_text.hpp"

#include <charconv>
#include <cstdint>

namespace design {

namespace {

template <typename Value>
char* write_shortest(char* out, Value value) {
  return std::to_chars(out, out + longest_number, value).ptr;
}

}  // namespace

char* write_number(char* out, Number number) {
  switch (number.digits) {
    case Digits::single: return write_shortest(out, static_cast<float>(number.value));
    case Digits::whole: return write_shortest(out, static_cast<std::int64_t>(number.value));
    case Digits::double_precision: break;
  }
  return write_shortest(out, number.value);
}

void append_number(std::string& text, Number number) {
  char digits[longest_number];
  text.append(digits, static_cast<std::size_t>(write_number(digits, number) - digits));
}

std::string number_text(Number number) {
  std::string text;
  append_number(text, number);
  return text;
}

std::string shortest(double value) { return number_text(double_number(value)); }
std::string shortest(float value) { return number_text({static_cast<double>(value), Digits::single}); }

}  // namespace design
