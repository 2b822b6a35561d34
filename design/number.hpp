#pragma once
// A number of the results with the digits it is written with, so the
// classic model's singles come out exactly as a classic session prints them
// while its double-precision extras (mu, the series columns) keep a
// double's digits: Number{0.1f widened, Digits::single} is written "0.1",
// not "0.10000000149011612".

#include <cstdint>
#include <optional>

#include "arithmetic/real.hpp"
#include "exact/exact.hpp"

namespace design {

using arithmetic::Real;

enum class Digits : std::uint8_t {
  single,            // the shortest decimal that reads back to the same single
  double_precision,  // ... to the same double
  whole,             // a whole number
};

struct Number {
  double value = 0.0;
  Digits digits = Digits::double_precision;
};

struct PolarNumber {
  Number magnitude;
  Number degrees;
};

inline Number single_number(Real value) { return {static_cast<double>(value.value()), Digits::single}; }
inline Number double_number(double value) { return {value, Digits::double_precision}; }
// Absent where not finite.
std::optional<Number> finite_number(double value);
// Magnitude and degrees of a complex double; absent unless both parts are finite.
std::optional<PolarNumber> finite_polar(exact::Complex value);

}  // namespace design
