/*
 * Carries the typed S-parameters through H and Y form and back to S, because in those forms each
 * added element is a plain sum: RE goes into H, C1 into Y. KFACTOR then works on any four
 * S-parameters, such as the stage's own. Each mark_step call names the arithmetic that follows it,
 * so an operation moved past a mark would run under the wrong step.
 */
#include "network/overall.hpp"

#include "arithmetic/run_time_error.hpp"

namespace network {

using arithmetic::mark_step;
namespace unit = arithmetic::unit;
namespace step = arithmetic::step;

SParams OVERALL_S(const TypedSParams& common_emitter, Real freq, Real re, Real c1) {
  mark_step(unit::overall_s, step::overall_s::phasors);
  SParams s;
  s.s11 = PHASOR(common_emitter.s11.magnitude, common_emitter.s11.degrees);
  s.s12 = PHASOR(common_emitter.s12.magnitude, common_emitter.s12.degrees);
  s.s21 = PHASOR(common_emitter.s21.magnitude, common_emitter.s21.degrees);
  s.s22 = PHASOR(common_emitter.s22.magnitude, common_emitter.s22.degrees);

  mark_step(unit::overall_s, step::overall_s::s_to_h);
  const HParams common_emitter_h = S_TO_H(s);

  mark_step(unit::overall_s, step::overall_s::ce_to_cb);
  HParams h = CE_TO_CB(common_emitter_h);

  // RE in series with the emitter adds to the input impedance.
  mark_step(unit::overall_s, step::overall_s::add_re);
  // The H-parameters are normalised to 50 ohms, so RE = 50 adds exactly 1 to the real part of h11.
  const Real re_normalised = re / Z0_OHMS;
  h.h11 = {h.h11.re + re_normalised, h.h11.im};

  mark_step(unit::overall_s, step::overall_s::h_to_y);
  YParams y = H_TO_Y(h);

  // C1 from input to output: the admittance jB1 changes imaginary parts only.
  mark_step(unit::overall_s, step::overall_s::c1_susceptance);
  // MHz times pF times 50 ohms leaves a factor of 5e-05; 500 MHz and 2 pF give 0.31415924. Another
  // grouping can change the last bit.
  const Real b1 = (((TWO * arithmetic::PI) * freq) * c1) * arithmetic::NORMALISED_MICRO;

  mark_step(unit::overall_s, step::overall_s::add_c1);
  y.y11 = {y.y11.re, b1 + y.y11.im};
  y.y12 = {y.y12.re, y.y12.im - b1};
  y.y21 = {y.y21.re, y.y21.im - b1};
  y.y22 = {y.y22.re, y.y22.im + b1};

  mark_step(unit::overall_s, step::overall_s::y_to_s);
  return Y_TO_S(y);
}

Real KFACTOR(Complex s11, Complex s12, Complex s21, Complex s22) {
  mark_step(unit::kfactor, step::kfactor::magnitudes_11_22);
  const Real m11 = CMAG(s11);
  const Real m22 = CMAG(s22);
  mark_step(unit::kfactor, step::kfactor::determinant);
  const Complex delta = s11 * s22 - s12 * s21;
  mark_step(unit::kfactor, step::kfactor::determinant_magnitude);
  const Real m_delta = CMAG(delta);
  mark_step(unit::kfactor, step::kfactor::magnitudes_21_12);
  const Real m21 = CMAG(s21);
  const Real m12 = CMAG(s12);
  mark_step(unit::kfactor, step::kfactor::squares);
  const Real delta_squared = m_delta * m_delta;
  const Real m22_squared = m22 * m22;
  const Real m11_squared = m11 * m11;
  mark_step(unit::kfactor, step::kfactor::numerator);
  // A through connection has |D| = 1 and S11 = S22 = 0, so this is (1 - 0) + 1 = 2 and K = 2 / 2 =
  // 1.
  const Real numerator = (delta_squared - (m11_squared + m22_squared)) + ONE;
  mark_step(unit::kfactor, step::kfactor::denominator);
  // Two nonzero magnitudes such as 1e-20 underflow to a zero product here, and the quotient then
  // raises the divide-by-zero fault.
  const Real denominator = (m21 * m12) * TWO;
  mark_step(unit::kfactor, step::kfactor::quotient);
  return numerator / denominator;
}

}  // namespace network
