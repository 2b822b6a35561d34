#pragma once
// A cell as the formats write it, appended to the caller's buffer.
//   CSV:  a number as its shortest decimal, true/false, a text quoted where
//         it holds a comma, quote or line end; empty for no value.
//   JSON: the same numbers, true/false, a text as a JSON string, null for
//         no value.

#include <string>
#include <string_view>

#include "results/columns.hpp"

namespace results {

void append_csv_cell(std::string& line, const Cell& cell);
// One record as a CSV line of the columns given, in that order.
void append_csv_row(std::string& line, const design::Record& record,
                    const std::vector<const Column*>& columns);
// `text` as a JSON string, quotes included; bytes that are not UTF-8 (a
// Latin-1 file name) become the code points of their values.
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);

// One record as a JSON object of the columns given, in that order.
void append_json_object(std::string& text, const design::Record& record,
                        const std::vector<const Column*>& columns);

}  // namespace results
