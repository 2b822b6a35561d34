// The stage as a Touchstone 1.1 two-port: S11'..S22' of the first design at
// every frequency of the run, in MHz and MA at 50 ohms, each number the
// shortest decimal that reads back to the value in the results.

#include <algorithm>
#include <ostream>

#include "design/number_text.hpp"
#include "results/writers.hpp"
#include "run/errors.hpp"
#include "touchstone/touchstone.hpp"

namespace results {

namespace {

template <typename Value>
touchstone::BasicWriteRecord<Value> write_record(const design::Record& record) {
  const auto polar = [&record](std::size_t p) {
    const design::PolarNumber& value = *record.s_prime[p];
    return touchstone::BasicPolar<Value>{static_cast<Value>(value.magnitude.value),
                                         static_cast<Value>(value.degrees.value)};
  };
  return {static_cast<Value>(record.freq_mhz.value), polar(0), polar(1), polar(2), polar(3)};
}

class S2pWriter final : public PointSink {
 public:
  S2pWriter(const std::string& path, const RunDescription& run, std::ostream* warnings)
      : output_(path), run_(run), warnings_(warnings), frequencies_(run.grid->frequencies().size()) {
    records_.reserve(frequencies_);
  }

  // S' does not depend on LMAX, CT or RL, and RE and C1 have one value
  // each, so the first design holds every S' of the run.
  void point(const design::Record& record) override {
    if (record.index < frequencies_) records_.push_back(record);
  }

  void finish() override {
    // A file of frequencies asked out of order is still a valid file.
    std::stable_sort(records_.begin(), records_.end(), [](const design::Record& a, const design::Record& b) {
      return a.freq_mhz.value < b.freq_mhz.value;
    });
    // The classic model's S' are singles, written with a single's digits.
    const bool singles = run_.model->input_digits() == design::Digits::single;
    std::vector<std::string> header = describe(singles);
    std::vector<touchstone::SingleWriteRecord> single_records;
    std::vector<touchstone::WriteRecord> double_records;
    for (const design::Record& record : records_) {
      if (!record.has_s_prime()) {
        // Left out rather than refused: the other frequencies are still
        // the stage's response, and a simulator reading the file should
        // not be handed a made-up value.
        const std::string what = design::number_text(record.freq_mhz) + " MHz left out: S' not computed (" +
                                 (record.error.empty() ? "no value" : record.error) + ")";
        header.push_back(what);
        if (warnings_) *warnings_ << "rfstage design: warning: " << output_.path() << ": " << what << "\n";
        continue;
      }
      if (singles)
        single_records.push_back(write_record<float>(record));
      else
        double_records.push_back(write_record<double>(record));
    }
    if (single_records.empty() && double_records.empty())
      throw run::OutputError(output_.path() + ": no frequency of the run has S'; no file written");
    output_.write(singles ? touchstone::write_v1(header, single_records)
                          : touchstone::write_v1(header, double_records));
    output_.commit();
  }

 private:
  std::vector<std::string> describe(bool singles) const {
    std::vector<std::string> lines;
    lines.push_back("rfstage " + run_.version +
                    " design: overall S-parameters S11', S21', S12', S22' of the oscillator stage");
    lines.push_back(
        "(common-base transistor, RE in series with the emitter, C1 from the input to the collector)");
    if (!records_.empty())
      lines.push_back("RE = " + design::number_text(records_.front().value(design::Element::re)) +
                      " ohm, C1 = " + design::number_text(records_.front().value(design::Element::c1)) +
                      " pF, " + std::string(run_.model->name()) + " model (" +
                      (singles ? "single" : "double") + " precision)");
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
  std::vector<design::Record> records_;
};

}  // namespace

std::unique_ptr<PointSink> make_s2p_writer(const std::string& path, const RunDescription& run,
                                           std::ostream* warnings) {
  return std::make_unique<S2pWriter>(path, run, warnings);
}

}  // namespace results
