#pragma once
// The whole stage: the transistor in common-base connection with RE in series
// with the emitter and C1 from input to output; and its stability factor.

#include "network/two_port.hpp"

namespace network {

// A typed S-parameter: linear magnitude and phase in degrees.
struct TypedParameter {
  Real magnitude;
  Real degrees;
};

// The measured common-emitter S-parameters as the engineer typed them.
struct TypedSParams {
  TypedParameter s11, s12, s21, s22;
};

// FREQ in MHz, RE in ohms, C1 in pF.
SParams OVERALL_S(const TypedSParams& common_emitter, Real freq, Real re, Real c1);

// K = ((|D|^2 - (|S11|^2 + |S22|^2)) + 1) / ((|S21| |S12|) * 2) with
// D = S11 S22 - S12 S21 and the magnitudes from CMAG. Every operation rounds,
// so this grouping, not another one, gives the printed digits.
Real KFACTOR(Complex s11, Complex s12, Complex s21, Complex s22);

}  // namespace network
