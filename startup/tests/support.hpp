#pragma once
// Devices for the start-up engine's tests, in the engine's form and the
// reference's: Touchstone files of the tree, and bands made up here
// (random transistors, passive two-ports, a near-through that hands the load
// to the input unchanged).

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "startup/stage.hpp"
#include "startup/tests/reference.hpp"
#include "touchstone/touchstone.hpp"

namespace startup_test {

struct TestDevice {
  std::string name;
  std::vector<startup::DeviceSample> band;
  std::vector<reference::Record> records;
};

inline TestDevice from_samples(std::string name, std::vector<startup::DeviceSample> band) {
  TestDevice d{std::move(name), std::move(band), {}};
  for (const startup::DeviceSample& s : d.band) {
    reference::Record r;
    r.mhz = s.freq_mhz;
    r.s[0][0] = s.s.s11;
    r.s[0][1] = s.s.s12;
    r.s[1][0] = s.s.s21;
    r.s[1][1] = s.s.s22;
    d.records.push_back(r);
  }
  return d;
}

inline TestDevice from_file(const std::string& relative_path) {
  const touchstone::Device device =
      touchstone::read_file(std::string(RFSTAGE_SOURCE_DIR) + "/" + relative_path);
  std::vector<startup::DeviceSample> band;
  for (const touchstone::NetworkRecord& r : device.network)
    band.push_back({r.frequency_mhz,
                    {touchstone::to_complex(r.s11), touchstone::to_complex(r.s12),
                     touchstone::to_complex(r.s21), touchstone::to_complex(r.s22)}});
  return from_samples(relative_path, std::move(band));
}

// The exact design at a record of the device with the stage's RE, C1, CT
// and RL, and the stage with the design's L and C2.
struct Designed {
  exact::Result result;
  startup::Stage stage;
};
inline Designed design_at(const TestDevice& d, std::size_t record, startup::Stage stage, double margin,
                          double lmax_nh = 1000) {
  exact::Inputs in;
  in.device_ce = d.band[record].s;
  in.freq_mhz = d.band[record].freq_mhz;
  in.lmax_nh = lmax_nh;
  in.ct_pf = stage.ct_pf;
  in.rl_ohm = stage.rl_ohm;
  in.re_ohm = stage.re_ohm;
  in.c1_pf = stage.c1_pf;
  in.margin = margin;
  const exact::Result r = exact::design(in);
  stage.l_nh = r.l_nh;
  stage.c2_pf = r.c2_pf;
  return {r, stage};
}

inline reference::Parts parts(const startup::Stage& s) {
  return {s.re_ohm, s.c1_pf, s.l_nh, s.ct_pf, s.rl_ohm, s.c2_pf};
}

// Raw bits straight from the engine so that cases are the same with every
// standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : bits_(seed) {}
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(bits_() >> 11) * 0x1p-53;
  }
  exact::Complex polar(double mag_lo, double mag_hi, double deg_lo, double deg_hi) {
    return std::polar(uniform(mag_lo, mag_hi), uniform(deg_lo, deg_hi) * reference::pi / 180.0);
  }

 private:
  std::mt19937_64 bits_;
};

// A coarse band of random transistor-like records: neighbours far apart, so
// that the straight line between them matters.
inline TestDevice random_transistor(std::uint64_t seed, int records) {
  Random g(seed);
  std::vector<startup::DeviceSample> band;
  double f = g.uniform(80.0, 150.0);
  for (int i = 0; i < records; ++i) {
    band.push_back({f,
                    {g.polar(0.2, 0.85, -180, -30), g.polar(0.02, 0.2, 10, 80), g.polar(1.0, 12.0, 40, 170),
                     g.polar(0.2, 0.9, -90, -10)}});
    f *= g.uniform(1.15, 1.6);
  }
  return from_samples("random transistor " + std::to_string(seed), std::move(band));
}

// A passive two-port at every record: 0.9 times a random unitary matrix
// (a contraction, and so is every straight line between two of them).
inline TestDevice random_passive(std::uint64_t seed, int records) {
  Random g(seed);
  std::vector<startup::DeviceSample> band;
  double f = 50.0;
  for (int i = 0; i < records; ++i) {
    const double c = g.uniform(0.0, 1.0);
    const exact::Complex a = std::polar(std::sqrt(c), g.uniform(-reference::pi, reference::pi));
    const exact::Complex b = std::polar(std::sqrt(1.0 - c), g.uniform(-reference::pi, reference::pi));
    const exact::Complex phase = std::polar(1.0, g.uniform(-reference::pi, reference::pi));
    band.push_back({f, {0.9 * a, 0.9 * b, -0.9 * phase * std::conj(b), 0.9 * phase * std::conj(a)}});
    f *= g.uniform(1.1, 1.4);
  }
  return from_samples("passive " + std::to_string(seed), std::move(band));
}

// A made-up device whose common-base stage (RE = 0, C1 = 0) is nearly a wire
// from input to collector: in common emitter, a conductance g_siemens from
// base to emitter and y_siemens from collector to emitter, nothing else. The
// input then sees the load (in parallel with g), so the loop of a stage with
// C2 = 0 is the reflection of L, CT and RL. The same S at every record.
inline TestDevice near_through(double first_mhz, double last_mhz, int records, double g_siemens,
                               double y_siemens) {
  const auto reflection = [](double siemens) { return (1.0 - 50.0 * siemens) / (1.0 + 50.0 * siemens); };
  std::vector<startup::DeviceSample> band;
  for (int i = 0; i < records; ++i) {
    const double f = first_mhz * std::pow(last_mhz / first_mhz, static_cast<double>(i) / (records - 1));
    band.push_back({f, {reflection(g_siemens), 0.0, 0.0, reflection(y_siemens)}});
  }
  return from_samples("near through", std::move(band));
}

}  // namespace startup_test
