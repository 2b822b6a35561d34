// Reading with numbers read ahead in pieces must give exactly what the plain
// reading gives: the same device to the last bit, the same warnings, the same
// first error. Generated files of every kind, with wrapped records, noise,
// comments and blank lines, and faults placed anywhere, are read both ways
// with pieces cut at many places.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "touchstone/grammar.hpp"
#include "touchstone/input.hpp"
#include "touchstone/tests/chunked_source.hpp"
#include "touchstone/touchstone.hpp"

namespace {

// %a writes a double exactly, so neighbouring values, and even 0 and -0, give different texts. The
// six digits of %g would make many of them look alike.
std::string hex(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", value);
  return buffer;
}

std::string polar(const touchstone::Polar& p) { return hex(p.magnitude) + "," + hex(p.degrees) + " "; }

// Everything a reading gives, as text that is equal only for equal bits.
template <typename Read>
std::string outcome_of(Read read) {
  // Only ReadError counts as an outcome; another exception escapes and fails the test. The first
  // word, "device" or "error", is what the main test counts by, so it must stay first.
  try {
    const touchstone::Device d = read();
    std::string result = "device " + d.name + " v" + std::to_string(d.version) + " " + d.version_text + " [" +
                         d.option_line + "] " + d.parameter + " " + hex(d.reference_ohms[0]) + " " +
                         hex(d.reference_ohms[1]) + "\n";
    for (const auto& c : d.comments) result += "comment " + c + "\n";
    for (const auto& w : d.warnings) result += "warning " + w + "\n";
    for (const auto& r : d.network) {
      result += std::to_string(r.line) + " " + hex(r.frequency_hz) + " " + hex(r.frequency_mhz) + " " +
                polar(r.s11) + polar(r.s12) + polar(r.s21) + polar(r.s22) + "\n";
    }
    for (const auto& n : d.noise) {
      result += "noise " + std::to_string(n.line) + " " + hex(n.frequency_hz) + " " + hex(n.frequency_mhz) +
                " " + hex(n.nfmin_db) + " " + polar(n.gamma_opt) + hex(n.rn_ohms) + "\n";
    }
    return result;
  } catch (const touchstone::ReadError& error) {
    return "error " + std::string(error.what()) + " | " + error.path() + " | " +
           std::to_string(error.line()) + " | " + error.problem() + "\n";
  }
}

// A null parallelism selects the plain reading, which supplies the expected text for the
// comparisons below.
std::string outcome(std::string_view text, std::string_view name,
                    const touchstone::Parallelism* parallelism) {
  return outcome_of([&] { return touchstone::parse(text, name, parallelism); });
}

// Runs the tasks one after another, last first, so that no piece can rely
// on an earlier one having been read.
touchstone::Parallelism backwards(std::size_t pieces) {
  touchstone::Parallelism parallelism;
  parallelism.run = [](std::size_t count, const std::function<void(std::size_t)>& task) {
    // The test comes before the decrement, so the unsigned index runs from count - 1 down to 0
    // without wrapping: a count of 3 gives 2, 1, 0, and a count of 0 runs nothing.
    for (std::size_t i = count; i-- > 0;) task(i);
  };
  parallelism.pieces = pieces;
  // With no lower limit even the shortest generated text goes through the pieces; a higher one
  // would quietly turn these comparisons into plain against plain.
  parallelism.minimum_bytes = 0;
  return parallelism;
}

// Makes files from a seed. All choices draw on one generator, so a seed printed by a failing test
// brings the same file back only while the calls come in the same order; an added or moved draw
// changes every file after it. Call lines() first, then damage() on its result.
class FileMaker {
 public:
  explicit FileMaker(unsigned seed) : random_(seed) {}

  // Gives 0 to n - 1; n must be at least 1, or the distribution's range is upside down.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // The value is rounded by whichever format is drawn and then forgotten. That does no harm,
  // because both readings get the same text and are compared only with each other.
  std::string number(double low, double high) {
    const double value = std::uniform_real_distribution<double>(low, high)(random_);
    static const char* const formats[] = {"%.17g", "%.6g", "%.9e", "%.4f"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, formats[pick(4)], value);
    return buffer;
  }

