#pragma once
// Two-port Touchstone files (version 1.0/1.1 and 2.0/2.1): reading them into
// S-parameters at 50 ohms, and writing version 1.1 files. Plain double
// precision throughout.

#include <complex>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace touchstone {

// A complex value as linear magnitude and angle in degrees.
template <typename Number>
struct BasicPolar {
  Number magnitude;
  Number degrees;
};
using Polar = BasicPolar<double>;

// One frequency of the network data, as S at 50 ohms in row/column meaning
// (s21 is the forward gain), whatever order and parameter the file used.
struct NetworkRecord {
  double frequency_hz;
  double frequency_mhz;  // from the file's number and unit in one double operation
  Polar s11, s12, s21, s22;
  int line;  // where the record starts in the file
};

// One frequency of the noise data, referred to 50 ohms.
struct NoiseRecord {
  double frequency_hz;
  double frequency_mhz;
  double nfmin_db;
  Polar gamma_opt;
  double rn_ohms;
  int line;
};

struct Device {
  std::string name;          // the path as given, "-" for standard input
  int version = 1;           // 1 or 2
  std::string version_text;  // "1.0" for a version 1 file, else the [Version] argument ("2.0", "2.1")
  std::string option_line;   // as written, without its comment
  // Comment text (after '!') before the network data, as UTF-8 (text that is
  // not valid UTF-8 is taken as Latin-1).
  std::vector<std::string> comments;
  double reference_ohms[2] = {50.0, 50.0};  // the S or noise reference of the file
  char parameter = 'S';                     // what the file holds: 'S', 'Y', 'Z', 'H' or 'G'
  std::vector<NetworkRecord> network;       // strictly increasing frequency, never empty
  std::vector<NoiseRecord> noise;           // strictly increasing frequency
  // Things a user should know that do not stop the reading, each as
  // "PATH:LINE: text" or "PATH: text".
  std::vector<std::string> warnings;
};

// A file that cannot be read or is not a valid two-port Touchstone file.
// what() is "PATH:LINE: what is wrong" ("PATH: ..." when no line applies).
class ReadError : public std::runtime_error {
 public:
  ReadError(std::string path, int line, const std::string& problem);
  const std::string& path() const { return path_; }
  int line() const { return line_; }  // 0 when no line applies
  const std::string& problem() const { return problem_; }

 private:
  std::string path_;
  int line_;
  std::string problem_;
};

// How a caller lets the reader work on pieces of a large file at the same
// time. The reader starts no threads itself: it hands its tasks to `run`.
struct Parallelism {
  // Calls task(i) once for every i in [0, count), in any order, possibly on
  // several threads at once, and returns when all have returned. A task
  // throws nothing but std::bad_alloc, which `run` passes on.
  std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)> run;
  // How many pieces the network data in memory is cut into at a time; it
  // also sets how much is in memory: half a megabyte a piece, 4 to 64 MB.
  std::size_t pieces = 1;
  std::size_t minimum_bytes = std::size_t{1} << 20;  // less is read on the calling thread
};

// Reads a whole file held in memory. `name` is used in messages ("-" is
// shown as "<stdin>") and, for a version 1 file, gives the port count by its
// .sNp extension (any other name is a two-port). With `parallelism` the
// network data of a large file is read in pieces at the same time; the
// result, warnings and errors are the same as without it. A line longer
// than 1 MiB is refused.
Device parse(std::string_view text, std::string_view name, const Parallelism* parallelism = nullptr);
// Reads the file at `path` ("-": standard input) as parse() reads a text, a
// window at a time: memory holds the records and a window of a few
// megabytes whatever the file's size, and the first error ends the reading
// without reading further (a pipe that stays open included). A regular file
// is read by place, its next window on the parallelism's threads; anything
// else (a pipe, a FIFO, /dev/stdin, a device) is read as it comes.
Device read_file(const std::string& path, const Parallelism* parallelism = nullptr);

std::complex<double> to_complex(Polar value);
Polar to_polar(std::complex<double> value);

// S at 50 ohms at `frequency_mhz`, linear in the real and imaginary parts
// between the two records around it (a record's own frequency gives that
// record). Throws std::out_of_range outside the network data's range.
NetworkRecord interpolate(const Device& device, double frequency_mhz);

// One line of a written file: S at 50 ohms, frequency in MHz.
template <typename Number>
struct BasicWriteRecord {
  Number frequency_mhz;
  BasicPolar<Number> s11, s12, s21, s22;
};
using WriteRecord = BasicWriteRecord<double>;
using SingleWriteRecord = BasicWriteRecord<float>;

// A version 1.1 two-port file: the header comments (one "! " line each),
// "# MHZ S MA R 50", then one record per line in the order f N11 N21 N12 N22,
// each number the shortest decimal that reads back to the same value of its
// type (so a single is written with the digits a single needs). LF line
// ends, ASCII only: other characters in comments become '?'. Throws
// std::invalid_argument for a non-finite value or frequencies that do not
// increase.
std::string write_v1(const std::vector<std::string>& header_comments,
                     const std::vector<WriteRecord>& records);
std::string write_v1(const std::vector<std::string>& header_comments,
                     const std::vector<SingleWriteRecord>& records);

}  // namespace touchstone
