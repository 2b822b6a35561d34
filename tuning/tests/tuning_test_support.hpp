#pragma once
// What the tuning tests share: building values, the transistor data of the
// worked examples, and running one search with everything it leaves behind.

#include <cstdint>
#include <optional>
#include <string>

#include "arithmetic/run_time_error.hpp"
#include "network/overall.hpp"
#include "tuning/reporter.hpp"
#include "tuning/tuning.hpp"

namespace tuning_test {

using arithmetic::Real;
using network::Complex;
using network::SParams;

inline Real r(float v) { return Real::of(v); }
inline Complex c(float re, float im) { return {r(re), r(im)}; }

// S11 0.6 at -120, S12 0.05 at 40, S21 4.0 at 100, S22 0.5 at -30, with
// FREQ 500, RE 10, C1 2: the overall S-parameters of the worked example.
inline SParams worked_example_overall() {
  const network::TypedSParams typed{
      {r(0.6f), r(-120.0f)}, {r(0.05f), r(40.0f)}, {r(4.0f), r(100.0f)}, {r(0.5f), r(-30.0f)}};
  return network::OVERALL_S(typed, r(500.0f), r(10.0f), r(2.0f));
}

// S11 0.3 at 0, S12 0.05 at 80, S21 4.0 at 60, S22 0.5 at -30, FREQ 500,
// RE 20, C1 1: a stage whose input needs an inductor.
inline SParams cannot_resonate_overall() {
  const network::TypedSParams typed{
      {r(0.3f), r(0.0f)}, {r(0.05f), r(80.0f)}, {r(4.0f), r(60.0f)}, {r(0.5f), r(-30.0f)}};
  return network::OVERALL_S(typed, r(500.0f), r(20.0f), r(1.0f));
}

inline tuning::SearchInputs search_inputs(float freq, float lmax, float ct, float rl) {
  return {r(freq), r(lmax), r(ct), r(rl)};
}

// A reporter that notes what the stages show, one line per call.
class EventLog final : public tuning::Reporter {
 public:
  std::string text;

  void overall_head(Real) override { text += "overall_head\n"; }
  void stability(Real, Real) override { text += "stability\n"; }
  void overall_parameters(const std::array<network::Polar, 4>&) override { text += "overall_parameters\n"; }
  void no_inductor() override { text += "no_inductor\n"; }
  void tuning_head(const tuning::ReportValues&, std::int32_t L) override {
    text += "tuning_head L=" + std::to_string(L) + "\n";
  }
  void load_reflection(const network::Polar&) override { text += "load_reflection\n"; }
  void cannot_resonate() override { text += "cannot_resonate\n"; }
  void input_capacitor(Real) override { text += "input_capacitor\n"; }
  void input_reflection(const network::Polar&) override { text += "input_reflection\n"; }
  void output_reflection(const network::Polar&) override { text += "output_reflection\n"; }
};

enum class Ending { succeeded, no_inductor, fault };

// One search and all it leaves: its ending, the fault and where it was
// raised, the search state and what it showed.
struct SearchRun {
  Ending ending = Ending::fault;
  std::uint16_t fault_code = 0;
  std::uint16_t fault_unit = 0;
  std::uint16_t fault_step = 0;
  tuning::SearchResult result;
  std::string output;
};

inline SearchRun run_search(const SParams& s, const tuning::SearchInputs& in,
                            tuning::SearchEngine engine = tuning::SearchEngine::fastest,
                            std::int32_t last_trial = tuning::last_trial_bound) {
  EventLog log;
  SearchRun run;
  try {
    run.ending = tuning::search_inductor(s, in, run.result, log, engine, last_trial) ? Ending::succeeded
                                                                                     : Ending::no_inductor;
  } catch (const arithmetic::RunTimeError& error) {
    run.ending = Ending::fault;
    run.fault_code = error.code();
    run.fault_unit = error.location().unit;
    run.fault_step = error.location().step;
  }
  run.output = log.text;
  return run;
}

// A fault raised by a computation, or nothing.
struct Fault {
  std::uint16_t code;
  std::uint16_t unit;
  std::uint16_t step;
};
template <typename Computation>
std::optional<Fault> fault_of(Computation&& computation) {
  try {
    computation();
  } catch (const arithmetic::RunTimeError& error) {
    return Fault{error.code(), error.location().unit, error.location().step};
  }
  return std::nullopt;
}

}  // namespace tuning_test
