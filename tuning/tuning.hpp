#pragma once
// Oscillator tuning: the search for the load inductor, the input resonance
// with C2 and the output reflection S22 PRIME.

#include <cstdint>

#include "console/output.hpp"
#include "network/overall.hpp"

namespace tuning {

using console::Real;
using network::Complex;
using network::SParams;

namespace unit {
inline constexpr std::uint16_t lsearch = 0x0004;
inline constexpr std::uint16_t resonate = 0x0005;
inline constexpr std::uint16_t outrefl = 0x0006;
}  // namespace unit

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

// One trial inductance, steps 2 to 5: load, its reflection, the input
// reflection of the stage.
struct Trial {
  Real xl;
  Complex zl;
  Complex gammal;
  Complex gammain;
};
Trial evaluate_trial(const SParams& s, const SearchInputs& in, Real ltrial);

// Steps 7 and 8: the inductor that with CT presents XL, in whole nH.
struct Inductor {
  Real xlp;
  std::int32_t L;
};
Inductor inductor_for(const SearchInputs& in, Real xl);

// The trial inductance raised from 1 nH until |GAMMAIN| reaches 1; false
// (after the no-inductor record) when the inductor would exceed LMAX or the
// trial inductance can grow no further.
bool LSEARCH(const SParams& s, const SearchInputs& in, SearchResult& result, console::ConsoleOutput& out);

// What the tuning report shows of the design.
struct ReportValues {
  Real rl, re, c1, ct, k;
};

struct Resonance {
  Real thetas;
  Complex gammas;
  Complex zs;
  Real c2;
};

// Writes the tuning report up to GAMMA OF LOAD, then C2 and GAMMA OF INPUT;
// false (after the refusal record) when the input needs an inductor.
bool RESONATE(const SearchResult& search, const ReportValues& report, Real freq, Resonance& resonance,
              console::ConsoleOutput& out);

// S22 PRIME with the input terminated by GAMMAS; writes its two records.
Complex OUTREFL(const SParams& s, Complex gammas, console::ConsoleOutput& out);

}  // namespace tuning
