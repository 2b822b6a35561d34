#pragma once
// The classic model: single precision, the first-order common-base
// conversion, and the whole-nH trial before |GAMMA OF INPUT| reached 1 as L,
// so that every point reproduces a classic session digit for digit.

#include "design/model.hpp"

namespace design {

class ClassicModel final : public Model {
 public:
  std::string_view name() const override;
  std::string_view description() const override;
  std::span<const std::string_view> own_columns() const override;
  Digits input_digits() const override;
  std::vector<std::string> notes(std::span<const FrequencyPoint> frequencies) const override;
  void compute(const GridPoint& where, const Settings& settings, Record& record) const override;
};

// The classic design built with the parts given, in the exact model's
// circuit functions: the classic S11'..S22', FREQ, CT and RL widened to
// double, so the columns show how the classic L and C2 rounded to standard
// values behave. valid is false where the classic point does not oscillate.
exact::Built classic_with_parts(const GridPoint& where, const Point& point, double l_nh, double c2_pf);
exact::Built classic_with_standard_parts(const GridPoint& where, const Point& point, exact::Series series);

}  // namespace design
