#pragma once
// The files a command writes: none may be the device file or another of
// them, and a name's ending may not say another format.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// The same file by name, or by device and inode.
bool same_file(const std::string& a, const std::string& b);

// The ending of a file name (after its last dot), lower case; empty for none.
std::string ending_of(std::string_view name);

// A chart named .png would hold SVG: a name whose ending is none of
// `endings` is a UsageError (a name without an ending is taken as it is).
void check_ending(const char* option, const std::optional<std::string>& path,
                  std::initializer_list<std::string_view> endings, const char* format);

// The files to write, each with its option ("-o" the results): none may be
// the device file ("-": standard input, never a file here) or another of
// them. Throws UsageError naming both.
void check_distinct_files(const std::string& device,
                          const std::vector<std::pair<const char*, std::string>>& files);

}  // namespace cli
