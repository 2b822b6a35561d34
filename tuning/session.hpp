#pragma once
// One pass of a classic session, without a console: the overall report of the
// stage and its tuning, each stage in order, showing its results through a
// Reporter at the moments the classic dialogue prints them. The classic
// dialogue and the design mode both run the stages through these two calls.

#include <array>

#include "network/overall.hpp"
#include "outcome/outcome.hpp"
#include "tuning/reporter.hpp"
#include "tuning/tuning.hpp"

namespace tuning {

// What the overall report computes: S11'..S22', K and their polar forms.
struct OverallResult {
  SParams overall;
  Real K;
  std::array<Polar, 4> polar;  // S11', S12', S21', S22'
};

// OVERALL_S, then KFACTOR, then POLAR of the four parameters.
void overall_report(const network::TypedSParams& typed, Real freq, Real re, Real c1, OverallResult& result,
                    Reporter& reporter);

using outcome::Outcome;

// What the tuning computes. A pass overwrites only what its stages reach,
// so values of an earlier pass stay where a stage is not run.
struct TuningResult {
  SearchResult search;
  Resonance resonance;
  Complex S22PRIME;
};

struct ElementValues {
  Real freq, lmax, ct, rl, re, c1;
};

// LSEARCH, then RESONATE, then OUTREFL, as far as the design gets. Never
// Outcome::error: a fault propagates as arithmetic::RunTimeError.
Outcome tuning_report(const SParams& overall, Real K, const ElementValues& elements, TuningResult& result,
                      Reporter& reporter);

}  // namespace tuning
