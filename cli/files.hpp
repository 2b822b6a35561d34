#pragma once
// The files a command writes: none may be the device file or another of
// them, and a name's ending may not say another format.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results/writers.hpp"
#include "touchstone/touchstone.hpp"

namespace cli {

// The format asked for, or by where the results go: a table on a terminal,
// JSON for a file named *.json, else CSV.
results::Format format_for(const std::optional<results::Format>& asked, const std::string& output);

// -j N, or every hardware thread for 0.
unsigned thread_count(unsigned jobs);

// The device file read on `threads` threads, its warnings on standard error
// after "COMMAND: warning: " unless `quiet`. Throws DeviceError.
touchstone::Device read_device(const char* command, const std::string& path, unsigned threads, bool quiet);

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
