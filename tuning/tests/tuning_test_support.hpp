#pragma once
// What the tuning tests share: building values, the transistor data of the
// worked examples, and running one search with everything it leaves behind.

#include <cstdint>
#include <optional>
#include <string>

#include "console/output.hpp"
#include "console/run_time_error.hpp"
#include "network/overall.hpp"
#include "tuning/tuning.hpp"

namespace tuning_test {

using console::Real;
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

enum class Ending { succeeded, no_inductor, fault };

// One search and all it leaves: its ending, the fault and where it was
// raised, the search state and the console bytes.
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
  console::MemorySink sink;
  console::ConsoleOutput out(sink);
  SearchRun run;
  try {
    run.ending = tuning::search_inductor(s, in, run.result, out, engine, last_trial) ? Ending::succeeded
                                                                                     : Ending::no_inductor;
  } catch (const console::RunTimeError& error) {
    run.ending = Ending::fault;
    run.fault_code = error.code();
    run.fault_unit = error.location().unit;
    run.fault_step = error.location().step;
  }
  out.CONSOLE_CLOSE();
  run.output = sink.text;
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
  } catch (const console::RunTimeError& error) {
    return Fault{error.code(), error.location().unit, error.location().step};
  }
  return std::nullopt;
}

}  // namespace tuning_test
