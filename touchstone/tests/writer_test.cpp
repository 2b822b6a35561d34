/*
 * Checks write_v1 in three ways: against exact expected text, by parsing its output back and
 * comparing bits, and with input it must reject by throwing std::invalid_argument. The round trip
 * is one template run for float and for double, each with a fixed seed so a failure repeats. It
 * goes through touchstone::parse, so it fails if either the writer or the reader loses a bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "touchstone/touchstone.hpp"

namespace {

using touchstone::SingleWriteRecord;
using touchstone::WriteRecord;

TEST(TouchstoneWriter, WritesVersion1WithHeaderAndShortestDecimals) {
  // Members run S11, S12, S21, S22, but the file puts S21 before S12, so 4 100 comes out ahead of
  // 0.05 40. The second record covers negative zero and the extremes of float.
  const std::vector<SingleWriteRecord> records{
      {100.0f, {0.6f, -120.0f}, {0.05f, 40.0f}, {4.0f, 100.0f}, {0.5f, -30.0f}},
      {250.5f, {0.1f, 1e-7f}, {0.0f, -0.0f}, {3.4028235e38f, -400.25f}, {1.17549435e-38f, 1e-45f}}};
  const std::string expected =
      "! made by rfstage\n"
      "! two lines\n"
      "!\n"
      "! ? non-ASCII and a tab\n"
      "# MHZ S MA R 50\n"
      "100 0.6 -120 4 100 0.05 40 0.5 -30\n"
      "250.5 0.1 1e-07 3.4028235e+38 -400.25 0 -0 1.1754944e-38 1e-45\n";
  // The newline splits the first comment in two, the empty one becomes a bare mark, the byte B5
  // turns into a question mark and the tab into a space.
  EXPECT_EQ(touchstone::write_v1({"made by rfstage\ntwo lines", "", "\xB5 non-ASCII and\ta tab"}, records),
            expected);
}

TEST(TouchstoneWriter, DoublesUseTheirOwnShortestDecimals) {
  const std::vector<WriteRecord> records{
      {0.1, {1.0 / 3.0, 2.5e-300}, {0, 0}, {1e22, -1}, {0.1 + 0.2, 5e-324}}};
  EXPECT_EQ(touchstone::write_v1({}, records),
            "# MHZ S MA R 50\n0.1 0.3333333333333333 2.5e-300 1e+22 -1 0 0 0.30000000000000004 5e-324\n");
}

// Every value written reads back to the same bits of its own type.
template <typename Number>
void check_round_trip(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  using Bits = std::conditional_t<sizeof(Number) == 4, std::uint32_t, std::uint64_t>;
  // Random bits cover subnormals, negative zero and huge exponents alike. Patterns for infinity or
  // NaN are drawn again, since the writer refuses them.
  const auto any_finite = [&random] {
    for (;;) {
      const Number value = std::bit_cast<Number>(static_cast<Bits>(random()));
      if (std::isfinite(value)) return value;
    }
  };
  std::vector<touchstone::BasicWriteRecord<Number>> records;
  Number frequency = Number(1e-30);
  for (int i = 0; i < 2000; ++i) {
    records.push_back({frequency,
                       {any_finite(), any_finite()},
                       {any_finite(), any_finite()},
                       {any_finite(), any_finite()},
                       {any_finite(), any_finite()}});
    // Keeps frequencies strictly rising, as the writer requires, and finite: after 2000 steps the
    // value is near 4.4e7, well within float.
    frequency = frequency * Number(1.01) + Number(1e-3);
  }
  const touchstone::Device device =
      touchstone::parse(touchstone::write_v1({"round trip"}, records), "rt.s2p");
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(device.network.size(), records.size());
  const auto same = [](Number written, double read) {
    // Compares bits because == would accept 0 for -0. The reader returns doubles, so a float is
    // narrowed back first.
    return std::bit_cast<Bits>(written) == std::bit_cast<Bits>(static_cast<Number>(read));
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& w = records[i];
    const auto& r = device.network[i];
    ASSERT_TRUE(same(w.frequency_mhz, r.frequency_mhz)) << i;
    ASSERT_TRUE(same(w.s11.magnitude, r.s11.magnitude) && same(w.s11.degrees, r.s11.degrees)) << i;
    ASSERT_TRUE(same(w.s12.magnitude, r.s12.magnitude) && same(w.s12.degrees, r.s12.degrees)) << i;
    ASSERT_TRUE(same(w.s21.magnitude, r.s21.magnitude) && same(w.s21.degrees, r.s21.degrees)) << i;
    ASSERT_TRUE(same(w.s22.magnitude, r.s22.magnitude) && same(w.s22.degrees, r.s22.degrees)) << i;
  }
}

TEST(TouchstoneWriter, SinglesReadBackUnchanged) { check_round_trip<float>(1); }
TEST(TouchstoneWriter, DoublesReadBackUnchanged) { check_round_trip<double>(2); }

TEST(TouchstoneWriter, RefusesWhatNoFileCanHold) {
  const touchstone::Polar one{1, 0};
  EXPECT_THROW(touchstone::write_v1({}, std::vector<WriteRecord>{}), std::invalid_argument);
  EXPECT_THROW(touchstone::write_v1({}, std::vector<WriteRecord>{{1, {NAN, 0}, one, one, one}}),
               std::invalid_argument);
  EXPECT_THROW(touchstone::write_v1({}, std::vector<WriteRecord>{{INFINITY, one, one, one, one}}),
               std::invalid_argument);
  // Two records at frequency 2: equal is refused, not just falling.
  EXPECT_THROW(
      touchstone::write_v1({}, std::vector<WriteRecord>{{2, one, one, one, one}, {2, one, one, one, one}}),
      std::invalid_argument);
}

}  // namespace
