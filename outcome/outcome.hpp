#pragma once
// What the design of one point came to, in every model and every output:
// the one outcome of the whole program. Its names are the values of the
// `outcome` column; its words are what a person reads in the table.

#include <string_view>

namespace outcome {

enum class Outcome {
  oscillates,       // an L and a C2 satisfy the model's condition at the point's frequency
  no_inductor,      // no trial inductance within LMAX reaches the condition
  cannot_resonate,  // the input would need an inductor, not a capacitor
  error,            // an arithmetic fault or a singular conversion ended the point
};

// "oscillates", "no_inductor", "cannot_resonate", "error".
constexpr std::string_view name(Outcome outcome) {
  switch (outcome) {
    case Outcome::oscillates: return "oscillates";
    case Outcome::no_inductor: return "no_inductor";
    case Outcome::cannot_resonate: return "cannot_resonate";
    case Outcome::error: break;
  }
  return "error";
}

// The outcome in words for a person.
constexpr std::string_view words(Outcome outcome) {
  switch (outcome) {
    case Outcome::oscillates: return "oscillates";
    case Outcome::no_inductor: return "no inductor within LMAX";
    case Outcome::cannot_resonate: return "cannot resonate the input";
    case Outcome::error: break;
  }
  return "fault";
}

}  // namespace outcome
