#pragma once
// Holding the product stages to the slow reference: each side notes the
// values it computed by name, as bits, or the fault that stopped it, and the
// two notes must be equal. Also the seeded realistic designs both sides run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic/run_time_error.hpp"
#include "network/tests/stage_reference.hpp"
#include "network/two_port.hpp"

namespace reference_comparison {

// Values typed as floats, and the reference's complex values as the
// product's, for the comparisons of both test suites.
inline arithmetic::Real r(float v) { return arithmetic::Real::of(v); }
inline stage_reference::Cx cx(float re, float im) { return {r(re), r(im)}; }
inline network::Complex to_product(stage_reference::Cx z) { return {z.re, z.im}; }
inline network::SParams to_s(const stage_reference::Set& p) {
  return {to_product(p.p11), to_product(p.p12), to_product(p.p21), to_product(p.p22)};
}

using arithmetic::Real;

struct Observed {
  struct Value {
    std::string name;
    std::int64_t bits;  // the bits of a real, or an integer or a flag
    double shown;       // for the failure message
  };
  std::vector<Value> values;
  bool faulted = false;
  std::uint16_t code = 0;
  std::uint16_t unit = 0;
  std::uint16_t step = 0;

  void add(const std::string& name, Real v) { values.push_back({name, v.bits(), v.value()}); }
  void add(const std::string& name, std::int32_t n) { values.push_back({name, n, double(n)}); }
  void add(const std::string& name, bool flag) { values.push_back({name, flag, double(flag)}); }
  // Complex values of either side: anything with a real and an imaginary part.
  template <typename Complex>
  requires requires(Complex z) { z.re.bits(), z.im.bits(); }
  void add(const std::string& name, const Complex& z) {
    add(name + ".re", z.re);
    add(name + ".im", z.im);
  }
};

// Runs the product computation; a fault is noted with where the product
// says it was raised.
template <typename Computation>
Observed product_side(Computation&& computation) {
  Observed seen;
  arithmetic::current_location() = {};
  try {
    computation(seen);
  } catch (const arithmetic::RunTimeError& error) {
    seen.faulted = true;
    seen.code = error.code();
    seen.unit = error.location().unit;
    seen.step = error.location().step;
  }
  return seen;
}

// Runs the reference computation; a fault is noted with where the reference
// was when the arithmetic raised it.
template <typename Computation>
Observed reference_side(Computation&& computation) {
  Observed seen;
  stage_reference::where = {};
  try {
    computation(seen);
  } catch (const arithmetic::RunTimeError& error) {
    seen.faulted = true;
    seen.code = error.code();
    seen.unit = stage_reference::where.unit;
    seen.step = stage_reference::where.step;
  }
  return seen;
}

enum class Location { compared, ignored };

// The two notes must agree: the same fault (code, and where when the
// product marks its steps), or the same values bit for bit. After a fault
// the values are not compared: each side stops at its own moment. Returns
// false, after one failure naming the first difference, when they differ.
inline bool same(const Observed& product, const Observed& reference, const std::string& what,
                 const std::string& context, Location location = Location::compared) {
  std::ostringstream why;
  why.precision(9);
  const auto fault_text = [&](const Observed& o) {
    std::ostringstream t;
    if (!o.faulted) return std::string("no fault");
    t << "fault " << o.code;
    if (location == Location::compared) t << " at unit " << o.unit << " step " << o.step;
    return t.str();
  };
  if (product.faulted || reference.faulted) {
    const bool agree =
        product.faulted == reference.faulted && product.code == reference.code &&
        (location == Location::ignored || (product.unit == reference.unit && product.step == reference.step));
    if (agree) return true;
    why << what << ": product " << fault_text(product) << ", reference " << fault_text(reference);
  } else if (product.values.size() != reference.values.size()) {
    why << what << ": product noted " << product.values.size() << " values, reference "
        << reference.values.size();
  } else {
    for (std::size_t i = 0; i < product.values.size(); ++i) {
      const Observed::Value& p = product.values[i];
      const Observed::Value& r = reference.values[i];
      if (p.name == r.name && p.bits == r.bits) continue;
      why << what << ": " << r.name << " is " << p.shown << " (bits " << std::hex << p.bits << std::dec
          << "), reference " << r.shown << " (bits " << std::hex << r.bits << std::dec << ")";
      if (p.name != r.name) why << "; the product noted " << p.name << " here";
      break;
    }
    if (why.str().empty()) return true;
  }
  ADD_FAILURE() << why.str() << "\n  in " << context;
  return false;
}

// ---- Seeded realistic designs ----

// What the engineer types: common-emitter S-parameters as magnitude and
// degrees, FREQ (MHz), RE (ohms), C1 (pF), LMAX (nH), CT (pF), RL (ohms).
struct Design {
  float typed[4][2];
  float freq, re, c1, lmax, ct, rl;
};

inline std::string describe(const Design& d) {
  std::ostringstream text;
  text.precision(9);
  const char* names[4] = {"S11", "S12", "S21", "S22"};
  for (int i = 0; i < 4; ++i) text << names[i] << " " << d.typed[i][0] << " at " << d.typed[i][1] << ", ";
  text << "FREQ " << d.freq << " RE " << d.re << " C1 " << d.c1 << " LMAX " << d.lmax << " CT " << d.ct
       << " RL " << d.rl;
  return text.str();
}

inline stage_reference::TypedSet typed_set(const Design& d) {
  const auto t = [&](int i) {
    return stage_reference::Typed{Real::of(d.typed[i][0]), Real::of(d.typed[i][1])};
  };
  return {t(0), t(1), t(2), t(3)};
}

// Independent magnitudes and phases, so that S12 and S21 differ in both:
// a swapped pair of parameters shows. A fifth of the designs has CT = 0,
// where XLP is XL up to rounding and L lands next to whole numbers, so that
// the last bit of XLP decides its truncation.
class RealisticDesigns {
 public:
  explicit RealisticDesigns(std::uint32_t seed) : bits_(seed) {}

  Design next() {
    Design d;
    const float low[4] = {0.1f, 0.005f, 0.5f, 0.1f};
    const float high[4] = {0.95f, 0.3f, 20.0f, 0.95f};
    for (int i = 0; i < 4; ++i) {
      d.typed[i][0] = uniform(low[i], high[i]);
      d.typed[i][1] = uniform(-360.0f, 360.0f);
    }
    d.freq = log_uniform(10.0f, 5000.0f);
    d.re = uniform(0.0f, 100.0f);
    d.c1 = uniform(0.0f, 10.0f);
    d.lmax = uniform(1.0f, 300.0f);
    d.ct = uniform(0.0f, 1.0f) < 0.2f ? 0.0f : uniform(0.0f, 10.0f);
    d.rl = log_uniform(10.0f, 10000.0f);
    return d;
  }

  // For extra trial inductances and terminations.
  float uniform(float low, float high) {
    const double unit = double(bits_() >> 8) * 0x1p-24;
    return float(double(low) + (double(high) - double(low)) * unit);
  }
  float log_uniform(float low, float high) {
    return float(std::exp(double(uniform(std::log(low), std::log(high)))));
  }

 private:
  std::mt19937 bits_;
};

}  // namespace reference_comparison
