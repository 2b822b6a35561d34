#pragma once
// A slow reference of the tuning stages over the checked reals, sharing
// nothing with the product but the arithmetic: one pass of the inductor
// search with all its values, the inductor for a reactance, a whole search,
// the input resonance and the output reflection. Written formula by formula
// in the order rfstage must evaluate them, one rounding per operation.

#include <cstdint>

#include "arithmetic/faults.hpp"
#include "arithmetic/real.hpp"
#include "network/tests/stage_reference.hpp"

namespace stage_reference {

struct TuningInputs {
  Real freq;  // MHz
  Real lmax;  // nH
  Real ct;    // pF
  Real rl;    // ohms
};

// The load and the input reflection for one trial inductance.
struct TrialValues {
  Real xl;
  Cx zl;
  Cx gammal;
  Cx t, u, v, q;
  Cx gammain;
};

inline TrialValues trial(const Set& s, const TuningInputs& in, Real ltrial) {
  namespace unit = arithmetic::unit;
  namespace step = arithmetic::step::lsearch;
  TrialValues v;
  at(unit::lsearch, step::reactance);
  v.xl = (((two * short_pi) * in.freq) * ltrial) * milli;

  at(unit::lsearch, step::load_impedance);
  const Cx jx{zero, v.xl};
  const Cx resistance{in.rl, zero};
  const Cx numerator = mul(jx, resistance);
  const Cx divisor{in.rl + zero, zero + v.xl};
  v.zl = quo(numerator, divisor);

  at(unit::lsearch, step::load_reflection);
  const Cx z0{fifty_ohms, zero};
  v.gammal = quo(sub(v.zl, z0), add(v.zl, z0));

  at(unit::lsearch, step::input_reflection);
  v.t = mul(s.p21, s.p12);
  v.u = mul(v.gammal, v.t);
  v.v = mul(v.gammal, s.p22);
  v.q = quo(v.u, Cx{one - v.v.re, zero - v.v.im});
  v.gammain = {s.p11.re + v.q.re, s.p11.im + v.q.im};
  return v;
}

// The inductor that, in parallel with CT, presents the reactance XL.
struct InductorValues {
  Real xlp;
  std::int32_t L = 0;
};

inline InductorValues inductor(const TuningInputs& in, Real xl) {
  namespace unit = arithmetic::unit;
  namespace step = arithmetic::step::lsearch;
  InductorValues i;
  at(unit::lsearch, step::parallel_reactance);
  const Real reciprocal = one / xl;
  const Real susceptance_ct = (((short_pi * two) * in.freq) * in.ct) * micro;
  i.xlp = one / (reciprocal + susceptance_ct);
  at(unit::lsearch, step::inductor);
  const Real per_nh = ((two * short_pi) * in.freq) * milli;
  i.L = arithmetic::TRUNC_INT(i.xlp / per_nh);
  return i;
}

// A whole search from 1 nH, ended after `last_trial` passes as if the
// inductor had run out of range. Each pass writes its values into the state,
// which keeps the L and XLP of the pass before a success.
enum class SearchEnd { succeeded, no_inductor };
struct SearchState {
  Cx z0;
  Real ltrial, xl;
  Cx zl, gammal, gammain;
  Real xlp;
  std::int32_t L = 0;
};

inline SearchEnd search(const Set& s, const TuningInputs& in, std::int32_t last_trial, SearchState& state) {
  namespace unit = arithmetic::unit;
  namespace step = arithmetic::step::lsearch;
  at(unit::lsearch, step::start);
  state.L = 0;
  state.ltrial = one;
  state.z0 = {fifty_ohms, zero};
  for (std::int32_t n = 1;; ++n) {
    state.ltrial = arithmetic::to_real(n);
    const TrialValues v = trial(s, in, state.ltrial);
    state.xl = v.xl;
    state.zl = v.zl;
    state.gammal = v.gammal;
    state.gammain = v.gammain;
    at(unit::lsearch, step::success_test);
    if (!(cmag(v.gammain) < one)) return SearchEnd::succeeded;
    const InductorValues i = inductor(in, v.xl);
    state.xlp = i.xlp;
    state.L = i.L;
    at(unit::lsearch, step::range_test);
    if (arithmetic::to_real(i.L) > in.lmax) return SearchEnd::no_inductor;
    at(unit::lsearch, step::next_trial);
    if (n == last_trial) return SearchEnd::no_inductor;
  }
}

// The input termination that resonates GAMMAIN, and C2.
struct ResonanceValues {
  MagnitudeAngle gammal_polar;
  Real a;
  Real thetas;
  bool capacitive = false;
  Real radians;
  Cx gammas;
  Cx zs_normalised;
  Cx zs;
  Real x;
  Real c2;
  MagnitudeAngle gammas_polar;
};

inline ResonanceValues resonate(Cx gammal, Cx gammain, Cx z0, Real freq) {
  namespace unit = arithmetic::unit;
  namespace step = arithmetic::step::resonate;
  ResonanceValues r;
  at(unit::resonate, step::report_head);
  r.gammal_polar = polar(gammal);
  at(unit::resonate, step::input_angle);
  r.a = (arithmetic::ATAN2(gammain.im, gammain.re) * degrees_in_pi) / short_pi;
  at(unit::resonate, step::negate_angle);
  r.thetas = -r.a;
  at(unit::resonate, step::capacitor_test);
  r.capacitive = !(r.thetas > zero);
  if (!r.capacitive) return r;
  at(unit::resonate, step::radians);
  r.radians = (r.thetas * short_pi) / degrees_in_pi;
  at(unit::resonate, step::termination);
  r.gammas = {arithmetic::cos(r.radians), arithmetic::sin(r.radians)};
  at(unit::resonate, step::normalised_impedance);
  r.zs_normalised = quo(Cx{one + r.gammas.re, zero + r.gammas.im}, Cx{one - r.gammas.re, zero - r.gammas.im});
  at(unit::resonate, step::impedance);
  r.zs = mul(r.zs_normalised, z0);
  at(unit::resonate, step::reactance);
  r.x = cmag(r.zs);
  at(unit::resonate, step::capacitor);
  r.c2 = one / ((((two * short_pi) * freq) * r.x) * micro);
  at(unit::resonate, step::report_tail);
  r.gammas_polar = polar(r.gammas);
  return r;
}

// S22 PRIME with the input terminated by GAMMAS.
struct OutputReflection {
  Cx t, u, v, q;
  Cx s22_prime;
  MagnitudeAngle polar_form;
};

inline OutputReflection outrefl(const Set& s, Cx gammas) {
  namespace unit = arithmetic::unit;
  namespace step = arithmetic::step::outrefl;
  OutputReflection o;
  at(unit::outrefl, step::cross_product);
  o.t = mul(s.p21, s.p12);
  at(unit::outrefl, step::numerator);
  o.u = mul(gammas, o.t);
  at(unit::outrefl, step::input_product);
  o.v = mul(gammas, s.p11);
  at(unit::outrefl, step::quotient);
  o.q = quo(o.u, Cx{one - o.v.re, zero - o.v.im});
  at(unit::outrefl, step::sum);
  o.s22_prime = {s.p22.re + o.q.re, s.p22.im + o.q.im};
  at(unit::outrefl, step::report);
  o.polar_form = polar(o.s22_prime);
  return o;
}

}  // namespace stage_reference
