// The lanes of the block scan that settle results below 2^-126 as the
// checked model does: under flush-to-zero and denormals-are-zero, every
// product and quotient of eight lanes equals the model's (but for the sign
// of a zero), also next to 2^-126, where the model rounds up to 2^-126 what
// the processor flushes to zero.

#include "tuning/fast_search_block.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

#include "tuning/tests/tuning_test_support.hpp"

#ifdef RFSTAGE_BLOCK_SEARCH

namespace {

using namespace tuning_test;
using tuning::fast_search::block::ModelLanes;

using Eight = std::array<float, 8>;

// The products and quotients of eight pairs in the settling lanes, under
// flush-to-zero and denormals-are-zero; the caller's MXCSR comes back.
RFSTAGE_AVX2 void settling_lanes(const Eight& a, const Eight& b, Eight& product, Eight& quotient) {
  unsigned saved;
  asm volatile("stmxcsr %0" : "=m"(saved)::"memory");
  const unsigned flushing = saved | 0x8040u;
  asm volatile("ldmxcsr %0" ::"m"(flushing) : "memory");
  const ModelLanes x{_mm256_loadu_ps(a.data())}, y{_mm256_loadu_ps(b.data())};
  _mm256_storeu_ps(product.data(), (x * y).v);
  _mm256_storeu_ps(quotient.data(), (x / y).v);
  asm volatile("ldmxcsr %0" ::"m"(saved) : "memory");
}

// A float of random bits with a magnitude from 2^-130 to 2^30, or zero.
float random_float(std::mt19937& random) {
  if (std::uniform_int_distribution<int>(0, 15)(random) == 0) return 0.0f;
  const float magnitude = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random),
                                     std::uniform_int_distribution<int>(-130, 30)(random));
  return Real::of(std::uniform_int_distribution<int>(0, 1)(random) ? magnitude : -magnitude).value();
}

TEST(ModelLanes, RoundAsTheModelAlsoBelowTheNormalRange) {
  if (!tuning::fast_search::available()) GTEST_SKIP() << "no AVX2 with working flags";
  std::mt19937 random(1729);
  const auto near = [&](float x) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) +
                                std::uniform_int_distribution<std::uint32_t>(0, 8)(random) - 4);
  };
  const auto signed_randomly = [&](float x) {
    return std::uniform_int_distribution<int>(0, 1)(random) ? x : -x;
  };
  int compared = 0, rounded_up = 0, flushed = 0;
  for (int i = 0; i < 40000; ++i) {
    Eight a{}, b{}, product{}, quotient{};
    for (std::size_t lane = 0; lane < 8; ++lane) {
      switch ((i + int(lane)) % 3) {
        case 0: {  // a product next to 2^-126
          const float x = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random), -63);
          a[lane] = signed_randomly(x);
          b[lane] = signed_randomly(near(0x1p-126f / x));
          break;
        }
        case 1: {  // a quotient next to 2^-126
          const float x = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random), -95);
          a[lane] = signed_randomly(x);
          b[lane] = signed_randomly(near(x * 0x1p126f));
          break;
        }
        default: a[lane] = random_float(random); b[lane] = random_float(random);
      }
    }
    settling_lanes(a, b, product, quotient);
    for (std::size_t lane = 0; lane < 8; ++lane) {
      const Real x = Real::of(a[lane]), y = Real::of(b[lane]);
      std::optional<Real> model_product, model_quotient;
      if (!fault_of([&] { model_product = x * y; })) {
        ++compared;
        EXPECT_EQ(product[lane], model_product->value()) << a[lane] << " * " << b[lane];
        if (model_product->value() != 0.0f) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(product[lane]), model_product->bits());
        }
        rounded_up += model_product->value() == 0x1p-126f || model_product->value() == -0x1p-126f;
        flushed += model_product->is_zero() && !x.is_zero() && !y.is_zero();
      }
      if (!fault_of([&] { model_quotient = x / y; })) {
        ++compared;
        EXPECT_EQ(quotient[lane], model_quotient->value()) << a[lane] << " / " << b[lane];
        if (model_quotient->value() != 0.0f) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(quotient[lane]), model_quotient->bits());
        }
        rounded_up += model_quotient->value() == 0x1p-126f || model_quotient->value() == -0x1p-126f;
        flushed += model_quotient->is_zero() && !x.is_zero();
      }
    }
  }
  // Exact results on the midpoint just below 2^-126, (2^24 - 1) 2^-150 =
  // 4095 2^-75 4097 2^-75, which rounds up to 2^-126, and next to it.
  const float tie_a = 4095.0f * 0x1p-75f, tie_b = 4097.0f * 0x1p-75f, tie = 16777215.0f * 0x1p-100f;
  const Eight a{tie_a, -tie_a, tie_a, std::nextafter(tie_a, 1.0f), tie, -tie, tie, std::nextafter(tie, 0.0f)};
  const Eight b{tie_b,   tie_b,   std::nextafter(tie_b, 0.0f),    tie_b,
                0x1p50f, 0x1p50f, std::nextafter(0x1p50f, 1e30f), 0x1p50f};
  Eight product{}, quotient{};
  settling_lanes(a, b, product, quotient);
  const Eight products{0x1p-126f, -0x1p-126f, 0.0f, 0x1p-126f, 0, 0, 0, 0};
  const Eight quotients{0, 0, 0, 0, 0x1p-126f, -0x1p-126f, 0.0f, 0.0f};
  for (std::size_t lane = 0; lane < 8; ++lane) {
    if (lane < 4) {
      EXPECT_EQ((Real::of(a[lane]) * Real::of(b[lane])).value(), products[lane]) << "lane " << lane;
      EXPECT_EQ(product[lane], products[lane]) << "lane " << lane;
    } else {
      EXPECT_EQ((Real::of(a[lane]) / Real::of(b[lane])).value(), quotients[lane]) << "lane " << lane;
      EXPECT_EQ(quotient[lane], quotients[lane]) << "lane " << lane;
    }
  }
  EXPECT_GE(compared, 500000);
  EXPECT_GE(rounded_up, 10000);
  EXPECT_GE(flushed, 10000);
}

}  // namespace

#endif
