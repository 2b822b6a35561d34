#pragma once
// What the stages show while they compute. Each call stands for the records
// a classic session prints at that moment, so a fault between two calls
// leaves exactly what was shown before it: the classic dialogue writes the
// records, a design point keeps the values.

#include <array>
#include <cstdint>

#include "network/complex.hpp"

namespace tuning {

using arithmetic::Real;
using network::Polar;

// The element values and K that head the tuning report.
struct ReportValues {
  Real rl, re, c1, ct, k;
};

class Reporter {
 public:
  virtual ~Reporter() = default;

  // The overall report: RE, once the overall S-parameters are known.
  virtual void overall_head(Real re) = 0;
  // C1 and K, once K is known.
  virtual void stability(Real c1, Real k) = 0;
  // S11', S12', S21', S22' as magnitude and angle, shown together.
  virtual void overall_parameters(const std::array<Polar, 4>& parameters) = 0;

  // The search found no inductor within LMAX (or ran to its bound).
  virtual void no_inductor() = 0;
  // The head of the tuning report: the element values, K and L.
  virtual void tuning_head(const ReportValues& values, std::int32_t L) = 0;
  // GAMMA OF LOAD, once its polar form is known.
  virtual void load_reflection(const Polar& gamma_load) = 0;
  // The input needs an inductor.
  virtual void cannot_resonate() = 0;
  // C2, then GAMMA OF INPUT once its polar form is known.
  virtual void input_capacitor(Real c2) = 0;
  virtual void input_reflection(const Polar& gamma_input) = 0;
  // S22 PRIME, which closes the tuning report.
  virtual void output_reflection(const Polar& s22_prime) = 0;
};

}  // namespace tuning
