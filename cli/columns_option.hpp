#pragma once
// --columns LIST: which columns a run writes, in which order.

#include <string_view>
#include <vector>

#include "results/columns.hpp"

namespace cli {

// The columns named in `list` (comma-separated, in that order), or "all"
// for every column the run fills. Throws UsageError for an unknown name
// (naming the nearest known one), a name given twice, or a column this run
// does not fill (saying what fills it).
std::vector<const results::Column*> chosen_columns(std::string_view list, const design::Model& model,
                                                   const design::Settings& settings);

}  // namespace cli
