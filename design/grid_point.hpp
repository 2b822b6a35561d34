#pragma once
// What a model is given for one design point: the device at one frequency
// and the five element values, each both as the single a classic session
// is typed and as the double the exact model takes.
//
// The elements are declared once, in `elements`: the grid, the options,
// the columns and the table all read their names, units and order there.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "design/number.hpp"
#include "design/point.hpp"
#include "exact/exact.hpp"

namespace design {

using arithmetic::Real;

// In the grid's order, outer to inner (the frequency runs innermost).
enum class Element : std::size_t { lmax, ct, rl, re, c1 };
inline constexpr std::size_t element_count = 5;

struct ElementInfo {
  Element element;
  std::string_view name;     // the option without its dashes: --lmax
  std::string_view column;   // the result column of its value
  std::string_view heading;  // the table's name of it
  std::string_view unit;
  std::string_view meaning;
};

inline constexpr std::array<ElementInfo, element_count> elements = {{
    {Element::lmax, "lmax", "lmax_nh", "LMAX", "nH", "largest allowed inductor L"},
    {Element::ct, "ct", "ct_pf", "CT", "pF", "tuning capacitor CT in parallel with L"},
    {Element::rl, "rl", "rl_ohm", "RL", "ohm", "load resistance RL in parallel with L"},
    {Element::re, "re", "re_ohm", "RE", "ohm", "emitter resistor RE"},
    {Element::c1, "c1", "c1_pf", "C1", "pF", "feedback capacitor C1 from the input to the collector"},
}};

constexpr const ElementInfo& info(Element element) { return elements[static_cast<std::size_t>(element)]; }

// The device at one frequency of the run.
struct FrequencyPoint {
  Real freq;                     // MHz, as the classic session is typed
  network::TypedSParams device;  // common-emitter S-parameters, singles
  bool interpolated = false;     // between two records of the file
  // The same device for the exact model: the file's doubles (or their
  // interpolation), never rounded to single.
  double freq_mhz = 0.0;
  exact::SParams device_exact{};
  // Its S11 and S22 in polar form, as the exact model's records give them.
  PolarNumber device_exact_s11{}, device_exact_s22{};
  // The sizes that govern the error of the first-order common-base
  // conversion, from the doubles; they depend on the device alone.
  double cb_epsilon = std::numeric_limits<double>::quiet_NaN();
  double cb_delta = std::numeric_limits<double>::quiet_NaN();
};

// One element value: the single the classic model is typed, and the
// double the exact model takes (the number as typed, a range item to 15
// significant digits).
struct ElementValue {
  Real single;
  double exact = 0.0;
};

// One point of a run.
struct GridPoint {
  std::uint64_t index = 0;  // in the run's order, from 0
  const FrequencyPoint* frequency = nullptr;
  std::array<ElementValue, element_count> values{};

  const ElementValue& operator[](Element element) const { return values[static_cast<std::size_t>(element)]; }
  ElementValue& operator[](Element element) { return values[static_cast<std::size_t>(element)]; }

  // The classic session's typed values.
  PointInputs classic_inputs() const;
  // The exact model's inputs.
  exact::Inputs exact_inputs() const;
};

inline PointInputs GridPoint::classic_inputs() const {
  const auto single = [this](Element e) { return (*this)[e].single; };
  return {frequency->device,   frequency->freq,     single(Element::lmax), single(Element::ct),
          single(Element::rl), single(Element::re), single(Element::c1)};
}

inline exact::Inputs GridPoint::exact_inputs() const {
  const auto value = [this](Element e) { return (*this)[e].exact; };
  exact::Inputs in;
  in.device_ce = frequency->device_exact;
  in.freq_mhz = frequency->freq_mhz;
  in.lmax_nh = value(Element::lmax);
  in.ct_pf = value(Element::ct);
  in.rl_ohm = value(Element::rl);
  in.re_ohm = value(Element::re);
  in.c1_pf = value(Element::c1);
  return in;
}

}  // namespace design
