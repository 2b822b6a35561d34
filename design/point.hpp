#pragma once
// The classic model's engine result: exactly what a fresh classic session computes when it is
// typed the four S-parameters, FREQ, LMAX, CT, RL, RE and C1 and answered 2
// at both repeat prompts, kept as plain values instead of console records.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "network/overall.hpp"
#include "outcome/outcome.hpp"
#include "tuning/session.hpp"

namespace design {

using arithmetic::Real;
using network::Polar;

struct PointInputs {
  network::TypedSParams device;  // common-emitter S-parameters, magnitude and degrees
  Real freq;                     // MHz
  Real lmax;                     // nH
  Real ct;                       // pF
  Real rl;                       // ohms
  Real re;                       // ohms
  Real c1;                       // pF
};

using outcome::Outcome;

// A run-time fault of the point: its message without trailing blanks, and
// its code.
struct PointFault {
  std::string message;
  std::uint16_t code = 0;
};

// Every value the classic session prints, present exactly where it prints
// it; `overall` holds S11'..S22' whenever OVERALL_S completed, for the
// stability measures the classic session does not print.
struct Point {
  Outcome outcome = Outcome::error;
  std::optional<network::SParams> overall;
  std::optional<Real> k;
  std::optional<std::array<Polar, 4>> s_prime;  // S11', S12', S21', S22'
  std::optional<std::int32_t> l_nh;
  std::optional<Polar> gamma_load;
  std::optional<Real> c2;
  std::optional<Polar> gamma_input;
  std::optional<Polar> s22_prime;
  std::optional<PointFault> fault;
};

Point run_point(const PointInputs& inputs);

}  // namespace design
