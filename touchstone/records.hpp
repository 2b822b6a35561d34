#pragma once
// Records: the numbers of the network and noise data gathered into records
// and turned into S at 50 ohms, with every rule a record must meet. The file
// grammar feeds the data lines to it in order; the read-ahead feeds the lines
// of each piece to one of its own, so both apply the same rules.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "touchstone/lines.hpp"
#include "touchstone/touchstone.hpp"

namespace touchstone {

enum class Unit { hz, khz, mhz, ghz };
enum class Format { ma, db, ri };
enum class MatrixFormat { full, lower, upper };

// What the option line says, its defaults where it says nothing.
struct Options {
  Unit unit = Unit::ghz;
  char parameter = 'S';
  Format format = Format::ma;
  double r = 50.0;
};

// What the numbers of a record mean, fixed when the network data begins.
struct RecordLayout {
  Options options;
  int version = 1;
  double reference_ohms[2] = {50.0, 50.0};          // the S references
  int size = 9;                                     // numbers in a network record, its frequency included
  std::array<std::size_t, 4> value_of{1, 5, 3, 7};  // where N11, N12, N21, N22 start in a record
  double hz_per_unit = 1e9;
  bool direct = true;  // S at 50 ohms already: no conversion

  // Full: N11 N21 N12 N22 (or N11 N12 N21 N22); a triangle: N11, the one
  // off-diagonal pair, N22.
  static RecordLayout make(const Options& options, int version, const double (&reference_ohms)[2],
                           MatrixFormat matrix, bool order_12_21);
};

// The numbers of a record as they are gathered over lines, and the records
// a version 2 count allows.
class Gatherer {
 public:
  Gatherer(const std::string& path, const char* count_keyword) : path_(path), count_keyword_(count_keyword) {}

  // At most `count` records, as the count's keyword on `keyword_line` says.
  void limit(long count, int keyword_line) {
    limit_ = count;
    limit_line_ = keyword_line;
  }
  // Takes the numbers of one line, a new record every `size` numbers
  // whatever the line breaks, after `records` whole ones; complete() takes
  // each record as it becomes whole.
  template <typename Complete>
  void line(LineNumbers& in, int line, std::size_t records, Complete&& complete) {
    while (!in.at_end()) {
      if (count == 0) {
        record_line = line;
        if (limit_ >= 0 && static_cast<long>(records) >= limit_) {
          throw ReadError(path_, line,
                          std::string("more records than [") + count_keyword_ + "] " +
                              std::to_string(limit_) + " (line " + std::to_string(limit_line_) + ")");
        }
      }
      const double value = in.take(count == 0 ? "the frequency" : "the value");
      values[count++] = value;
      if (count == size) {
        count = 0;
        complete();
        ++records;
      }
    }
  }
  // A record left open where the data ends at `line`.
  [[noreturn]] void incomplete(int line) const {
    throw ReadError(path_, line,
                    "the record that begins on line " + std::to_string(record_line) + " has " +
                        std::to_string(count) + " of its " + std::to_string(size) + " values");
  }
  long limit() const { return limit_; }
  int limit_line() const { return limit_line_; }

  int size = 9;
  double values[9] = {};
  int count = 0;        // values of the open record so far
  int record_line = 0;  // where the open record began

 private:
  const std::string& path_;
  const char* count_keyword_;
  long limit_ = -1;  // -1: no limit
  int limit_line_ = 0;
};

// The network data's records in file order. Records already read elsewhere
// (a piece read ahead) are appended when they continue the data as reading
// them here would have.
class NetworkData {
 public:
  NetworkData(const std::string& path, std::vector<NetworkRecord>& records)
      : path_(path), records_(records), open_(path, "Number of Frequencies") {}

  void begin(const RecordLayout& layout) {
    layout_ = layout;
    open_.size = layout.size;
  }
  const RecordLayout& layout() const { return layout_; }
  // Version 2: at most `count` records, as [Number of Frequencies] on
  // `keyword_line` says.
  void limit(long count, int keyword_line) { open_.limit(count, keyword_line); }

