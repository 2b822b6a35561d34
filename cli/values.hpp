#pragma once
// VALUES of the element and frequency options: a number, a comma list
// (1,2.2,4.7) or an inclusive range START:STOP:STEP; items of a comma list
// may themselves be ranges (1,2:10:2).

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "run/grid.hpp"

namespace cli {

// The values of one option, in order, each as typed (run::TypedValue).
// Throws UsageError naming the option.
std::vector<run::TypedValue> parse_values(std::string_view text, std::string_view option);

// More values than any one option may list (a range like 0:1:1e-12).
inline constexpr std::size_t max_values_per_option = 10'000'000;

}  // namespace cli
