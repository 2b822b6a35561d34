// The stage exported as a Touchstone file, read back with rfstage's reader:
// every frequency of the run, each S' value the single of the results.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli/cli.hpp"
#include "exact/exact.hpp"
#include "touchstone/touchstone.hpp"

namespace {

namespace fs = std::filesystem;

// CLI_FIXTURES is a string literal supplied as a macro; it is wrapped in std::string so that +
// joins text instead of adding pointers.
std::string fixture(const std::string& name) { return std::string(CLI_FIXTURES) + "/" + name; }
// The example is reached from the fixtures directory by three steps up, so moving either directory
// breaks this path.
std::string example_device() { return std::string(CLI_FIXTURES) + "/../../../examples/bjt-hybrid-pi.s2p"; }

std::string read_text(const fs::path& path) {
  // Binary mode hands over the bytes as written, with no line-end translation on platforms that do
  // one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory that lasts as long as the object: its files must be read before the test's scope
// ends, because the destructor removes the directory with its contents. Being a local variable, it
// is cleaned up even when an ASSERT returns early.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    // mkdtemp writes the chosen name over the six trailing X's, so the pattern has to be a
    // modifiable string and the X's have to stay last.
    std::string pattern = (fs::temp_directory_path() / "rfstage-exports-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the command line in this process and returns its exit status. args is taken by value and
// the program name inserted before any c_str() is taken: the pointers in argv borrow from these
// strings, and a later insertion could move them.
int run(std::vector<std::string> args) {
  args.insert(args.begin(), "rfstage");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return cli::run(static_cast<int>(argv.size()), argv.data());
}

// The rows of a CSV results file (no quoted fields in the columns read).
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::vector<std::string> names;
  const auto split = [](const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(row);
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    // getline reports no cell after a final comma, so "a,b," would give two cells. The empty third
    // is added here, which keeps an empty last column in its row.
    if (!row.empty() && row.back() == ',') cells.emplace_back();
    return cells;
  };
  names = split(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(lines, line)) {
    const std::vector<std::string> cells = split(line);
    std::map<std::string, std::string> row;
    // Cells are paired with header names up to the shorter of the two. A name missing from a short
    // row then makes row.at() throw in the test instead of reading past the end.
    for (std::size_t c = 0; c < names.size() && c < cells.size(); ++c) row[names[c]] = cells[c];
    rows.push_back(std::move(row));
  }
  return rows;
}

double double_of(const std::string& text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars ignores the locale and rounds to the nearest double, which is what lets the tests
  // compare with ==. Its end pointer must reach the end of the text, so a cell such as "1.5x"
  // fails.
  EXPECT_EQ(result.ptr, text.data() + text.size()) << "'" << text << "'";
  return value;
}

// Parses straight to a float, so the decimal is rounded once and not first to a double.
float single_of(const std::string& text) {
  float value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
  return value;
}

struct ExportCase {
  std::string name;
  std::string device;  // empty: the fault device written by the test
  std::vector<std::string> options;
  std::size_t left_out;  // frequencies without S'
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it the parameter would appear as raw bytes.
void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name; }

class StageExport : public testing::TestWithParam<ExportCase> {};

TEST_P(StageExport, ReadsBackAsTheResultsSPrimeColumns) {
  const ExportCase& c = GetParam();
  TemporaryDirectory directory;
  std::string device = c.device;
  if (device.empty()) {
    // S21 = 0 with C1 = 0 makes K divide by zero before S' is shown.
    device = (directory.path() / "fault.s2p").string();
    // The stream is a temporary, closed and flushed at the end of this statement, before the run
    // opens the file. Touchstone two-port order puts S21 second, so the 100 MHz record has S21 = 0
    // while the 200 MHz one has 4.0 and keeps its S'.
    std::ofstream(device) << "# MHZ S MA R 50\n100 0.6 -120 0 0 0.05 40 0.5 -30\n"
                             "200 0.6 -120 4.0 100 0.05 40 0.5 -30\n";
  }
  const std::string results = (directory.path() / "results.csv").string();
  const std::string stage = (directory.path() / "stage.s2p").string();
  // The classic model's singles, read back as singles.
  std::vector<std::string> args = {"design", device,  "-q",    "--model", "classic",
                                   "-o",     results, "--s2p", stage};
  args.insert(args.end(), c.options.begin(), c.options.end());
  ASSERT_EQ(run(args), 0);

  const auto rows = csv_rows(read_text(results));
  std::map<float, std::map<std::string, std::string>> by_frequency;  // the first design's rows
  // emplace keeps the first row of a frequency and ignores later ones: LMAX 100,500 at four
  // frequencies gives eight rows but four entries, those of LMAX 100. The map also sorts by
  // frequency, the order in which the export is written, so both can be walked together.
  for (const auto& row : rows) by_frequency.emplace(single_of(row.at("freq_mhz")), row);
  const touchstone::Device exported = touchstone::read_file(stage);
  EXPECT_EQ(exported.option_line, "# MHZ S MA R 50");
  // An ASSERT, because the loop below advances through both containers and relies on their lengths
  // agreeing.
  ASSERT_EQ(exported.network.size() + c.left_out, by_frequency.size());
  auto row = by_frequency.begin();
  for (const touchstone::NetworkRecord& record : exported.network) {
    while (row->second.at("s11_mag").empty()) ++row;  // a frequency left out
    const auto& cells = row->second;
    EXPECT_EQ(static_cast<float>(record.frequency_mhz), row->first);
    const std::pair<const touchstone::Polar*, const char*> values[] = {
        {&record.s11, "s11"}, {&record.s12, "s12"}, {&record.s21, "s21"}, {&record.s22, "s22"}};
    for (const auto& [polar, name] : values) {
      EXPECT_EQ(static_cast<float>(polar->magnitude), single_of(cells.at(std::string(name) + "_mag")))
          << name << " at " << row->first << " MHz";
      EXPECT_EQ(static_cast<float>(polar->degrees), single_of(cells.at(std::string(name) + "_deg")))
          << name << " at " << row->first << " MHz";
    }
    ++row;
  }
  const std::string text = read_text(stage);
  // Takes the argument after --re, so every case's options must hold --re with a single value,
  // typed as the export prints it: "10", not "10.0".
  const std::string& re =
      c.options[std::find(c.options.begin(), c.options.end(), "--re") - c.options.begin() + 1];
  EXPECT_NE(text.find("! RE = " + re + " ohm, C1 = "), std::string::npos) << text.substr(0, 400);
  if (c.left_out > 0) {
    // The message is fixed, so a case with left_out above zero must fault at 100 MHz with this
    // same error.
    EXPECT_NE(text.find("! 100 MHz left out: S' not computed (REAL divide by zero (2100))"),
              std::string::npos);
  }
}

// One RE and one C1, as the Touchstone export requires.
const std::vector<std::string> design = {"--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "2"};

INSTANTIATE_TEST_SUITE_P(
    Devices, StageExport,
    testing::Values(ExportCase{"example_device", example_device(), design, 0},
                    // Two designs (LMAX 100 and 500) share one S'; frequencies
                    // out of order, one interpolated.
                    ExportCase{"frequencies_in_any_order",
                               example_device(),
                               {"--lmax", "100,500", "--rl", "1000", "--re", "0", "--c1", "0", "--freq",
                                "3000,15,1000.5,450"},
                               0},
                    ExportCase{"reference_75_version_2_noise", fixture("v2_75ohm_noise.s2p"), design, 0},
                    ExportCase{"version_1_noise_decibels", fixture("v1_noise.s2p"), design, 0},
                    ExportCase{"fault_leaves_a_frequency_out",
                               "",
                               {"--lmax", "500", "--rl", "1000", "--re", "10", "--c1", "0"},
                               1}),
    [](const testing::TestParamInfo<ExportCase>& info) { return info.param.name; });

// With --model exact the results hold doubles: the export reads back as
// those doubles, and the exact columns agree with the exact model's
// circuit functions: l_crossing_nh put back gives |Gamma_in| = 1, l_nh is
// its inductor with CT, and the --series columns are the nearest standard
// parts and the stage built with them.
TEST(ExactExport, ColumnsAgreeWithTheModelAndTheExportHoldsTheirDoubles) {
  TemporaryDirectory directory;
  const std::string results = (directory.path() / "results.csv").string();
  const std::string stage = (directory.path() / "stage.s2p").string();
  ASSERT_EQ(run({"design", example_device(), "-q",  "--model", "exact", "--series",
                 "E24",    "--lmax",         "500", "--ct",    "0.5",   "--rl",
                 "1000",   "--re",           "10",  "--c1",    "2",     "-o",
                 results,  "--s2p",          stage}),
            0);
  const auto rows = csv_rows(read_text(results));
  const touchstone::Device device = touchstone::read_file(example_device());
  const touchstone::Device exported = touchstone::read_file(stage);
  // One design gives one row per frequency, so index i means the same frequency in the results,
  // the device file and the export.
  ASSERT_EQ(rows.size(), device.network.size());
  ASSERT_EQ(exported.network.size(), rows.size());
  EXPECT_NE(read_text(stage).find("exact model (double precision)"), std::string::npos);

  int oscillating = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    ASSERT_EQ(row.at("model"), "exact");
    const touchstone::NetworkRecord& record = exported.network[i];
    EXPECT_EQ(record.frequency_mhz, double_of(row.at("freq_mhz")));
    const std::pair<const touchstone::Polar*, const char*> values[] = {
        {&record.s11, "s11"}, {&record.s12, "s12"}, {&record.s21, "s21"}, {&record.s22, "s22"}};
    for (const auto& [polar, name] : values) {
      EXPECT_EQ(polar->magnitude, double_of(row.at(std::string(name) + "_mag"))) << name << " row " << i;
      EXPECT_EQ(polar->degrees, double_of(row.at(std::string(name) + "_deg"))) << name << " row " << i;
    }
    // S' has been compared for this row already; the checks below need the inductors and C2 of an
    // oscillating design.
    if (row.at("outcome") != "oscillates") continue;
    ++oscillating;
    const touchstone::NetworkRecord& measured = device.network[i];
    const exact::SParams ce{touchstone::to_complex(measured.s11), touchstone::to_complex(measured.s12),
                            touchstone::to_complex(measured.s21), touchstone::to_complex(measured.s22)};
    const double freq = measured.frequency_mhz;
    // 10.0 and 2.0 repeat --re and --c1 from the command above, as 1000.0 and 0.5 below repeat
    // --rl and --ct. Change them together.
    const exact::Converted<exact::SParams> overall = exact::overall_s(ce, freq, 10.0, 2.0);
    ASSERT_FALSE(overall.singular);
    const double crossing = double_of(row.at("l_crossing_nh"));
    const double gamma_in =
        std::abs(exact::input_reflection(overall.value, exact::load_reflection(freq, 1000.0, crossing)));
    EXPECT_NEAR(gamma_in, 1.0, 1e-9) << "row " << i;
    const double l_nh = double_of(row.at("l_nh"));
    // The tolerance is relative, since l_nh varies with frequency.
    EXPECT_NEAR(l_nh, exact::inductor_for_trial(freq, 0.5, crossing), 1e-12 * l_nh) << "row " << i;

    // The standard parts, and the stage built with them: the standard L
    // with CT stands for a trial inductance 1 / (1/L - (2 pi f)^2 CT 1e-9).
    const double l_series = double_of(row.at("l_series_nh"));
    EXPECT_EQ(l_series, exact::nearest_standard(l_nh, exact::Series::E24)) << "row " << i;
    EXPECT_EQ(double_of(row.at("c2_series_pf")),
              exact::nearest_standard(double_of(row.at("c2_pf")), exact::Series::E24))
        << "row " << i;
    const double omega = 2 * exact::pi * freq;
    // With MHz, pF and nH the powers of ten in (2 pi f)^2 CT leave 1e-9 per nH. At 1000 MHz and
    // 0.5 pF the term is about 0.0197, so a 10 nH part acts as 1 / (0.1 - 0.0197), about 12.5 nH.
    const double trial = 1.0 / (1.0 / l_series - omega * omega * 0.5 * 1e-9);
    const double built =
        std::abs(exact::input_reflection(overall.value, exact::load_reflection(freq, 1000.0, trial)));
    EXPECT_NEAR(double_of(row.at("gamma_input_series_mag")), built, 1e-9 * built) << "row " << i;
  }
  // Guards against an empty pass: if few rows oscillated, the checks after the continue would
  // hardly have run.
  EXPECT_GT(oscillating, 50);
}

}  // namespace
