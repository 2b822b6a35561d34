#pragma once
// Two-port parameter sets normalised to Z0 = 50 ohms and the conversions
// between them.

#include <cstdint>

#include "network/complex.hpp"

namespace network {

// Four parameters in the order 11, 12, 21, 22 (1 the input port).
struct SParams {
  Complex s11, s12, s21, s22;
};
struct HParams {
  Complex h11, h12, h21, h22;
};
struct YParams {
  Complex y11, y12, y21, y22;
};

HParams S_TO_H(const SParams& s);
// First-order common-emitter to common-base relations (denominator 1 + h21e).
HParams CE_TO_CB(const HParams& e);
YParams H_TO_Y(const HParams& h);
SParams Y_TO_S(const YParams& y);

}  // namespace network
