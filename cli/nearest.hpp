#pragma once
// The known word nearest a mistyped one, for "did you mean ...?".

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Names given on the command line ignore case: the text in lower case.
std::string lowered(std::string text);

// The candidate at the smallest edit distance from `word`, ignoring case,
// or empty when none is near enough to be a likely typo (more than a third
// of the word, and at least 2 edits, away). Ties keep the first candidate.
//   nearest("--C1", {"--c1", "--ct"}) is "--c1";  nearest("desing", {"design"}) is "design"
std::string nearest(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace cli
