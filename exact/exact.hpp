#pragma once
// The exact model of the oscillator stage: the same circuit as rfstage's
// classic mode (common-base transistor, RE in series with the emitter, C1
// from the stage's input terminal to the collector, a load of L in parallel
// with RL, C2 resonating the input), computed in double precision with the
// exact common-emitter to common-base transformation. It shares no code with
// the classic single-precision chain, so the two can be compared.
//
// All parameter sets are normalised to Z0 = 50 ohms. No function throws: a
// conversion that is singular becomes Outcome::error with a message.

#include <complex>
#include <cstdint>
#include <string>

#include "outcome/outcome.hpp"

namespace exact {

using Complex = std::complex<double>;

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double z0_ohms = 50.0;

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

// A conversion whose denominator vanished (or whose result is not finite)
// sets `singular` and says which relation failed; its values are then
// meaningless.
template <typename Params>
struct Converted {
  Params value{};
  bool singular = false;
  const char* failure = "";
};

Converted<HParams> s_to_h(const SParams& s);
Converted<SParams> h_to_s(const HParams& h);
Converted<YParams> h_to_y(const HParams& h);
Converted<SParams> y_to_s(const YParams& y);

// Common-emitter to common-base h-parameters, exact: the common denominator is
// (1 + h21e)(1 - h12e) + h11e h22e.
Converted<HParams> common_base_h_exact(const HParams& ce);
// The first-order relations with denominator 1 + h21e alone, in double.
Converted<HParams> common_base_h_first_order(const HParams& ce);

// The same on S-parameters: CE S -> h -> CB h -> S. A singular step gives
// `singular`.
Converted<SParams> common_base_exact(const SParams& ce);
Converted<SParams> common_base_first_order(const SParams& ce);

// The two sizes that govern the error of the first-order conversion, from the
// CE h-parameters: epsilon = |h12e - h11e h22e / (1 + h21e)| (the relative
// error of h11b, h12b and h22b) and delta = |h11e h22e| / |1 + h21e|^2 (the
// error of h21b). NaN where S -> h is singular, infinite for h21e = -1.
double cb_epsilon(const SParams& ce);
double cb_delta(const SParams& ce);

// Stability of a two-port. Delta = S11 S22 - S12 S21.
// K = (1 - |S11|^2 - |S22|^2 + |Delta|^2) / (2 |S12 S21|)
// mu  = (1 - |S11|^2) / (|S22 - Delta conj(S11)| + |S12 S21|)   (load side)
// mu' = (1 - |S22|^2) / (|S11 - Delta conj(S22)| + |S12 S21|)   (source side)
// IEEE results: a unilateral two-port (S12 S21 = 0) has an infinite K.
double stability_k(const SParams& s);
double mu(const SParams& s);
double mu_prime(const SParams& s);
double delta_mag(const SParams& s);

struct Inputs {
  SParams device_ce;  // measured common-emitter S-parameters at 50 ohms
  double freq_mhz = 0;
  double lmax_nh = 0;
  double ct_pf = 0;
  double rl_ohm = 0;
  double re_ohm = 0;
  double c1_pf = 0;
  // The |Gamma_in| the search asks for (M >= 1). With M above 1 the resonated
  // stage has loop gain M at the design frequency, so that it still starts
  // when its parts are off their values. 1 keeps the classic rule's results
  // bit for bit.
  double margin = 1.0;
};

// The stage with RE and C1: CE -> exact CB h, RE added to h11, to Y, C1 added
// as a bridging admittance between input and output, back to S.
Converted<SParams> overall_s(const SParams& device_ce, double freq_mhz, double re_ohm, double c1_pf);

// Reflection of the load of a trial inductance l_trial_nh in parallel with RL
// (the trial inductance is the net reactance of the inductor with CT).
Complex load_reflection(double freq_mhz, double rl_ohm, double l_trial_nh);
// Reflection of the load as built: the inductor L, CT and RL in parallel,
// Y = 1/RL + 1/(j omega L 1e-9) + j omega CT 1e-12 siemens (f in MHz, L in
// nH, CT in pF). L = 0 or RL = 0 is a short (-1); RL may be infinite.
// Example: 100 MHz, L = 253.303 nH, CT = 10 pF (resonant), RL = 50 ohms gives 0.
Complex parts_load_reflection(double freq_mhz, double l_nh, double ct_pf, double rl_ohm);
// Reflection of the input termination C2 (pF) from the input to ground,
// Z = 1/(j omega C2 1e-12): unit magnitude, angle -2 atan(omega C2 1e-12 50).
// C2 = 0 is an open (1). Example: 100 MHz, C2 = 31.831 pF (-50j ohms) gives -j.
Complex capacitor_reflection(double freq_mhz, double c2_pf);
// Input reflection of a two-port with gamma_load at its output, and the
// output reflection with gamma_source at its input.
Complex input_reflection(const SParams& s, Complex gamma_load);
Complex output_reflection(const SParams& s, Complex gamma_source);
// The inductor that in parallel with CT presents the reactance of the trial
// inductance: 1 / (1/l_trial + (2 pi f)^2 CT 1e-9), in nH (f in MHz, CT in
// pF). Infinite where a negative CT resonates with it.
double inductor_for_trial(double freq_mhz, double ct_pf, double l_trial_nh);

using outcome::Outcome;

// The search keeps the rule of rfstage's classic mode, so that outcomes
// compare between the models: trials of 1, 2, 3, ... nH (the trial is the
// net inductance of L with CT); success at the first trial with
// |Gamma_in| >= M (Inputs::margin, 1 by default); no_inductor at the first
// trial before that whose inductor, truncated to whole nH, exceeds LMAX (an
// inductor that CT resonates, infinite, exceeds every LMAX), or after the
// trial at 2^24 nH. The crossing |Gamma_in| = M is then refined inside
// (n - 1, n]. Where |Gamma_in| >= M already with the output shorted (L -> 0)
// and at the first trial, there is no crossing: the design is that limit,
// l_crossing_nh = l_nh = 0 with the short as load (and |Gamma_in| >= M).
// Example: the worked example of the manual at 500 MHz (RL 1000, RE 10,
// C1 2, CT 1, LMAX 300) ends at trial 33 with l_crossing_nh 32.483 (L 24.597,
// C2 50.746); with margin 1.5 at trial 44, l_crossing_nh 43.521, where
// |Gamma_in| = 1.5 (L 30.444, C2 38.585).
inline constexpr std::int32_t last_trial_nh = 1 << 24;

struct Result {
  SParams overall{};  // S11'..S22' of the stage with RE and C1
  double k = 0, mu = 0, mu_prime = 0, delta_mag = 0;
  Outcome outcome = Outcome::error;
  std::string error;  // set for Outcome::error
  // The whole nH trial at which the search ended (0 for an error before it).
  std::int32_t trial_nh = 0;
  // oscillates and cannot_resonate (NaN otherwise):
  double l_crossing_nh = 0;          // trial inductance where |Gamma_in| reaches M
  double l_nh = 0;                   // the inductor that stands with CT for it
  Complex gamma_load{}, gamma_in{};  // load reflection, input reflection there
  // oscillates only (NaN otherwise). cannot_resonate: the angle of Gamma_in
  // is negative (a zero imaginary part counts as positive), so the input
  // would need an inductor. At angle 0 the termination is an open: C2 = 0.
  Complex gamma_input{};  // GAMMAS: the input termination, |GAMMAS| = 1
  Complex s22_prime{};    // output reflection with the input terminated by GAMMAS
  double c2_pf = 0;       // 1 / (2 pi f |ZS|), f in MHz, |ZS| in ohms
  // A stretch of trial inductances with |Gamma_in| >= 1 that contains no
  // whole nH lay below the last trial: the 1 nH grid stepped over it.
  bool grid_stepped_over = false;
  bool above_lmax = false;  // l_nh > LMAX
};

Result design(const Inputs& inputs);

// Standard (IEC 60063) series of preferred values.
enum class Series { E12, E24, E96 };
// The series value nearest to `value` on a logarithmic scale, across decades.
// A value exactly halfway (the geometric mean of two neighbours) takes the
// larger. NaN for a value that is not positive and finite.
double nearest_standard(double value, Series series);
// The series values on either side: the largest at most `value` and the
// smallest at least `value` (both `value` itself when it is a series value).
// Example: 23.74 in E24 gives 22 and 24; 47 gives 47 and 47. NaN for a value
// that is not positive and finite.
struct StandardNeighbours {
  double below = 0, above = 0;
};
StandardNeighbours standard_neighbours(double value, Series series);

// The stage built with the nearest standard L and C2 of an oscillating
// design. `valid` is false (and everything else NaN) when the design does not
// oscillate or a part has no standard value.
struct Built {
  bool valid = false;
  double l_series_nh = 0, c2_series_pf = 0;
  Complex gamma_load_series{};   // load of the standard L with CT and RL
  Complex gamma_input_series{};  // Gamma_in of the stage with that load
  double gamma_input_series_mag = 0;
  Complex gamma_source_series{};  // the standard C2 as input termination
  Complex s22_prime_series{};
  // Round-trip gain at the input, Gamma_in Gamma_S: oscillation needs a
  // magnitude of at least 1; its angle is how far the phase condition is off.
  Complex loop_gain{};
  bool oscillates = false;  // |loop_gain| >= 1
};
Built with_standard_parts(const Inputs& inputs, const Result& design, Series series);
// The same with the parts given (nH, pF).
Built with_parts(const Inputs& inputs, const Result& design, double l_nh, double c2_pf);

}  // namespace exact
