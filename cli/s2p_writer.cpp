// The stage as a Touchstone 1.1 two-port: S11'..S22' of the first design at
// every frequency of the run, in MHz and MA at 50 ohms, each number the
// shortest decimal that reads back to the value in the results.

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "cli/columns.hpp"
#include "cli/options.hpp"
#include "cli/output_file.hpp"
#include "cli/plot_point.hpp"
#include "cli/plot_writers.hpp"
#include "cli/usage_error.hpp"
#include "touchstone/touchstone.hpp"

namespace cli {

namespace {

std::string number_text(double value, bool single) {
  return single ? shortest(static_cast<float>(value)) : shortest(value);
}

template <typename Number>
touchstone::BasicWriteRecord<Number> write_record(const PlotPoint& point) {
  const auto polar = [](const PlotPolar& value) {
    return touchstone::BasicPolar<Number>{static_cast<Number>(value.magnitude),
                                          static_cast<Number>(value.degrees)};
  };
  const std::array<PlotPolar, 4>& s = *point.s_prime;
  return {static_cast<Number>(point.freq_mhz), polar(s[0]), polar(s[1]), polar(s[2]), polar(s[3])};
}

class S2pWriter final : public PointWriter {
 public:
  S2pWriter(const std::string& path, const Grid& grid, const RunDescription& run, std::ostream* warnings)
      : output_(path), run_(run), warnings_(warnings), frequencies_(grid.frequencies().size()) {
    points_.reserve(frequencies_);
  }

  void render(const GridPoint&, const PointResult&, std::string&) const override {}

  // S' does not depend on LMAX, CT or RL, and RE and C1 have one value
  // each, so the first design holds every S' of the run.
  void point(const GridPoint& where, const PointResult& point, const std::string&) override {
    if (where.index < frequencies_) points_.push_back(plot_point_of(where, point));
  }

  void finish() override {
    // A file of frequencies asked out of order is still a valid file.
    std::stable_sort(points_.begin(), points_.end(),
                     [](const PlotPoint& a, const PlotPoint& b) { return a.freq_mhz < b.freq_mhz; });
    const bool singles = points_.empty() || points_.front().singles;
    std::vector<std::string> header = describe(singles);
    std::vector<touchstone::SingleWriteRecord> single_records;
    std::vector<touchstone::WriteRecord> double_records;
    for (const PlotPoint& point : points_) {
      if (!point.s_prime) {
        // Left out rather than refused: the other frequencies are still
        // the stage's response, and a simulator reading the file should
        // not be handed a made-up value.
        const std::string what = number_text(point.freq_mhz, singles) + " MHz left out: S' not computed (" +
                                 (point.error.empty() ? "no value" : point.error) + ")";
        header.push_back(what);
        if (warnings_) *warnings_ << "rfstage design: warning: " << output_.path() << ": " << what << "\n";
        continue;
      }
      if (singles)
        single_records.push_back(write_record<float>(point));
      else
        double_records.push_back(write_record<double>(point));
    }
    if (single_records.empty() && double_records.empty())
      throw OutputError(output_.path() + ": no frequency of the run has S'; no file written");
    output_.write(singles ? touchstone::write_v1(header, single_records)
                          : touchstone::write_v1(header, double_records));
    output_.commit();
  }

 private:
  std::vector<std::string> describe(bool singles) const {
    std::vector<std::string> lines;
    lines.push_back(std::string("rfstage ") + version() +
                    " design: overall S-parameters S11', S21', S12', S22' of the oscillator stage");
    lines.push_back(
        "(common-base transistor, RE in series with the emitter, C1 from the input to the collector)");
    if (!points_.empty())
      lines.push_back("RE = " + number_text(points_.front().re_ohm, singles) +
                      " ohm, C1 = " + number_text(points_.front().c1_pf, singles) + " pF, " + run_.model +
                      " model (" + (singles ? "single" : "double") + " precision)");
    lines.push_back("device: " + (run_.device == "-" ? std::string("standard input") : run_.device) +
                    ", whose header reads:");
    for (const std::string& comment : run_.device_comments) lines.push_back("  !" + comment);
    if (!run_.option_line.empty()) lines.push_back("  " + run_.option_line);
    return lines;
  }

  OutputFile output_;
  RunDescription run_;
  std::ostream* warnings_;
  std::uint64_t frequencies_;
  std::vector<PlotPoint> points_;
};

}  // namespace

std::unique_ptr<PointWriter> make_s2p_writer(const std::string& path, const Grid& grid,
                                             const RunDescription& run, std::ostream* warnings) {
  return std::make_unique<S2pWriter>(path, grid, run, warnings);
}

}  // namespace cli
