/*
 * Runs the overall stage and then the tuning stage for one set of inputs and gathers what they
 * report into a Point. Both write through a collector straight into the Point under construction,
 * so whatever was reported before a fault stays in it. Tuning takes the overall stage's
 * S-parameters and K, so it runs only when that stage did not fault.
 */
#include "design/point.hpp"

#include "arithmetic/run_time_error.hpp"

namespace design {

namespace {

// Keeps what the stages show; formats nothing.
class PointCollector final : public tuning::Reporter {
 public:
  explicit PointCollector(Point& point) : point_(point) {}

  // Shown once OVERALL_S has completed.
  void overall_head(Real) override { overall_known = true; }
  void stability(Real, Real k) override { point_.k = k; }
  void overall_parameters(const std::array<Polar, 4>& parameters) override { point_.s_prime = parameters; }
  void no_inductor() override {}
  void tuning_head(const tuning::ReportValues&, std::int32_t L) override { point_.l_nh = L; }
  void load_reflection(const Polar& gamma_load) override { point_.gamma_load = gamma_load; }
  void cannot_resonate() override {}
  void input_capacitor(Real c2) override { point_.c2 = c2; }
  void input_reflection(const Polar& gamma_input) override { point_.gamma_input = gamma_input; }
  void output_reflection(const Polar& s22_prime) override { point_.s22_prime = s22_prime; }

  // Tells a completed result from the zeros run_point starts with.
  bool overall_known = false;

 private:
  Point& point_;
};

}  // namespace

Point run_point(const PointInputs& in) {
  Point point;
  PointCollector collector(point);
  // A fresh session: every value starts at 0.
  tuning::OverallResult overall{};
  tuning::TuningResult tuning{};
  // The location outlives a call, so it is reset before the stages run.
  arithmetic::current_location() = arithmetic::FaultLocation{};
  try {
    tuning::overall_report(in.device, in.freq, in.re, in.c1, overall, collector);
  } catch (const arithmetic::RunTimeError& error) {
    point.fault = PointFault{error.message(), error.code()};
  }
  if (collector.overall_known) point.overall = overall.overall;
  if (!point.fault) {
    const tuning::ElementValues elements{in.freq, in.lmax, in.ct, in.rl, in.re, in.c1};
    try {
      point.outcome = tuning::tuning_report(overall.overall, overall.K, elements, tuning, collector);
    } catch (const arithmetic::RunTimeError& error) {
      point.fault = PointFault{error.message(), error.code()};
    }
  }
  if (point.fault) {
    point.outcome = Outcome::error;
    // If the message is all blanks or empty, find_last_not_of gives npos and nothing is kept; a
    // last non-blank at index 18 keeps 19 characters.
    const std::size_t end = point.fault->message.find_last_not_of(' ');
    point.fault->message.resize(end == std::string::npos ? 0 : end + 1);
  }
  return point;
}

}  // namespace design