  // The numbers of one data line of a version 1 file, where each record
  // starts a line and may go on over the next lines. A frequency that does
  // not exceed the one before it may start the noise data: it is returned
  // (not taken as a record), and `in` holds the rest of the line.
  bool v1_line(LineNumbers& in, int line, double& noise_frequency);
  // The numbers of one line of version 2 network data, where a new record
  // starts every layout().size numbers whatever the line breaks.
  void v2_line(LineNumbers& in, int line);

  bool in_record() const { return open_.count != 0; }
  // A record left unfinished where the data ends at `line`.
  [[noreturn]] void incomplete(int line) const { open_.incomplete(line); }

  const std::vector<NetworkRecord>& records() const { return records_; }
  // Room for `count` records in all, from fresh memory in large pages where
  // the system has them: a large file's records are faulted in and freed
  // with far fewer page faults.
  void reserve(std::size_t count);
  // Whether the file's S12 and S22 are zero in every record so far (only an
  // S file is looked at: Y or Z of a real two-port are seldom zero, and
  // their zeros mean something else).
  bool s12_s22_zero() const { return layout_.options.parameter == 'S' && s12_s22_zero_; }
  // Whether every version 1 data line so far held 3 numbers, as the lines of
  // a one-port file do, and where the first one was.
  bool every_line_holds_three() const { return first_line_ > 0 && lines_of_three_; }
  int first_line() const { return first_line_; }

  // What a reading has taken so far, at a line where no record is open:
  // where it can be cut.
  struct Mark {
    std::size_t records = 0;
    double first_raw_frequency = 0;  // the file's numbers of the first and last record
    double last_raw_frequency = 0;
    bool s12_s22_zero = true;
    bool lines_of_three = true;
  };
  Mark mark() const {
    return {records_.size(), first_raw_frequency_, last_raw_frequency_, s12_s22_zero_, lines_of_three_};
  }
  // The rules and limit of `other`, for a reading of later lines from a
  // fresh start into records of its own.
  void begin_like(const NetworkData& other) {
    begin(other.layout_);
    open_.limit(other.open_.limit(), other.open_.limit_line());
  }
  // Appends the first mark.records of `records`, which a reading begun like
  // this one made of the lines that follow here, their lines counted from
  // `line_offset`: true when they continue these records exactly as reading
  // those lines here would have (no record open here, the first frequency
  // above the last one, the limit kept); false, appending nothing, when not.
  bool append(const std::vector<NetworkRecord>& records, const Mark& mark, int line_offset);

 private:
  void complete_record();
  [[noreturn]] void fail(int line, const std::string& problem) const {
    throw ReadError(path_, line, problem);
  }

  const std::string& path_;
  std::vector<NetworkRecord>& records_;
  RecordLayout layout_;
  Gatherer open_;
  double last_raw_frequency_ = 0;
  double first_raw_frequency_ = 0;
  bool s12_s22_zero_ = true;
  int first_line_ = 0;  // of the version 1 data
  bool lines_of_three_ = true;
};

// The noise data's records in file order.
class NoiseData {
 public:
  NoiseData(const std::string& path, std::vector<NoiseRecord>& records)
      : path_(path), records_(records), open_(path, "Number of Noise Frequencies") {
    open_.size = 5;
  }

  void begin(const RecordLayout& layout) { layout_ = layout; }
  void limit(long count, int keyword_line) { open_.limit(count, keyword_line); }
  // A version 1 noise line, after its frequency: exactly 5 values. `first`
  // says that this line would start the noise data after the network record
  // on `last_network_line` (its message then says why the line is noise).
  void v1_line(double frequency, LineNumbers& in, int line, bool first, int last_network_line);
  // The numbers of one line of version 2 noise data, 5 to a record whatever
  // the line breaks.
  void v2_line(LineNumbers& in, int line);
  bool in_record() const { return open_.count != 0; }
  [[noreturn]] void incomplete(int line) const { open_.incomplete(line); }
  std::size_t size() const { return records_.size(); }

 private:
  void add(const double* values, int line);
  [[noreturn]] void fail(int line, const std::string& problem) const {
    throw ReadError(path_, line, problem);
  }

  const std::string& path_;
  std::vector<NoiseRecord>& records_;
  RecordLayout layout_;
  Gatherer open_;
  double last_raw_frequency_ = 0;
};

}  // namespace touchstone
