#pragma once
// The classic dialogue's reporter: every result becomes the records of the
// overall and tuning reports on the console.

#include "console/output.hpp"
#include "tuning/reporter.hpp"

namespace dialogue {

using arithmetic::Real;

class ConsoleReporter final : public tuning::Reporter {
 public:
  explicit ConsoleReporter(console::ConsoleOutput& out) : out_(out) {}

  void overall_head(Real re) override;
  void stability(Real c1, Real k) override;
  void overall_parameters(const std::array<tuning::Polar, 4>& parameters) override;
  void no_inductor() override;
  void tuning_head(const tuning::ReportValues& values, std::int32_t L) override;
  void load_reflection(const tuning::Polar& gamma_load) override;
  void cannot_resonate() override;
  void input_capacitor(Real c2) override;
  void input_reflection(const tuning::Polar& gamma_input) override;
  void output_reflection(const tuning::Polar& s22_prime) override;

 private:
  console::ConsoleOutput& out_;
};

}  // namespace dialogue
