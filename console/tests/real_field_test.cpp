// The number fields: every real in a 17-column fixed or 14-column exponent
// form chosen by its magnitude rounded to 7 digits, every integer in 12
// columns, each written after one separator blank.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/output.hpp"
#include "console/streams.hpp"
#include "console/tests/real_field_reference.hpp"

namespace {

using arithmetic::Real;
using console::ConsoleOutput;
using console::MemorySink;

// The record shown for a statement of one real or one integer.
template <typename Number>
std::string written(Number value) {
  MemorySink sink;
  ConsoleOutput out(sink);
  out.line(value);
  return sink.text;
}

TEST(RealField, FormDigitsAndBlanks) {
  struct Case {
    float value;
    int blanks;  // before the first non-blank, the separator included
    const char* rest;
  };
  const Case cases[] = {
      {50.0f, 8, "50.0000000"},
      {1.0f, 9, "1.0000000"},
      {-3.25f, 8, "-3.2500000"},
      {1234.567f, 6, "1234.5670000"},  // 1234.5670166...
      {-1234.5f, 5, "-1234.5000000"},
      {65.4321f, 8, "65.4321000"},
      {16777216.0f, 2, "16777220.0000000"},  // 7 digits then zeros
      {0.0f, 10, ".0000000"},
      {-0.0f, 10, ".0000000"},  // no sign on a negative zero
      {0.5f, 2, "5.000000E-001"},
      {-0.5f, 1, "-5.000000E-001"},
      {0.1f, 2, "1.000000E-001"},              // 0.100000001...
      {1.0E-5f, 2, "1.000000E-005"},           // 9.99999975E-6 carries into the exponent
      {0.00048828125f, 2, "4.882813E-004"},    // 2^-11: a tie on the 8th digit goes up
      {0.99999994f, 2, "9.999999E-001"},       // the largest value below 1
      {123456789.0f, 2, "1.234568E+008"},      // stored as 123456792
      {99999999.0f, 2, "1.000000E+008"},       // stored as 100000000
      {3.4028235E38f, 2, "3.402823E+038"},     // the largest value
      {-3.4028235E38f, 1, "-3.402823E+038"},   // a negative exponent form fills its field
      {1.17549435E-38f, 2, "1.175494E-038"},   // the smallest normal value
      {99999992.0f, 2, "99999990.0000000"},    // the largest fixed-form value
      {-99999992.0f, 1, "-99999990.0000000"},  // a negative 8-digit fixed form fills its field
      {-16777216.0f, 1, "-16777220.0000000"},
      {1.99999988f, 9, "2.0000000"},     // a carry inside the fixed form
      {0.01f, 2, "1.000000E-002"},       // 9.99999977E-3 carries into the exponent
      {9.99999905f, 9, "9.9999990"},     // the largest value below 10 keeps its digits
      {1.0E10f, 2, "1.000000E+010"},     // two-digit exponents
      {-2.5E-20f, 1, "-2.500000E-020"},  // negative value, negative exponent
      {1.0E-37f, 2, "1.000000E-037"},    // 9.99999991E-38
      {2.5e-7f, 2, "2.500000E-007"},     // 2.49999999E-7: d8 = 9 carries
      {1.2345675f, 9, "1.2345680"},      // 1.23456752...: half away from zero
      {1.2345665f, 9, "1.2345660"},      // 1.23456645...: d8 = 4 keeps
  };
  for (const Case& c : cases) {
    const std::string expected = std::string(static_cast<std::size_t>(c.blanks), ' ') + c.rest;
    EXPECT_EQ(console::REAL_FIELD(Real::of(c.value)), expected.substr(1)) << c.value;
    EXPECT_EQ(written(Real::of(c.value)), expected) << c.value;
    // The independent derivation the sampled and exhaustive checks rely on.
    EXPECT_EQ(real_field_reference::real_field(c.value), expected.substr(1)) << c.value;
  }
}

// A pattern with exponent field 0 is zero in the arithmetic, whatever its
// fraction and sign.
TEST(RealField, ExponentFieldZeroPrintsAsZero) {
  const std::uint32_t patterns[] = {0x00000001u, 0x007FFFFFu, 0x80000001u, 0x80400000u};
  for (const std::uint32_t bits : patterns)
    EXPECT_EQ(console::REAL_FIELD(Real::of_bits(bits)), "         .0000000") << std::hex << bits;
}

TEST(IntField, RightJustifiedInTwelveColumns) {
  struct Case {
    std::int32_t value;
    int blanks;  // before the first non-blank, the separator included
    const char* rest;
  };
  const Case cases[] = {
      {57, 11, "57"},
      {-5, 11, "-5"},
      {0, 12, "0"},
      {2147483647, 3, "2147483647"},
      // Every 32-bit value has a text, the most negative one too.
      {-2147483647 - 1, 2, "-2147483648"},
  };
  for (const Case& c : cases) {
    const std::string expected = std::string(static_cast<std::size_t>(c.blanks), ' ') + c.rest;
    EXPECT_EQ(console::INT_FIELD(c.value), expected.substr(1)) << c.value;
    EXPECT_EQ(written(c.value), expected) << c.value;
  }
}

}  // namespace
