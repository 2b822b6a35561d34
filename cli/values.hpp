#pragma once
// VALUES of the element and frequency options: a number, a comma list
// (1,2.2,4.7) or an inclusive range START:STOP:STEP; items of a comma list
// may themselves be ranges (1,2:10:2).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "arithmetic/real.hpp"

namespace cli {

using arithmetic::Real;

// A value both as the double of its text (interpolation weights, range
// arithmetic) and as the single the classic computation is typed.
struct Value {
  double exact = 0.0;
  Real single;
  // The number the item means, as the exact model takes it: the double of a
  // typed number; for a range item START + i*STEP rounded to 15 significant
  // digits, so that 0:1:0.1 gives 0.3 and not 0.30000000000000004.
  double decimal = 0.0;
};

// The single a classic session reads for a decimal whose nearest double is
// `exact`: nearest single, results below the normal range +0; nullopt when
// the double lies beyond the single-precision range.
std::optional<Real> single_of(double exact);

// The values of one option, in order. Throws UsageError naming the option.
std::vector<Value> parse_values(std::string_view text, std::string_view option);

// More values than any one option may list (a range like 0:1:1e-12).
inline constexpr std::size_t max_values_per_option = 10'000'000;

}  // namespace cli
