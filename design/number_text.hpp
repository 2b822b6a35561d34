#pragma once
// A Number as text, the way its digits say: the shortest decimal that reads
// back to the same single or double, or a whole number. Written into the
// caller's buffer, so that a row of cells costs no allocation.
//   append_number(text, {0.1, Digits::double_precision})  appends "0.1"
//   append_number(text, single_number(Real::of(0.1f)))     appends "0.1"
//   append_number(text, {23, Digits::whole})               appends "23"

#include <string>

#include "design/record.hpp"

namespace design {

void append_number(std::string& text, Number number);
// The same text written at `out`, which has room for longest_number
// characters; returns its end.
inline constexpr std::size_t longest_number = 32;  // "-2.2250738585072014e-308" and more
char* write_number(char* out, Number number);
std::string number_text(Number number);

// The value to five significant digits, as printf's %.5g writes it (what a
// person reads in the table): "0.91754", "1.2346e-05", "1e+05".
std::string five_digits(double value);

// The shortest decimal that reads back to the same value.
std::string shortest(double value);
std::string shortest(float value);

}  // namespace design