  std::string blank() { return pick(4) == 0 ? "\t" : std::string(1 + pick(2), ' '); }

  // A file as lines (without line ends) and the name it is read under.
  std::vector<std::string> lines(bool& v2) {
    // The version decides the layout further down: keywords and shared lines belong to version 2
    // alone.
    v2 = chance(0.4);
    const char* const units[] = {"HZ", "KHZ", "MHZ", "GHZ"};
    const char* const parameters[] = {"S", "S", "Y", "Z", "H"};
    const char* const formats[] = {"MA", "DB", "RI"};
    const int format = pick(3);
    const bool ohms_75 = chance(0.3);
    const std::string option = std::string("# ") + units[pick(4)] + " " + parameters[pick(5)] + " " +
                               formats[format] + " R " + (ohms_75 ? "75" : "50");
    const int records = 1 + pick(120);
    const int noise_records = chance(0.3) ? 1 + pick(6) : 0;
    std::vector<std::string> out;
    out.push_back("! generated " + std::to_string(records));
    if (v2) {
      out.push_back("[Version] 2.0");
      out.push_back(option);
      out.push_back("[Number of Ports] 2");
      out.push_back(std::string("[Two-Port Data Order] ") + (chance(0.5) ? "12_21" : "21_12"));
      out.push_back("[Number of Frequencies] " + std::to_string(records));
      if (noise_records) out.push_back("[Number of Noise Frequencies] " + std::to_string(noise_records));
      out.push_back("[Network Data]");
    } else {
      out.push_back(option);
    }
    out.push_back("! data follow");

    // The numbers of every record, then laid out on lines.
    std::vector<std::vector<std::string>> values;
    double frequency = 0.5;
    for (int r = 0; r < records; ++r) {
      // The step is 0.25, 1.25 or 2.25, so frequencies strictly increase, as an undamaged file
      // needs. Multiples of 0.25 also survive the six decimals of to_string unchanged.
      frequency += 0.25 + pick(3);
      std::vector<std::string> record{std::to_string(frequency)};
      for (int k = 0; k < 4; ++k) {
        // Format 1 is DB, where -40 to 3 are levels. MA magnitudes start at 0.01 to stay positive,
        // while RI parts may have either sign.
        if (format == 1) {
          record.push_back(number(-40, 3));
        } else {
          record.push_back(number(format == 2 ? -1 : 0.01, 1));
        }
        record.push_back(format == 2 ? number(-1, 1) : number(-200, 200));
      }
      values.push_back(record);
    }
    std::string line;
    // Ends the current line, sometimes with a trailing comment, and sometimes puts an empty or
    // comment line after it. Such a line can therefore also fall in the middle of a wrapped
    // record.
    auto end_line = [&] {
      if (chance(0.1)) line += " ! note";
      out.push_back(line);
      line.clear();
      if (chance(0.05)) out.push_back(chance(0.5) ? "" : "  ! between");
    };
    for (const auto& record : values) {
      // Version 1 records start on a new line; version 2 records may share one.
      if (!v2 && !line.empty()) end_line();
      for (const auto& value : record) {
        if (!line.empty()) line += blank();
        line += value;
        // A break after the last value leaves the line empty, and the call after the loop may then
        // add a blank line, which is one more layout to read.
        if (chance(0.08)) end_line();
      }
      if (!v2 || chance(0.6)) end_line();
    }
    // In version 2 the last record may still be waiting here; it must go out before the noise
    // keyword or [End].
    if (!line.empty()) end_line();
    if (noise_records) {
      if (v2) out.push_back("[Noise Data]");
      // Version 1 has no keyword for noise; the block is told by its frequency not rising above
      // the last network one. Starting at 1.25 to 3.25 puts it below the end of all but short
      // files.
      double noise_frequency = v2 ? 1.0 : 0.25;
      for (int n = 0; n < noise_records; ++n) {
        noise_frequency += 1 + pick(3);
        out.push_back(std::to_string(noise_frequency) + blank() + number(0.2, 3) + blank() + number(0, 0.9) +
                      blank() + number(-180, 180) + blank() + number(0.1, 1));
      }
    }
    if (v2) out.push_back("[End]");
    return out;
  }

