#pragma once
// The errors of a design run that end it with a distinct exit status.

#include <stdexcept>
#include <string>

namespace cli {

inline constexpr int exit_completed = 0;
inline constexpr int exit_bad_device = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_output_failed = 3;
// Memory or threads ran out (a tight ulimit): nothing was written.
inline constexpr int exit_no_resources = 4;

// A bad command line: what is wrong, and a hint that helps the user on.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& problem, std::string hint = "")
      : std::runtime_error(problem), hint_(std::move(hint)) {}
  const std::string& hint() const noexcept { return hint_; }

 private:
  std::string hint_;
};

// A device file that is unreadable or holds something a point cannot use;
// what() names the file (and line).
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The results could not be written; what() names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace cli
