/*
 * Settles questions about files and threads before a run: the output format, the number of
 * threads, and whether the named paths can be used together. Path checks compare names and, for
 * existing files, their identity on disk, and a conflict is thrown as a UsageError. Reading the
 * device is passed on, with its warnings printed here.
 */
#include "cli/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <thread>

#include "cli/usage_error.hpp"
#include "run/frequencies.hpp"

namespace cli {

// An explicit format wins. Otherwise standard output gets a table on a terminal and CSV in a pipe,
// and a named file gets JSON for a .json ending and CSV for the rest.
results::Format format_for(const std::optional<results::Format>& asked, const std::string& output) {
  if (asked) return *asked;
  if (output == "-") return ::isatty(STDOUT_FILENO) ? results::Format::table : results::Format::csv;
  return ending_of(output) == "json" ? results::Format::json : results::Format::csv;
}

// hardware_concurrency may return 0 when the number is unknown, so at least one thread is kept.
unsigned thread_count(unsigned jobs) {
  return jobs > 0 ? jobs : std::max(std::thread::hardware_concurrency(), 1u);
}

touchstone::Device read_device(const char* command, const std::string& path, unsigned threads, bool quiet) {
  touchstone::Device device = run::read_device(path, threads);
  if (!quiet)
    for (const std::string& warning : device.warnings)
      std::cerr << command << ": warning: " << warning << "\n";
  return device;
}

// Device and inode numbers catch links and other spellings of one path. If either path cannot be
// examined, as before a file exists, only equal spelling counts.
bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Looks only after the last slash, so a dot in a directory name does not count. "out/run.CSV"
// gives "csv"; "run", "run." and the hidden name ".json" give an empty string.
std::string ending_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ending(base.substr(dot + 1));
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ending;
}

// A name without an ending is accepted. The hint suggests the first ending in the list, so the
// list must not be empty and its preferred ending goes first.
void check_ending(const char* option, const std::optional<std::string>& path,
                  std::initializer_list<std::string_view> endings, const char* format) {
  if (!path) return;
  const std::string ending = ending_of(*path);
  if (ending.empty() || std::find(endings.begin(), endings.end(), ending) != endings.end()) return;
  throw UsageError(
      std::string(option) + " " + *path + ": the name ends in ." + ending + " but the file is " + format,
      "name it ." + std::string(*endings.begin()) + ", or convert it afterwards");
}

void check_distinct_files(const std::string& device,
                          const std::vector<std::pair<const char*, std::string>>& files) {
  const auto name = [](const char* option, const std::string& path) {
    return std::string(option) == "-o" ? "the results file " + path : std::string(option) + " " + path;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& [option, path] = files[i];
    // A device of "-" is standard input and has no path to clash with.
    if (device != "-" && same_file(path, device))
      throw UsageError(name(option, path) + " is the device file",
                       std::string(option) == "-o"
                           ? "name another file with -o, or leave -o out for standard output"
                           : "name another file");
    // Looks back at earlier entries only, so each pair is compared once. The -o entry must
    // therefore come first for its clashes to get the wording below.
    for (std::size_t j = 0; j < i; ++j) {
      if (!same_file(path, files[j].second)) continue;
      if (std::string(files[j].first) == "-o")
        throw UsageError(std::string(option) + " " + path + " is also the results file (-o)",
                         "name another file");
      throw UsageError(std::string(option) + " and " + files[j].first + " name the same file " + path,
                       "name another file");
    }
  }
}

}  // namespace cli
