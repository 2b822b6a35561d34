// The network stages against the slow reference, bit for bit: the complex
// operations, PHASOR, CMAG and POLAR, each conversion on the inputs the
// reference hands it, OVERALL_S and KFACTOR, on a table of edge cases and
// on seeded realistic transistors. Faults must match in code and place.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "network/complex.hpp"
#include "network/overall.hpp"
#include "network/tests/reference_comparison.hpp"
#include "network/tests/stage_reference.hpp"
#include "network/two_port.hpp"

namespace {

namespace ref = stage_reference;
using arithmetic::Real;
using network::Complex;
using reference_comparison::Design;
using reference_comparison::Location;
using reference_comparison::Observed;
using reference_comparison::product_side;
using reference_comparison::reference_side;
using reference_comparison::same;

using reference_comparison::cx;
using reference_comparison::r;
using reference_comparison::to_product;
using reference_comparison::to_s;
network::HParams to_h(const ref::Set& p) {
  return {to_product(p.p11), to_product(p.p12), to_product(p.p21), to_product(p.p22)};
}
network::YParams to_y(const ref::Set& p) {
  return {to_product(p.p11), to_product(p.p12), to_product(p.p21), to_product(p.p22)};
}

void note(Observed& seen, const std::string& name, const ref::Set& p) {
  seen.add(name + "11", p.p11);
  seen.add(name + "12", p.p12);
  seen.add(name + "21", p.p21);
  seen.add(name + "22", p.p22);
}
template <typename Params>
void note(Observed& seen, const std::string& name, const Params& p) {
  const auto& [p11, p12, p21, p22] = p;
  seen.add(name + "11", p11);
  seen.add(name + "12", p12);
  seen.add(name + "21", p21);
  seen.add(name + "22", p22);
}

// The four conversions, each on the same input for both sides. Faults carry
// no place: the bare conversions mark no step of their own.
enum Conversion { s_to_h, ce_to_cb, h_to_y, y_to_s };
bool conversion_agrees(Conversion conversion, const ref::Set& input, const std::string& context) {
  struct Stage {
    const char* name;
    void (*product)(const ref::Set&, Observed&);
    void (*reference)(const ref::Set&, Observed&);
  };
  static const Stage stages[] = {
      {"S_TO_H", [](const ref::Set& p, Observed& o) { note(o, "h", network::S_TO_H(to_s(p))); },
       [](const ref::Set& p, Observed& o) { note(o, "h", ref::s_to_h(p)); }},
      {"CE_TO_CB", [](const ref::Set& p, Observed& o) { note(o, "hb", network::CE_TO_CB(to_h(p))); },
       [](const ref::Set& p, Observed& o) { note(o, "hb", ref::ce_to_cb(p)); }},
      {"H_TO_Y", [](const ref::Set& p, Observed& o) { note(o, "y", network::H_TO_Y(to_h(p))); },
       [](const ref::Set& p, Observed& o) { note(o, "y", ref::h_to_y(p)); }},
      {"Y_TO_S", [](const ref::Set& p, Observed& o) { note(o, "S", network::Y_TO_S(to_y(p))); },
       [](const ref::Set& p, Observed& o) { note(o, "S", ref::y_to_s(p)); }},
  };
  const Stage& stage = stages[conversion];
  const Observed product = product_side([&](Observed& o) { stage.product(input, o); });
  const Observed reference = reference_side([&](Observed& o) { stage.reference(input, o); });
  return same(product, reference, stage.name, context, Location::ignored);
}

// One design through the whole chain: the phasors, each conversion on the
// intermediate the reference formed before it, OVERALL_S itself (whose RE and
// C1 steps show only in its result), KFACTOR and POLAR of the result.
// The code of a fault of OVERALL_S goes to overall_fault when it is given.
bool chain_agrees(const Design& d, std::uint16_t* overall_fault = nullptr) {
  const std::string context = reference_comparison::describe(d);
  const ref::TypedSet typed = reference_comparison::typed_set(d);
  const Real freq = r(d.freq), re = r(d.re), c1 = r(d.c1);

  const ref::Typed typed_parts[4] = {typed.p11, typed.p12, typed.p21, typed.p22};
  for (const ref::Typed& t : typed_parts) {
    const Observed product =
        product_side([&](Observed& o) { o.add("PHASOR", network::PHASOR(t.magnitude, t.degrees)); });
    const Observed reference =
        reference_side([&](Observed& o) { o.add("PHASOR", ref::phasor(t.magnitude, t.degrees)); });
    if (!same(product, reference, "PHASOR", context, Location::ignored)) return false;
  }

  ref::Embedding e;
  const Observed reference = reference_side([&](Observed& o) {
    e = ref::overall_s(typed, freq, re, c1);
    note(o, "S'", e.overall);
  });
  const Observed product = product_side([&](Observed& o) {
    const network::TypedSParams t{{typed.p11.magnitude, typed.p11.degrees},
                                  {typed.p12.magnitude, typed.p12.degrees},
                                  {typed.p21.magnitude, typed.p21.degrees},
                                  {typed.p22.magnitude, typed.p22.degrees}};
    note(o, "S'", network::OVERALL_S(t, freq, re, c1));
  });
  if (overall_fault != nullptr) *overall_fault = reference.code;
  if (!same(product, reference, "OVERALL_S", context)) return false;
  if (reference.faulted) return true;

  // Each conversion on the reference's own intermediates, so that a fault in
  // one shows in that one.
  if (!conversion_agrees(s_to_h, e.common_emitter_s, context) ||
      !conversion_agrees(ce_to_cb, e.common_emitter_h, context) ||
      !conversion_agrees(h_to_y, e.with_re, context) || !conversion_agrees(y_to_s, e.y_with_c1, context))
    return false;

  const Observed k_product = product_side([&](Observed& o) {
    const network::SParams s = to_s(e.overall);
    o.add("K", network::KFACTOR(s.s11, s.s12, s.s21, s.s22));
  });
  const Observed k_reference = reference_side([&](Observed& o) { o.add("K", ref::kfactor(e.overall).k); });
  if (!same(k_product, k_reference, "KFACTOR", context)) return false;

  const Observed polar_product = product_side([&](Observed& o) {
    for (const ref::Cx* z : {&e.overall.p11, &e.overall.p12, &e.overall.p21, &e.overall.p22}) {
      const network::Polar p = network::POLAR(to_product(*z));
      o.add("magnitude", p.magnitude);
      o.add("degrees", p.degrees);
      o.add("CMAG", network::CMAG(to_product(*z)));
    }
  });
  const Observed polar_reference = reference_side([&](Observed& o) {
    for (const ref::Cx* z : {&e.overall.p11, &e.overall.p12, &e.overall.p21, &e.overall.p22}) {
      const ref::MagnitudeAngle p = ref::polar(*z);
      o.add("magnitude", p.magnitude);
      o.add("degrees", p.degrees);
      o.add("CMAG", ref::cmag(*z));
    }
  });
  return same(polar_product, polar_reference, "POLAR and CMAG", context, Location::ignored);
}

Design design(std::array<std::array<float, 2>, 4> typed, float freq, float re, float c1) {
  Design d{};
  for (int i = 0; i < 4; ++i) d.typed[i][0] = typed[i][0], d.typed[i][1] = typed[i][1];
  d.freq = freq;
  d.re = re;
  d.c1 = c1;
  return d;
}

// Designs at the edges of the chain, the worked example and the faults it
// can raise.
TEST(NetworkReference, TableOfDesigns) {
  struct Case {
    Design design;
    std::uint16_t fault;  // of OVERALL_S, 0 for none
  };
  const Case cases[] = {
      {design({{{0.6f, -120}, {0.05f, 40}, {4.0f, 100}, {0.5f, -30}}}, 500, 10, 2), 0},  // worked example
      {design({{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 500, 0, 0), 0},                        // exact chain
      {design({{{0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 500, 50, 2), 0},                       // rE = 1
      {design({{{0.3f, 0}, {0.05f, 80}, {4.0f, 60}, {0.5f, -30}}}, 500, 20, 1), 0},
      {design({{{0.6f, 90}, {0.05f, -90}, {4.0f, 180}, {0.5f, 270}}}, 100, 0, 0), 0},  // on the axes
      {design({{{-0.6f, 45}, {0.2f, 1e4f}, {15.0f, -1e4f}, {0.9f, 0.001f}}}, 5000, 100, 10), 0},
      {design({{{0.6f, -120}, {0.05f, 40}, {4.0f, 100}, {0.5f, -30}}}, 0, 0, 0), 0},
      {design({{{1e-20f, 0}, {1e-20f, 0}, {1e-20f, 0}, {1e-20f, 0}}}, 500, 10, 2), 0},       // products flush
      {design({{{1, 0}, {0, 0}, {0.5f, 0}, {0.3f, 20}}}, 500, 10, 2), 2100},                 // D = 0
      {design({{{0.6f, -120}, {1e20f, 40}, {1e20f, 100}, {0.5f, -30}}}, 500, 10, 2), 2101},  // S21 S12
      {design({{{0.6f, -120}, {0.05f, 40}, {4.0f, 100}, {0.5f, -30}}}, 1e30f, 10, 1e10f), 2101},  // B1
      {design({{{0.6f, 1e10f}, {0.05f, 40}, {4.0f, 100}, {0.5f, -30}}}, 500, 10, 2), 2102},  // sine range
  };
  for (const Case& t : cases) {
    std::uint16_t fault = 0;
    EXPECT_TRUE(chain_agrees(t.design, &fault));
    EXPECT_EQ(fault, t.fault) << reference_comparison::describe(t.design);
  }
}

// Parameter sets fed straight to each conversion, including the zero
// divisors D, A = 1 + h21e, h11 and DY, and overflows.
TEST(NetworkReference, TableOfConversionInputs) {
  const ref::Set sets[] = {
      {cx(0, 0), cx(0, 0), cx(0, 0), cx(0, 0)},
      {cx(1, 0), cx(0, 0), cx(0, 0), cx(1, 0)},
      {cx(1, 0), cx(0, 0), cx(0.7f, 0.1f), cx(0.3f, 0.2f)},     // D = 0
      {cx(0.2f, 0.1f), cx(0.01f, 0), cx(-1, 0), cx(0.01f, 0)},  // A = 0
      {cx(0, 0), cx(0.1f, 0), cx(0.5f, 0), cx(0.2f, 0)},        // h11 = 0
      {cx(0.5f, 0.5f), cx(0, 0), cx(0.3f, 0), cx(-1, 0)},       // DY = 0
      {cx(1, 0), cx(0, 0), cx(99, 0), cx(0.01f, 0)},
      {cx(3e19f, 1e19f), cx(0.1f, 0), cx(2e19f, 0), cx(0.2f, 0.1f)},
      {cx(-0.3f, 0.4f), cx(0.02f, -0.01f), cx(-3.0f, 2.5f), cx(0.6f, -0.7f)},
      {cx(1e-30f, 1e-30f), cx(1e-25f, 0), cx(1e-20f, 1e-20f), cx(1e-30f, 0)},
  };
  for (const ref::Set& input : sets)
    for (const Conversion conversion : {s_to_h, ce_to_cb, h_to_y, y_to_s})
      EXPECT_TRUE(conversion_agrees(conversion, input, "table set"));
}

// The complex operations with both roles of each operand, CMAG on both sides
// of its branch, POLAR and its faults.
TEST(NetworkReference, ComplexOperations) {
  const ref::Cx values[] = {cx(0, 0),          cx(1, 0),       cx(0, 1),        cx(-1, 0),
                            cx(0, -0.5f),      cx(0.6f, 0.8f), cx(0.8f, 0.6f),  cx(-0.3f, 0.3f),
                            cx(3, -4),         cx(1e-20f, 3),  cx(1e20f, 1),    cx(1e-30f, 0),
                            cx(-2.5f, -7.25f), cx(0.1f, 0.7f), cx(1e30f, 1e30f)};
  for (const ref::Cx& x : values) {
    for (const ref::Cx& y : values) {
      const Observed product = product_side([&](Observed& o) {
        o.add("x y", to_product(x) * to_product(y));
        o.add("x / y", to_product(x) / to_product(y));
      });
      const Observed reference = reference_side([&](Observed& o) {
        o.add("x y", ref::mul(x, y));
        o.add("x / y", ref::quo(x, y));
      });
      EXPECT_TRUE(same(product, reference, "product and quotient", "x, y from the table", Location::ignored));
    }
    const Observed product = product_side([&](Observed& o) {
      o.add("CMAG", network::CMAG(to_product(x)));
      const network::Polar p = network::POLAR(to_product(x));
      o.add("magnitude", p.magnitude);
      o.add("degrees", p.degrees);
    });
    const Observed reference = reference_side([&](Observed& o) {
      o.add("CMAG", ref::cmag(x));
      const ref::MagnitudeAngle p = ref::polar(x);
      o.add("magnitude", p.magnitude);
      o.add("degrees", p.degrees);
    });
    EXPECT_TRUE(same(product, reference, "CMAG and POLAR", "x from the table", Location::ignored));
  }
}

TEST(NetworkReference, KfactorTable) {
  const ref::Set sets[] = {
      {cx(0, 0), cx(1, 0), cx(1, 0), cx(0, 0)},                     // K = 1
      {cx(0.5f, 0), cx(0.5f, 0), cx(0.5f, 0), cx(0.5f, 0)},         // K = 1
      {cx(0.3f, 0.1f), cx(0, 0), cx(2, 1), cx(0.4f, -0.2f)},        // S12' = 0
      {cx(0.3f, 0.1f), cx(1e-25f, 0), cx(1e-25f, 0), cx(0.4f, 0)},  // m21 m12 flushes
      {cx(0.9f, -0.3f), cx(0.2f, 0.1f), cx(-5, 3), cx(0.7f, 0.6f)},
      {cx(2e19f, 0), cx(0.2f, 0.1f), cx(-5, 3), cx(0.7f, 0.6f)},  // m11 squared overflows
  };
  for (const ref::Set& s : sets) {
    const Observed product = product_side([&](Observed& o) {
      const network::SParams p = to_s(s);
      o.add("K", network::KFACTOR(p.s11, p.s12, p.s21, p.s22));
    });
    const Observed reference = reference_side([&](Observed& o) { o.add("K", ref::kfactor(s).k); });
    EXPECT_TRUE(same(product, reference, "KFACTOR", "table set"));
  }
}

// Seeded realistic transistors and element values.
TEST(NetworkReference, RealisticDesigns) {
  reference_comparison::RealisticDesigns designs(20250113);
  for (int n = 0; n < 3000; ++n)
    if (!chain_agrees(designs.next())) return;  // one failure says enough
}

}  // namespace
