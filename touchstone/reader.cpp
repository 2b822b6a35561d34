// The public entry points: a text in memory or a file read a window at a
// time, through the layers below (lines.hpp, grammar.hpp, records.hpp,
// read_ahead.hpp, input.hpp).

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "touchstone/conversion.hpp"
#include "touchstone/grammar.hpp"
#include "touchstone/input.hpp"
#include "touchstone/lines.hpp"
#include "touchstone/touchstone.hpp"

namespace touchstone {

namespace {

constexpr double radians_per_degree = std::numbers::pi / 180.0;
constexpr double degrees_per_radian = 180.0 / std::numbers::pi;

std::string display_name(std::string_view name) { return name == "-" ? "<stdin>" : std::string(name); }

std::string location(const std::string& path, int line) {
  std::string where = display_name(path);
  if (line > 0) where += ':' + std::to_string(line);
  return where;
}

// Closes a file descriptor however the reading ends.
class OpenFile {
 public:
  // Takes over the descriptor; a copy would close it a second time, hence no copying.
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Leaves the descriptor open, so standard input stays open while read_file() closes what it opened
// itself.
Device read_descriptor(int fd, const std::string& path, const Parallelism* parallelism) {
  const std::size_t chunk_bytes = chunk_bytes_for(parallelism);
  FileSource source(fd, path);
  Input input(source, chunk_bytes);
  return read_device(input, path, parallelism, chunk_bytes);
}

}  // namespace

// The base class is initialised before the members, so location() still sees the whole path before
// it is moved into path_.
ReadError::ReadError(std::string path, int line, const std::string& problem)
    : std::runtime_error(location(path, line) + ": " + problem),
      path_(std::move(path)),
      line_(line),
      problem_(problem) {}

Device parse(std::string_view text, std::string_view name, const Parallelism* parallelism) {
  Input input(text);
  return read_device(input, name, parallelism, chunk_bytes_for(parallelism));
}

Device read_file(const std::string& path, const Parallelism* parallelism) {
  if (path == "-") return read_descriptor(STDIN_FILENO, path, parallelism);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ReadError(path, 0, std::string("cannot open: ") + std::strerror(errno));
  const OpenFile file(fd);
  return read_descriptor(file.fd(), path, parallelism);
}

// fmod keeps the sign of the angle, so each quarter turn is tested in both directions: 450 degrees
// leaves 90, and -450 leaves -90, which is the same as 270.
std::complex<double> to_complex(Polar value) {
  // Whole quarter turns give exact zeros, so 90 degrees has no real part.
  const double turn = std::fmod(value.degrees, 360.0);
  const double m = value.magnitude;
  if (turn == 0) return {m, 0.0};
  if (turn == 90 || turn == -270) return {0.0, m};
  if (turn == 180 || turn == -180) return {-m, 0.0};
  if (turn == 270 || turn == -90) return {0.0, -m};
  const double radians = turn * radians_per_degree;
  return {m * std::cos(radians), m * std::sin(radians)};
}

Polar to_polar(std::complex<double> value) {
  return {std::hypot(value.real(), value.imag()),
          std::atan2(value.imag(), value.real()) * degrees_per_radian};
}

// Needs records in increasing frequency. The range tests are negated so that a NaN frequency, for
// which every comparison is false, is refused as well.
NetworkRecord interpolate(const Device& device, double frequency_mhz) {
  const auto& network = device.network;
  if (network.empty() || !(frequency_mhz >= network.front().frequency_mhz) ||
      !(frequency_mhz <= network.back().frequency_mhz)) {
    throw std::out_of_range("frequency " + number_text(frequency_mhz) + " MHz is outside the data of " +
                            display_name(device.name));
  }
  const auto above = std::lower_bound(network.begin(), network.end(), frequency_mhz,
                                      [](const NetworkRecord& r, double f) { return r.frequency_mhz < f; });
  // Past this line the frequency lies strictly above the first record, so `above` is not begin()
  // and the record before it exists.
  if (above->frequency_mhz == frequency_mhz) return *above;
  const NetworkRecord& low = *(above - 1);
  const NetworkRecord& high = *above;
  const double weight = (frequency_mhz - low.frequency_mhz) / (high.frequency_mhz - low.frequency_mhz);
  // Interpolates along the straight line between the complex values, not magnitude and angle
  // apart: halfway from 1 at 0 degrees to 1 at 90 degrees is 0.5+0.5i, a magnitude of about 0.707
  // at 45 degrees. This way a step from 179 to -179 degrees does not swing through 0.
  const auto between = [weight](Polar a, Polar b) {
    const Complex ca = to_complex(a);
    return to_polar(ca + weight * (to_complex(b) - ca));
  };
  NetworkRecord result{};
  result.frequency_mhz = frequency_mhz;
  result.frequency_hz = frequency_mhz * 1e6;
  result.s11 = between(low.s11, high.s11);
  result.s12 = between(low.s12, high.s12);
  result.s21 = between(low.s21, high.s21);
  result.s22 = between(low.s22, high.s22);
  // An interpolated record has no line of its own and carries that of its lower neighbour.
  result.line = low.line;
  return result;
}

}  // namespace touchstone