  // A fault somewhere in the file, or a harmless change.
  void damage(std::vector<std::string>& lines) {
    const std::size_t at = 2 + static_cast<std::size_t>(pick(static_cast<int>(lines.size()) - 2));
    std::string& line = lines[at];
    // The inserts and the erase can invalidate the reference taken above, so nothing may use it
    // after the switch. Some changes do no harm: " abc" on the "! data follow" line only lengthens
    // a comment.
    switch (pick(11)) {
      case 0: line += " abc"; break;
      case 1: line += " 1e999"; break;
      case 2: line = "1.2.3 " + line; break;
      case 3: lines.insert(lines.begin() + static_cast<long>(at), "# GHZ S RI R 50"); break;
      case 4: lines.insert(lines.begin() + static_cast<long>(at), "[Bogus]"); break;
      case 5: lines.insert(lines.begin() + static_cast<long>(at), line); break;
      case 6: lines.erase(lines.begin() + static_cast<long>(at)); break;
      case 7: lines.insert(lines.begin() + static_cast<long>(at), "[End]"); break;
      case 8: line = "-" + line; break;
      case 9: line += " 0.5"; break;
      case 10: lines.insert(lines.begin() + static_cast<long>(at), "1e-300 0 0 0 0 0 0 0 0"); break;
    }
  }

 private:
  std::mt19937_64 random_;
};

// A generated file, damaged or not, with its line ends and the name it is
// read under.
std::string generated_file(unsigned seed, std::string& name) {
  static const char* const line_ends[] = {"\n", "\n", "\r\n", "\r"};
  static const char* const names[] = {"device.s2p", "device.ts", "-"};
  FileMaker maker(seed);
  bool v2 = false;
  std::vector<std::string> lines = maker.lines(v2);
  const int faults = maker.pick(3);
  for (int f = 0; f < faults; ++f) maker.damage(lines);
  const std::string line_end = line_ends[maker.pick(4)];
  std::string text;
  for (const auto& line : lines) text += line + line_end;
  if (maker.chance(0.2)) text.resize(text.size() - line_end.size());  // no line end at the end
  name = names[maker.pick(3)];
  return text;
}

TEST(ParallelReading, SameDeviceWarningsAndErrorsAsReadingInOrder) {
  int errors = 0;
  int devices = 0;
  for (unsigned seed = 0; seed < 1500; ++seed) {
    std::string name;
    const std::string text = generated_file(seed, name);

    const std::string expected = outcome(text, name, nullptr);
    (expected.rfind("error", 0) == 0 ? errors : devices)++;
    if (expected.rfind("error", 0) == 0)
      std::fprintf(stderr, "%s", expected.substr(expected.find(": ")).substr(0, 60).c_str()),
          std::fprintf(stderr, "\n");
    for (const std::size_t pieces : {1, 2, 3, 7, 64, 100000}) {
      const touchstone::Parallelism parallelism = backwards(pieces);
      ASSERT_EQ(outcome(text, name, &parallelism), expected)
          << "seed " << seed << ", " << pieces << " pieces, file:\n"
          << text;
    }
  }
  // Both kinds of outcome are well represented.
  EXPECT_GT(errors, 300);
  EXPECT_GT(devices, 300);
}

// Files on disk are read in pieces too; every byte must land in its place,
// whatever the number of pieces (more pieces than bytes included).
TEST(ParallelReading, FilesReadInPiecesGiveTheSameOutcome) {
  const std::string path = testing::TempDir() + "parallel_reading_test.s2p";
  for (unsigned seed = 0; seed < 60; ++seed) {
    FileMaker maker(seed);
    bool v2 = false;
    std::vector<std::string> lines = maker.lines(v2);
    if (seed % 2 == 1) maker.damage(lines);
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the file is read. Binary mode keeps them as they are.
    std::ofstream(path, std::ios::binary) << text;
    // The text is parsed under the file's path, since the outcome includes the name and the path
    // in messages.
    const std::string expected = outcome(text, path, nullptr);
    for (const std::size_t pieces : {2, 5, 100000}) {
      const touchstone::Parallelism parallelism = backwards(pieces);
      EXPECT_EQ(outcome_of([&] { return touchstone::read_file(path, &parallelism); }), expected)
          << "seed " << seed << ", " << pieces << " pieces";
    }
  }
  std::remove(path.c_str());
}

// A stream is read a window at a time: lines, CR LF pairs and pieces cut
// at every place by the window's end, a source that gives a few bytes at a
// time or, as a regular file, gives the next window read ahead by place.
TEST(ParallelReading, StreamsReadInSmallWindowsGiveTheSameOutcome) {
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::string name;
    const std::string text = generated_file(seed, name);
    const std::string expected = outcome(text, name, nullptr);
    for (const std::size_t window : {1, 5, 64, 4096}) {
      for (const bool positioned : {false, true}) {
        for (const std::size_t pieces : {0, 3}) {
          const touchstone::Parallelism parallelism = backwards(pieces);
          touchstone_test::ChunkedSource source(text, 1 + seed % 11, positioned);
          touchstone::Input input(source, window);
          ASSERT_EQ(outcome_of([&] {
                      return touchstone::read_device(input, name, pieces ? &parallelism : nullptr, window);
                    }),
                    expected)
              << "seed " << seed << ", window " << window << (positioned ? ", by place" : ", as a stream")
              << ", " << pieces << " pieces, file:\n"
              << text;
        }
      }
    }
  }
}

