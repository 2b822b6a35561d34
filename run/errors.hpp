#pragma once
// The errors that end a design run, each with a distinct exit status (the
// front end maps them: see cli/usage_error.hpp).

#include <stdexcept>
#include <string>

namespace run {

// A bad command line or a request the run cannot meet: what is wrong, and
// a hint that helps the user on.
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

// The reader of the results went away (a closed pipe, as `| head` leaves):
// the run ends quietly, as other Unix tools do.
class ClosedPipe : public OutputError {
 public:
  using OutputError::OutputError;
};

}  // namespace run
