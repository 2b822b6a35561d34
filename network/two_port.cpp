/*
 * Takes a two-port from S to h, shifts the h set from common emitter to common base, and carries
 * it through Y back to S, each step a pure function that can feed the next; a zero divisor (d, a,
 * h11 or dy) ends in the divide-by-zero fault.
 */
#include "network/two_port.hpp"

namespace network {

namespace {
const Complex one = real_constant(ONE);
const Complex two = real_constant(TWO);
}  // namespace

HParams S_TO_H(const SParams& s) {
  const Complex cross = s.s21 * s.s12;
  const Complex d = (one + s.s22) * (one - s.s11) + cross;
  HParams h;
  h.h11 = ((one + s.s22) * (one + s.s11) - cross) / d;
  h.h12 = (s.s12 * two) / d;
  h.h21 = (-(s.s21 * two)) / d;
  h.h22 = ((one - s.s22) * (one - s.s11) - cross) / d;
  return h;
}

HParams CE_TO_CB(const HParams& e) {
  const Complex a = one + e.h21;
  HParams b;
  b.h11 = e.h11 / a;
  b.h21 = -(e.h21 / a);
  b.h22 = e.h22 / a;
  // With h11 1, h12 0, h21 99 and h22 0.01, a is 100 and this gives 100 * (0.0001 * 0.01) =
  // 0.0001.
  b.h12 = a * (b.h22 * b.h11) - e.h12;  // from the already divided values
  return b;
}

YParams H_TO_Y(const HParams& h) {
  const Complex delta_h = h.h22 * h.h11 - h.h21 * h.h12;
  YParams y;
  y.y11 = one / h.h11;
  y.y12 = -(h.h12 / h.h11);
  y.y21 = h.h21 / h.h11;
  y.y22 = delta_h / h.h11;
  return y;
}

SParams Y_TO_S(const YParams& y) {
  const Complex cross = y.y21 * y.y12;
  const Complex dy = (one + y.y22) * (one + y.y11) - cross;
  SParams s;
  s.s11 = ((one + y.y22) * (one - y.y11) + cross) / dy;
  s.s12 = (-(y.y12 * two)) / dy;
  s.s21 = (-(y.y21 * two)) / dy;
  s.s22 = ((one - y.y22) * (one + y.y11) + cross) / dy;
  return s;
}

}  // namespace network
