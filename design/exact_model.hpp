#pragma once
// The exact model: double precision with the device's values as the file
// holds them, the exact common-emitter to common-base conversion, and the
// inductance at which |GAMMA OF INPUT| reaches 1 exactly (exact/exact.hpp).

#include "design/model.hpp"

namespace design {

class ExactModel final : public Model {
 public:
  std::string_view name() const override;
  std::string_view description() const override;
  std::span<const std::string_view> own_columns() const override;
  Digits input_digits() const override;
  void compute(const GridPoint& where, const Settings& settings, Record& record) const override;
};

}  // namespace design
