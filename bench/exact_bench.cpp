// The exact model's cost per design point: design() on generated realistic
// stages (the search is analytic, so a point costs the same whatever LMAX),
// with and without the standard-value stage.

#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "exact/exact.hpp"

namespace {

// The fixed seed gives both benchmarks the same points, so their times can be compared.
std::vector<exact::Inputs> generated_points(std::size_t count) {
  std::mt19937_64 bits(2024);
  const auto uniform = [&](double lo, double hi) {
    // The top 53 bits, as many as a double holds exactly, scaled by 2^-53 give a fraction in [0,
    // 1): a shifted value of 2^52 gives 0.5, so uniform(100, 2000) returns 1050.
    return lo + (hi - lo) * static_cast<double>(bits() >> 11) * 0x1p-53;
  };
  const auto phasor = [&](double m0, double m1, double d0, double d1) {
    return std::polar(uniform(m0, m1), uniform(d0, d1) * exact::pi / 180.0);
  };
  std::vector<exact::Inputs> points(count);
  for (exact::Inputs& in : points) {
    in.device_ce = {phasor(0.2, 0.85, -180, -30), phasor(0.02, 0.2, 10, 80), phasor(1, 12, 40, 170),
                    phasor(0.2, 0.9, -90, -10)};
    in.freq_mhz = uniform(100, 2000);
    in.lmax_nh = 500;
    in.ct_pf = uniform(0, 5);
    in.rl_ohm = uniform(50, 2000);
    in.re_ohm = uniform(0, 50);
    in.c1_pf = uniform(0, 5);
  }
  return points;
}

void ExactDesign(benchmark::State& state) {
  const std::vector<exact::Inputs> points = generated_points(1024);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(exact::design(points[i]));
    // Wraps after point 1023, so a run of any length averages over the same mix of stages.
    i = (i + 1) % points.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ExactDesign);

// Times design() as well, so the standard-value stage alone costs the difference from ExactDesign.
void ExactDesignWithStandardParts(benchmark::State& state) {
  const std::vector<exact::Inputs> points = generated_points(1024);
  std::size_t i = 0;
  for (auto _ : state) {
    const exact::Result r = exact::design(points[i]);
    benchmark::DoNotOptimize(exact::with_standard_parts(points[i], r, exact::Series::E24));
    // Advances only after both calls, since the second needs the inputs that produced r.
    i = (i + 1) % points.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ExactDesignWithStandardParts);

}  // namespace
