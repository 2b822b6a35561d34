#pragma once
// The one record of a run: what the engineer typed, the two repeat answers
// and every value the stages produce. Everything starts at 0 and keeps its
// value between passes.

#include "tuning/session.hpp"

namespace dialogue {

using arithmetic::Real;

struct DesignInputs {
  Real S11MAG, S11DEG, S12MAG, S12DEG, S21MAG, S21DEG, S22MAG, S22DEG;
  Real FREQ;  // MHz
  Real LMAX;  // nH
  Real CT;    // pF
  Real RL;    // ohms
  Real RE;    // ohms
  Real C1;    // pF
};

struct DesignState {
  DesignInputs inputs;
  Real ANS1, ANS2;
  tuning::OverallResult overall;  // S11'..S22', K and their polar forms
  tuning::TuningResult tuning;    // the search, the resonance and S22 PRIME
};

}  // namespace dialogue
