// The sine, cosine and arctangent of the model on a fixed sample of their
// arguments and on every hard case, against the correctly rounded float of a
// quad-precision reference. tools/verify_math checks every argument.

#include <gtest/gtest.h>

#include "arithmetic/real.hpp"

#ifdef RFSTAGE_HAVE_QUADMATH
#include <quadmath.h>

#include <bit>
#include <cstdint>
#include <random>

namespace arithmetic {
namespace {

using Quad = __float128;

struct Function {
  const char* name;
  std::uint32_t first_bits;  // the magnitudes the model passes, inclusive
  std::uint32_t last_bits;
  bool odd;
  float (*model)(float) noexcept;
  Quad (*reference)(Quad);
  HardCaseTable (*hard_cases)() noexcept;
  int samples;
};

Quad reference_sin(Quad x) { return sinq(x); }
Quad reference_cos(Quad x) { return cosq(x); }
Quad reference_atan(Quad x) { return atanq(x); }

const Function functions[] = {
    {"sine", 0x3A000000u, 0x4CFFFFFFu, true, sine_rounded, reference_sin, sine_hard_cases, 100000},
    {"cosine", 0x3A000000u, 0x4CFFFFFFu, false, cosine_rounded, reference_cos, cosine_hard_cases, 100000},
    {"arctan", 0x00800000u, 0x7F7FFFFFu, true, arctan_rounded, reference_atan, arctan_hard_cases, 200000},
};

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }
std::uint32_t correctly_rounded(const Function& f, float x) {
  return bits_of(static_cast<float>(f.reference(static_cast<Quad>(x))));
}
// The result for -x follows from the one for x.
std::uint32_t mirrored(const Function& f, std::uint32_t result_bits) {
  return f.odd ? result_bits ^ 0x80000000u : result_bits;
}

TEST(MathSampled, CorrectlyRoundedOnASample) {
  std::mt19937 generator(20240611u);
  for (const auto& f : functions) {
    const std::uint32_t span = f.last_bits - f.first_bits + 1;
    int wrong = 0;
    for (int i = 0; i < f.samples; ++i) {
      const std::uint32_t magnitude_bits = f.first_bits + static_cast<std::uint32_t>(generator() % span);
      const float x = std::bit_cast<float>(magnitude_bits);
      const std::uint32_t want = correctly_rounded(f, x);
      const std::uint32_t got = bits_of(f.model(x));
      const std::uint32_t got_mirrored = bits_of(f.model(-x));
      if (got != want || got_mirrored != mirrored(f, want)) {
        if (++wrong <= 10) {
          ADD_FAILURE() << f.name << " of " << std::hexfloat << x << ": got " << std::hex << got << " and "
                        << got_mirrored << " for -x, want " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << f.name;
  }
}

// Where the double library may round either way the table decides; each
// entry must be the correctly rounded result, and the model must use it.
TEST(MathSampled, HardCasesAreCorrectlyRounded) {
  for (const auto& f : functions) {
    const HardCaseTable table = f.hard_cases();
    EXPECT_GT(table.end - table.begin, 0) << f.name;
    for (const HardCase* c = table.begin; c != table.end; ++c) {
      const float x = std::bit_cast<float>(c->argument_bits);
      SCOPED_TRACE(testing::Message() << f.name << " of " << std::hexfloat << x);
      EXPECT_TRUE(c->argument_bits >= f.first_bits && c->argument_bits <= f.last_bits);
      EXPECT_EQ(correctly_rounded(f, x), c->result_bits);
      EXPECT_EQ(bits_of(f.model(x)), c->result_bits);
      EXPECT_EQ(bits_of(f.model(-x)), mirrored(f, c->result_bits));
    }
  }
}

}  // namespace
}  // namespace arithmetic

#else
TEST(MathSampled, NeedsQuadPrecision) { GTEST_SKIP() << "libquadmath comes with GCC only"; }
#endif
