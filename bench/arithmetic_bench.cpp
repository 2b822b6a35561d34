// The cost of the checked arithmetic: a chain of Real operations as the
// network model strings them together (one complex quotient, then the scaled
// magnitude of the result: 8 products, 4 sums and differences, 3 quotients,
// one square root) against the same chain in plain float, giving the same
// bits. BM_ChainCheckedOverPlain runs both in turn and reports the ratios of
// their times: over independent chains, where the processor overlaps chains
// and every check instruction counts, and over dependent chains (each result
// feeding the next), where the checks run beside the critical path as in the
// model's stages.

#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "arithmetic/real.hpp"

namespace {

using arithmetic::Real;

struct Operands {
  float c, d;  // dividend
  float a, b;  // divisor
};

const std::vector<Operands>& operands() {
  static const std::vector<Operands> values = [] {
    std::mt19937 generator(7u);
    std::uniform_real_distribution<float> magnitude(0.01f, 100.0f);
    std::bernoulli_distribution negative(0.5);
    auto value = [&] { return negative(generator) ? -magnitude(generator) : magnitude(generator); };
    std::vector<Operands> v(1024);
    for (auto& o : v) o = {value(), value(), value(), value()};
    return v;
  }();
  return values;
}

struct CheckedOperands {
  Real c, d, a, b;
};

const std::vector<CheckedOperands>& checked_operands() {
  static const std::vector<CheckedOperands> values = [] {
    std::vector<CheckedOperands> v;
    for (const auto& o : operands())
      v.push_back({Real::of(o.c), Real::of(o.d), Real::of(o.a), Real::of(o.b)});
    return v;
  }();
  return values;
}

// (c, d) / (a, b), then its scaled magnitude. Both chains are inlined into
// their loops, as the model's inline operators are into its stages.
[[gnu::always_inline]] inline Real checked_chain(const CheckedOperands& o) {
  const Real c = o.c, d = o.d, a = o.a, b = o.b;
  const Real n = a * a + b * b;
  const Real re = (a * c + b * d) / n;
  const Real im = (a * d - b * c) / n;
  const Real x = arithmetic::abs(re), y = arithmetic::abs(im);
  Real m, r;
  if (x > y) {
    m = x;
    r = y / x;
  } else {
    m = y;
    r = y.is_zero() ? Real{} : re / y;
  }
  return m * arithmetic::sqrt(Real::of(1.0f) + r * r);
}

[[gnu::always_inline]] inline float plain_chain(const Operands& o) {
  const float c = o.c, d = o.d, a = o.a, b = o.b;
  const float n = a * a + b * b;
  const float re = (a * c + b * d) / n;
  const float im = (a * d - b * c) / n;
  const float x = std::fabs(re), y = std::fabs(im);
  float m, r;
  if (x > y) {
    m = x;
    r = y / x;
  } else {
    m = y;
    r = y == 0.0f ? 0.0f : re / y;
  }
  return m * std::sqrt(1.0f + r * r);
}

// The same chain with each result fed into the next one's dividend, so that
// every operation waits for the one before: the shape of the model's stages.
template <class Number, class Chain, class Operands>
Number dependent_chains(const std::vector<Operands>& values, Number start, Chain chain) {
  Number carried = start;
  for (auto o : values) {
    o.d = o.d + carried;
    carried = chain(o);
  }
  return carried;
}
Real checked_dependent() {
  return dependent_chains(checked_operands(), Real{},
                          [](const CheckedOperands& o) { return checked_chain(o); });
}
float plain_dependent() {
  return dependent_chains(operands(), 0.0f, [](const Operands& o) { return plain_chain(o); });
}

bool chains_agree() {
  for (std::size_t i = 0; i < operands().size(); ++i)
    if (checked_chain(checked_operands()[i]).bits() !=
        std::bit_cast<std::uint32_t>(plain_chain(operands()[i])))
      return false;
  return checked_dependent().bits() == std::bit_cast<std::uint32_t>(plain_dependent());
}

void BM_ChainChecked(benchmark::State& state) {
  const auto& values = checked_operands();
  for (auto _ : state)
    for (const auto& o : values) benchmark::DoNotOptimize(checked_chain(o));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_ChainChecked);

void BM_ChainPlain(benchmark::State& state) {
  const auto& values = operands();
  for (auto _ : state)
    for (const auto& o : values) benchmark::DoNotOptimize(plain_chain(o));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_ChainPlain);

// Both forms in turn on every iteration, so that both see the same machine
// state; the counters are the ratios of their times, for independent chains
// (throughput) and for dependent ones (latency).
void BM_ChainCheckedOverPlain(benchmark::State& state) {
  if (!chains_agree()) {
    state.SkipWithError("checked and plain chains give different bits");
    return;
  }
  const auto& checked_values = checked_operands();
  const auto& plain_values = operands();
  using Clock = std::chrono::steady_clock;
  Clock::duration checked{}, plain{}, checked_latency{}, plain_latency{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const auto& o : checked_values) benchmark::DoNotOptimize(checked_chain(o));
    const auto t1 = Clock::now();
    for (const auto& o : plain_values) benchmark::DoNotOptimize(plain_chain(o));
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(checked_dependent());
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(plain_dependent());
    const auto t4 = Clock::now();
    checked += t1 - t0;
    plain += t2 - t1;
    checked_latency += t3 - t2;
    plain_latency += t4 - t3;
  }
  auto ratio = [](Clock::duration a, Clock::duration b) {
    return std::chrono::duration<double>(a).count() / std::chrono::duration<double>(b).count();
  };
  state.counters["independent checked/plain"] = ratio(checked, plain);
  state.counters["dependent checked/plain"] = ratio(checked_latency, plain_latency);
}
BENCHMARK(BM_ChainCheckedOverPlain);

}  // namespace
