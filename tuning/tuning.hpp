#pragma once
// Oscillator tuning: the search for the load inductor, the input resonance
// with C2 and the output reflection S22 PRIME.

#include <cstdint>

#include "network/overall.hpp"
#include "tuning/reporter.hpp"

namespace tuning {

using arithmetic::Real;
using network::Complex;
using network::SParams;

// What the engineer typed for the tuning (FREQ in MHz, LMAX in nH, CT in pF,
// RL in ohms).
struct SearchInputs {
  Real freq, lmax, ct, rl;
};

// Everything the inductor search leaves behind.
struct SearchResult {
  Complex z0;
  Real ltrial;
  Real xl;
  Complex zl;
  Complex gammal;
  Complex gammain;
  Real xlp;
  std::int32_t L = 0;
};

// One trial inductance: XL, the load ZL, its reflection GAMMAL and the input
// reflection GAMMAIN of the stage.
struct Trial {
  Real xl;
  Complex zl;
  Complex gammal;
  Complex gammain;
};
Trial evaluate_trial(const SParams& s, const SearchInputs& in, Real ltrial);

// XLP, the inductor that with CT presents XL, and L, that inductor in whole
// nH.
struct Inductor {
  Real xlp;
  std::int32_t L = 0;
};
Inductor inductor_for(const SearchInputs& in, Real xl);

// The trial inductance raised from 1 nH until |GAMMAIN| reaches 1; false
// (after the no-inductor record) when the inductor would exceed LMAX or the
// trial inductance can grow no further.
bool LSEARCH(const SParams& s, const SearchInputs& in, SearchResult& result, Reporter& reporter);

// From 2^24 on, LTRIAL + 1.0 rounds back to LTRIAL (a tie, to the even
// neighbour) and every later pass would repeat that one exactly, so the trial
// at 2^24 nH is the last the search makes.
inline constexpr std::int32_t last_trial_bound = 1 << 24;

// How the passes of the search are run. Both engines give the same results
// bit for bit, the same fault at the same pass and the same output:
// `every_pass` runs each pass in the checked model; `fastest` skips trials
// proven uneventful, by enclosing whole ranges of them and, where
// the processor has AVX2, by scanning blocks of eight with vector
// instructions (see fast_search.hpp).
enum class SearchEngine { fastest, every_pass };

// How a search dealt with its trials: skipped by the range prover, skipped
// by the block scan, or run in the checked model.
struct SearchStatistics {
  std::int64_t proven = 0;
  std::int64_t scanned = 0;
  std::int64_t checked = 0;
};

// LSEARCH with the engine and the last trial (1 to last_trial_bound) chosen;
// a search that reaches that trial ends there as at 2^24. `statistics`, if
// given, gets the counts added.
bool search_inductor(const SParams& s, const SearchInputs& in, SearchResult& result, Reporter& reporter,
                     SearchEngine engine, std::int32_t last_trial, SearchStatistics* statistics = nullptr);

struct Resonance {
  Real thetas;
  Complex gammas;
  Complex zs;
  Real c2;
};

// Writes the tuning report up to GAMMA OF LOAD, then C2 and GAMMA OF INPUT;
// false (after the refusal record) when the input needs an inductor.
bool RESONATE(const SearchResult& search, const ReportValues& report, Real freq, Resonance& resonance,
              Reporter& reporter);

// S22 PRIME with the input terminated by GAMMAS; writes its two records.
Complex OUTREFL(const SParams& s, Complex gammas, Reporter& reporter);

}  // namespace tuning
