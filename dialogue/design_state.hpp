#pragma once
// The one record of a run: what the engineer typed, the two repeat answers
// and every value the stages produce. Everything starts at 0 and keeps its
// value between passes.

#include "network/overall.hpp"
#include "tuning/tuning.hpp"

namespace dialogue {

using console::Real;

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

  network::SParams overall;  // S11', S12', S21', S22'
  Real K;
  network::Polar s11_polar, s12_polar, s21_polar, s22_polar;

  tuning::SearchResult search;
  tuning::Resonance resonance;
  network::Complex S22PRIME;
};

}  // namespace dialogue