// Many windows of a large file, each read ahead in parts by place while the
// one before is read, with a fault in a late window or none.
TEST(ParallelReading, LargeFilesReadByPlaceInManyWindows) {
  std::string text = "! large\n# MHZ S RI R 50\n";
  for (int i = 1; text.size() < 1500000; ++i)
    text += std::to_string(i) + " 0.25 -0.5 1.5 2.25 0.125 0 -1 " + std::to_string(i % 97) + "\n";
  std::string faulty = text;
  faulty.insert(faulty.rfind('\n', 1300000) + 1, "123456.5 1 0 1 0 1 0 1 x\n");
  for (const std::string* file : {&text, &faulty}) {
    const std::string expected = outcome(*file, "large.s2p", nullptr);
    for (const std::size_t window : {std::size_t{1} << 17, std::size_t{1} << 18}) {
      const touchstone::Parallelism parallelism = backwards(5);
      touchstone_test::ChunkedSource source(*file, 70000, true);
      touchstone::Input input(source, window);
      EXPECT_EQ(outcome_of([&] { return touchstone::read_device(input, "large.s2p", &parallelism, window); }),
                expected)
          << "window " << window;
    }
  }
}

TEST(ParallelReading, SmallFilesAreReadWithoutThePieces) {
  touchstone::Parallelism parallelism;
  int calls = 0;
  parallelism.run = [&calls](std::size_t count, const std::function<void(std::size_t)>& task) {
    ++calls;
    for (std::size_t i = 0; i < count; ++i) task(i);
  };
  parallelism.pieces = 4;
  // The small text is well under 1000 bytes and the large one at least 2000, so they fall on
  // either side of the limit.
  parallelism.minimum_bytes = 1000;
  const std::string small = "# MHZ S MA R 50\n1 1 0 0 0 1 0 0 0\n";
  std::string large = "# MHZ S MA R 50\n";
  for (int i = 1; large.size() < 2000; ++i) large += std::to_string(i) + " 0.5 10 0.1 20 2 30 0.4 40\n";
  EXPECT_EQ(outcome(small, "a.s2p", &parallelism), outcome(small, "a.s2p", nullptr));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(outcome(large, "a.s2p", &parallelism), outcome(large, "a.s2p", nullptr));
  // One call hands over all the pieces; the results must also agree, so counting calls alone is
  // not enough.
  EXPECT_EQ(calls, 1);
}

}  // namespace
