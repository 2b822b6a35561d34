/*
 * Checks what touchstone::read_file and touchstone::parse make of fixture files and of short texts
 * written in the tests. Both return a Device, and the assertions go through its network and noise
 * records, comments, warnings and references. Two suites read pairs of fixtures and compare them
 * record by record, one for exact equality and one through difference() with a relative limit.
 * Other tests state their numbers directly, exact where a value should pass through untouched and
 * with a small tolerance after renormalising to 50 ohms or converting other parameters. A few
 * expect a ReadError instead. The tests share no mutable state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "touchstone/touchstone.hpp"

namespace {

using touchstone::Device;
using touchstone::NetworkRecord;
using touchstone::Polar;

// TOUCHSTONE_FIXTURES must expand to a string naming the directory, without a final slash. Tests
// of messages build their expected text with this same function, because the reader repeats the
// path exactly as it was given.
std::string fixture_path(const std::string& name) { return std::string(TOUCHSTONE_FIXTURES) + "/" + name; }

Device read_fixture(const std::string& name) { return touchstone::read_file(fixture_path(name)); }

// GoogleTest wants parameter names made of letters, digits and underscores, unique within a suite,
// so other characters become '_': v2_0.ts gives v2_0_ts. Two fixtures that differ only in
// punctuation would collide.
std::string name_of(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  // The cast matters where char is signed: isalnum is undefined for negative values other than
  // EOF.
  for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The largest distance between the S of two devices, relative to the larger
// magnitude; frequencies and record counts must match exactly.
double difference(const Device& a, const Device& b) {
  // A count mismatch is recorded here without stopping. The loop then covers just the records both
  // devices have, so the function can return 0 although the test has failed.
  EXPECT_EQ(a.network.size(), b.network.size());
  double worst = 0;
  for (std::size_t i = 0; i < std::min(a.network.size(), b.network.size()); ++i) {
    const NetworkRecord& x = a.network[i];
    const NetworkRecord& y = b.network[i];
    EXPECT_EQ(x.frequency_mhz, y.frequency_mhz) << "record " << i;
    EXPECT_EQ(x.frequency_hz, y.frequency_hz) << "record " << i;
    const Polar xs[] = {x.s11, x.s12, x.s21, x.s22};
    const Polar ys[] = {y.s11, y.s12, y.s21, y.s22};
    for (int k = 0; k < 4; ++k) {
      // As complex numbers, angles a full turn apart such as 190 and -170 degrees agree to
      // rounding; comparing the polar parts would call them different.
      const auto cx = touchstone::to_complex(xs[k]);
      const auto cy = touchstone::to_complex(ys[k]);
      // The divisor is the magnitude from b, held at 1e-300 or above so that zero against zero
      // gives 0 and not 0/0. Against an exact zero in b, even a residue of 1e-17 becomes 1e283 and
      // breaks the limit.
      worst = std::max(worst, std::abs(cx - cy) / std::max(std::abs(cy), 1e-300));
    }
  }
  return worst;
}

// Uses ==, so no rounding is tolerated, though 0.0 equals -0.0 and a NaN matches nothing. Unlike
// in difference(), 190 and -170 degrees are unequal here.
bool same_bits(const Polar& a, const Polar& b) {
  return a.magnitude == b.magnitude && a.degrees == b.degrees;
}

// Files that hold the reference device's data in other dress read to exactly
// the same values: the magnitudes and angles of the texts.
class TouchstoneSameAsReference : public testing::TestWithParam<std::string> {};

TEST_P(TouchstoneSameAsReference, ReadsToTheSameDoubles) {
  const Device reference = read_fixture("reference.s2p");
  const Device device = read_fixture(GetParam());
  // Has to be an ASSERT: the loop indexes reference.network by the device's count and would run
  // past the end of a shorter reference.
  ASSERT_EQ(device.network.size(), reference.network.size());
  for (std::size_t i = 0; i < device.network.size(); ++i) {
    const NetworkRecord& a = device.network[i];
    const NetworkRecord& b = reference.network[i];
    EXPECT_EQ(a.frequency_mhz, b.frequency_mhz);
    EXPECT_TRUE(same_bits(a.s11, b.s11) && same_bits(a.s12, b.s12) && same_bits(a.s21, b.s21) &&
                same_bits(a.s22, b.s22))
        << "record " << i;
  }
  EXPECT_TRUE(device.noise.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TouchstoneSameAsReference,
                         testing::Values("leading_blanks.s2p", "hash_mhz.s2p", "r_as_real.s2p",
                                         "duplicated_tokens.s2p", "tabs.s2p", "cr_only.s2p", "crlf.s2p",
                                         "bom.s2p", "latin1_comments.s2p", "trailing_comments.s2p",
                                         "wrapped.s2p", "blank_lines_no_final_end.s2p",
                                         "later_option_line.s2p", "v2_0.ts", "v2_1_order_12_21.ts",
                                         "v2_reference_over_lines.ts", "v2_keywords_any_case.ts"),
                         name_of);

// The same device converted (renormalised, another unit, dB): equal to
// rounding.
struct Converted {
  const char* fixture;
  const char* reference;
};

class TouchstoneConvertedLikeReference : public testing::TestWithParam<Converted> {};

TEST_P(TouchstoneConvertedLikeReference, ReadsToTheSameS) {
  // 1e-14 is about 45 times the double epsilon of 2.2e-16, which leaves room for the rounding of a
  // few conversions but not for a wrong unit or reference resistance.
  EXPECT_LT(difference(read_fixture(GetParam().fixture), read_fixture(GetParam().reference)), 1e-14);
}

// The Upper and Lower matrix formats give one triangle, so a single off-diagonal value serves for
// both S12 and S21. Such a file can only match a device in which the two are equal, hence the
// separate reference for these cases.
INSTANTIATE_TEST_SUITE_P(Fixtures, TouchstoneConvertedLikeReference,
                         testing::Values(Converted{"reordered_options.s2p", "reference.s2p"},
                                         Converted{"db_ghz_defaults.s2p", "reference.s2p"},
                                         Converted{"v2_upper.ts", "reciprocal.s2p"},
                                         Converted{"v2_lower.ts", "reciprocal.s2p"}),
                         [](const testing::TestParamInfo<Converted>& info) {
                           // The braces build a TestParamInfo<std::string> from the fixture name,
                           // so that name_of can be reused for this parameter type.
                           return name_of({info.param.fixture, info.index});
                         });

TEST(TouchstoneReader, MagnitudeAndAngleAt50OhmsAreTheDoublesOfTheTexts) {
  // The forms cover signs, a leading point, exponents in either case and long fractions.
  // -179.99999999999997 and 3.0000000000000004 are the doubles next to -180 and 3, so a detour
  // through arithmetic that rounds by one step would show. The first record uses texts 0 to 7, the
  // second begins with 8 and 9.
  const char* texts[] = {"0.1",
                         "-179.99999999999997",
                         "3.0000000000000004",
                         "400",
                         "1E-3",
                         "-720.5",
                         ".125",
                         "+7.25",
                         "0.3333333333333333",
                         "1e2"};
  const Device device =
      touchstone::parse(std::string("# MHZ S MA R 50\n12.345 ") + texts[0] + " " + texts[1] + " " + texts[2] +
                            " " + texts[3] + " " + texts[4] + " " + texts[5] + " " + texts[6] + " " +
                            texts[7] + "\n13 " + texts[8] + " " + texts[9] + " 1 2 3 4 5 6\n",
                        "exact.s2p");
  ASSERT_EQ(device.network.size(), 2u);
  // The C library converts the same text independently, which gives the expected double without
  // trusting the reader's own parsing.
  const auto value = [](const char* text) { return std::strtod(text, nullptr); };
  const NetworkRecord& r = device.network[0];
  EXPECT_EQ(r.frequency_mhz, 12.345);
  EXPECT_EQ(r.s11.magnitude, value(texts[0]));
  EXPECT_EQ(r.s11.degrees, value(texts[1]));
  // File order N11 N21 N12 N22; angles beyond +-180 degrees as written.
  EXPECT_EQ(r.s21.magnitude, value(texts[2]));
  // 400 must not be folded to 40, nor -720.5 below to -0.5.
  EXPECT_EQ(r.s21.degrees, 400.0);
  EXPECT_EQ(r.s12.magnitude, value(texts[4]));
  EXPECT_EQ(r.s12.degrees, -720.5);
  EXPECT_EQ(r.s22.magnitude, 0.125);
  EXPECT_EQ(r.s22.degrees, 7.25);
  EXPECT_EQ(device.network[1].s11.magnitude, value(texts[8]));
  EXPECT_EQ(device.network[1].s11.degrees, 100.0);
}

TEST(TouchstoneReader, DbAndRiBecomeMagnitudeAndDegrees) {
  const Device db = touchstone::parse("# MHZ S DB R 50\n1 -6 -200 20 10 0 0 -40 370\n", "db.s2p");
  // Exact equality ties the reader to 10^(dB/20) computed in this way; an equivalent formula could
  // differ in the last bit. The same rule turns 20 dB into 10 and 0 dB into 1, while the angles
  // stay as written.
  EXPECT_EQ(db.network[0].s11.magnitude, std::pow(10.0, -6.0 / 20.0));
  EXPECT_EQ(db.network[0].s11.degrees, -200.0);
  EXPECT_EQ(db.network[0].s21.magnitude, 10.0);
  EXPECT_EQ(db.network[0].s12.magnitude, 1.0);
  EXPECT_EQ(db.network[0].s22.degrees, 370.0);

  const Device ri = touchstone::parse("# MHZ S RI R 50\n1 0.3 -0.4 0 2 -1 0 -0.5 -0.5\n", "ri.s2p");
  EXPECT_EQ(ri.network[0].s11.magnitude, std::hypot(0.3, -0.4));
  // The factor 180/pi is formed first and then multiplied. Multiplying by 180 and dividing by pi
  // afterwards may round differently and fail this exact comparison.
  EXPECT_EQ(ri.network[0].s11.degrees, std::atan2(-0.4, 0.3) * (180.0 / M_PI));
  EXPECT_EQ(ri.network[0].s21.degrees, 90.0);
  EXPECT_EQ(ri.network[0].s12.degrees, 180.0);
  EXPECT_EQ(ri.network[0].s22.degrees, -135.0);
}

struct UnitCase {
  // Written into the option line as it stands; an empty string leaves the unit out and so tests
  // the default, GHz.
  const char* unit;
  const char* frequency;
  double hz;
  double mhz;
};

class TouchstoneFrequencyUnits : public testing::TestWithParam<UnitCase> {};

TEST_P(TouchstoneFrequencyUnits, GiveHertzAndMegahertz) {
  const UnitCase& c = GetParam();
  const Device device = touchstone::parse(
      std::string("# ") + c.unit + " S MA R 50\n" + c.frequency + " 1 0 1 0 1 0 1 0\n", "units.s2p");
  // Both fields are compared exactly, so the scaling must land on the double nearest to the
  // decimal result: 1234567 HZ has to give 1.234567 MHz, without an error in the last place.
  EXPECT_EQ(device.network[0].frequency_hz, c.hz);
  EXPECT_EQ(device.network[0].frequency_mhz, c.mhz);
}

// The mixed spellings kHz, MHZ and GHz also show that the case of the unit does not matter.
INSTANTIATE_TEST_SUITE_P(Units, TouchstoneFrequencyUnits,
                         testing::Values(UnitCase{"HZ", "1234567", 1234567.0, 1.234567},
                                         UnitCase{"kHz", "2500.5", 2500500.0, 2.5005},
                                         UnitCase{"MHZ", "0.3", 300000.0, 0.3},
                                         UnitCase{"GHz", "1.5", 1.5e9, 1500.0},
                                         UnitCase{"", "0.25", 0.25e9, 250.0}),
                         [](const testing::TestParamInfo<UnitCase>& info) {
                           // A parameter name may not be empty, so the case without a unit needs a
                           // substitute.
                           return std::string(*info.param.unit ? info.param.unit : "default");
                         });

TEST(TouchstoneReader, LatinOneCommentsBecomeUtf8AndHeaderCommentsAreKept) {
  const Device device = read_fixture("latin1_comments.s2p");
  ASSERT_EQ(device.comments.size(), 2u);
  // The text after '!' is kept with its leading space, and each Latin-1 byte above 0x7F becomes
  // the two UTF-8 bytes of the same code point.
  EXPECT_EQ(device.comments[0], " Messung bei 25 \u00B0C, Ger\u00E4t Nr. 3");
  EXPECT_EQ(device.comments[1], " \u00B5A");  // the option line's comment; data comments are not header
  EXPECT_EQ(device.option_line, "# MHZ S MA R 50");
  // Input that is already UTF-8 must not be converted again, which would turn C2 B0 into two
  // characters. The literal is split before the C because a hex escape takes in every hex digit
  // that follows, and C is one.
  const Device utf8 = touchstone::parse(
      "! 25 \xC2\xB0"
      "C\n# MHZ\n1 1 0 1 0 1 0 1 0\n",
      "u.s2p");
  EXPECT_EQ(utf8.comments[0], " 25 \u00B0C");
}

TEST(TouchstoneReader, LaterOptionLineIsIgnoredWithAWarning) {
  const Device device = read_fixture("later_option_line.s2p");
  ASSERT_EQ(device.warnings.size(), 1u);
  // The warning points at the ignored line, 3, and names the line that stays in force, 1.
  EXPECT_EQ(device.warnings[0], fixture_path("later_option_line.s2p") +
                                    ":3: a later option line is ignored (the one on line 1 applies)");
}

TEST(TouchstoneReader, NoiseBlockStartsAtARepeatedFrequency) {
  const Device device = read_fixture("noise_at_last_frequency.s2p");
  ASSERT_EQ(device.network.size(), 2u);
  ASSERT_EQ(device.noise.size(), 2u);
  // 200 MHz does not exceed the last network frequency, and that is what ends the network data in
  // a version 1 file, which has no keyword for noise.
  EXPECT_EQ(device.noise[0].frequency_mhz, 200.0);
  EXPECT_EQ(device.noise[0].line, 5);
  EXPECT_EQ(device.noise[0].nfmin_db, 1.2);
  EXPECT_EQ(device.noise[0].gamma_opt.magnitude, 0.4);
  EXPECT_EQ(device.noise[0].gamma_opt.degrees, 60.0);
  // Version 1 gives Rn relative to R, so the reader multiplies 0.3 by 50. The product is written
  // out to be rounded as the reader rounds it.
  EXPECT_EQ(device.noise[0].rn_ohms, 0.3 * 50.0);
  EXPECT_EQ(device.noise[1].frequency_mhz, 300.0);  // noise may go beyond the network frequencies
}

TEST(TouchstoneReader, NoiseBelowTheFirstNetworkFrequency) {
  const Device device = read_fixture("noise_below_first_frequency.s2p");
  ASSERT_EQ(device.network.size(), 2u);
  ASSERT_EQ(device.noise.size(), 2u);
  // The first noise frequency may lie below the whole network sweep; the drop alone starts the
  // block, and from there the noise frequencies rise by themselves.
  EXPECT_EQ(device.noise[0].frequency_mhz, 10.0);
  EXPECT_EQ(device.noise[1].frequency_mhz, 50.0);
}

TEST(TouchstoneReader, Version2NoiseDataRnInOhms) {
  const Device device = read_fixture("v2_noise.ts");
  EXPECT_EQ(device.version, 2);
  EXPECT_EQ(device.version_text, "2.0");
  ASSERT_EQ(device.noise.size(), 2u);
  // Version 2 states Rn in ohms already; a multiplication by the reference, as in version 1, would
  // spoil these values.
  EXPECT_EQ(device.noise[0].rn_ohms, 10.0);
  EXPECT_EQ(device.noise[1].rn_ohms, 12.5);
}

TEST(TouchstoneReader, NoiseReflectionIsReferredTo50Ohms) {
  // A 75-ohm termination is the optimum: 0 at 75 ohms, 0.2 at 50 ohms.
  const Device device =
      touchstone::parse("# MHZ S MA R 75\n100 0 0 1 0 1 0 0 0\n100 1 0 0 0.5\n", "noise75.s2p");
  ASSERT_EQ(device.noise.size(), 1u);
  // (75 - 50) / (75 + 50) = 0.2. The tolerance of 1e-16 allows about three steps of a double near
  // 0.2. Rn follows the file's R and not 50 ohms: 0.5 * 75 = 37.5.
  EXPECT_NEAR(device.noise[0].gamma_opt.magnitude, 0.2, 1e-16);
  EXPECT_EQ(device.noise[0].rn_ohms, 37.5);
}

TEST(TouchstoneReader, RenormalisesAMatchedLoadAndAThru) {
  // Ports matched at 75 ohms are 0.2 at 50; a thru stays a thru (g S21 cancels).
  const Device device = touchstone::parse("# MHZ S RI R 75\n1 0 0 0 0 0 0 0 0\n2 0 0 1 0 1 0 0 0\n", "m.s2p");
  EXPECT_NEAR(device.network[0].s11.magnitude, 0.2, 1e-16);
  EXPECT_EQ(device.network[0].s11.degrees, 0.0);
  EXPECT_NEAR(device.network[0].s22.magnitude, 0.2, 1e-16);
  EXPECT_NEAR(device.network[1].s21.magnitude, 1.0, 1e-15);
  EXPECT_NEAR(device.network[1].s11.magnitude, 0.0, 1e-15);
  // Unequal references, version 2: a 75-ohm and a 25-ohm termination.
  const Device unequal = touchstone::parse(
      "[Version] 2.0\n# MHZ S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
      "[Number of Frequencies] 1\n[Reference] 75 25\n[Network Data]\n1 0 0 0 0 0 0 0 0\n[End]\n",
      "u.ts");
  EXPECT_NEAR(unequal.network[0].s11.magnitude, 0.2, 1e-16);
  EXPECT_NEAR(unequal.network[0].s22.magnitude, 1.0 / 3.0, 1e-16);
  // (25 - 50) / (25 + 50) = -1/3, a magnitude of 1/3 at half a turn. A tiny imaginary part of
  // either sign decides between 180 and -180 degrees, so only the size of the angle is checked.
  EXPECT_NEAR(std::abs(unequal.network[0].s22.degrees), 180.0, 1e-13);
  // The references stay as the file gave them, although the S-parameters now refer to 50 ohms.
  EXPECT_EQ(unequal.reference_ohms[0], 75.0);
  EXPECT_EQ(unequal.reference_ohms[1], 25.0);
}

TEST(TouchstoneReader, ReciprocalDeviceStaysSymmetricUnderUnequalReferences) {
  // With real references a reciprocal two-port has S12 = S21 at any
  // references, so renormalising 75/25 ohms to 50 must keep them equal.
  const Device device = touchstone::parse(
      "[Version] 2.0\n# MHZ S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
      "[Number of Frequencies] 1\n[Reference] 75 25\n[Network Data]\n1 0.1 0.2 0.5 -0.3 0.5 -0.3 0.2 "
      "0.1\n[End]\n",
      "r.ts");
  const auto s12 = touchstone::to_complex(device.network[0].s12);
  const auto s21 = touchstone::to_complex(device.network[0].s21);
  EXPECT_LT(std::abs(s12 - s21), 1e-15);
  EXPECT_GT(std::abs(s12 - std::complex<double>(0.5, -0.3)), 0.01);  // and it did change
}

// Y, Z, H and G of known circuits: a 50-ohm series resistor (S11 = S22 = 1/3,
// S21 = S12 = 2/3) and a 50-ohm shunt resistor (S11 = S22 = -1/3, S21 = 2/3).
struct ParameterCase {
  const char* name;
  const char* text;
  // Both circuits are symmetric and reciprocal, so s11 is also the expected S22 and s21 the
  // expected S12.
  double s11, s21;
};

class TouchstoneOtherParameters : public testing::TestWithParam<ParameterCase> {};

TEST_P(TouchstoneOtherParameters, ConvertToS) {
  const Device device = touchstone::parse(GetParam().text, "p.s2p");
  // at() throws on an empty list, which fails the test, where operator[] would be undefined.
  const NetworkRecord& r = device.network.at(0);
  const auto s11 = touchstone::to_complex(r.s11);
  const auto s21 = touchstone::to_complex(r.s21);
  const auto s12 = touchstone::to_complex(r.s12);
  const auto s22 = touchstone::to_complex(r.s22);
  EXPECT_NEAR(s11.real(), GetParam().s11, 1e-15);
  EXPECT_NEAR(s11.imag(), 0.0, 1e-15);
  EXPECT_NEAR(s21.real(), GetParam().s21, 1e-15);
  EXPECT_NEAR(s12.real(), GetParam().s21, 1e-15);
  EXPECT_NEAR(s22.real(), GetParam().s11, 1e-15);
}

// At 50 ohms the series resistor shows 50 + 50 = 100 ohms at the input, so S11 = (100 - 50) / (100
// + 50) = 1/3; the shunt shows 50 || 50 = 25, so S11 = (25 - 50) / (25 + 50) = -1/3. With R 25 the
// series h11 is 50 / 25 = 2 and y11 is 0.02 * 25 = 0.5. Values stand in the order N11 N21 N12 N22,
// and in the G case "1 180" is -1 in polar form.
INSTANTIATE_TEST_SUITE_P(
    Circuits, TouchstoneOtherParameters,
    testing::Values(
        // Version 1 normalises by R (here 25 ohms): z = Z/R, y = Y R.
        ParameterCase{"z_shunt_v1", "# MHZ Z RI R 25\n1 2 0 2 0 2 0 2 0\n", -1.0 / 3.0, 2.0 / 3.0},
        ParameterCase{"y_series_v1", "# MHZ Y RI R 25\n1 0.5 0 -0.5 0 -0.5 0 0.5 0\n", 1.0 / 3.0, 2.0 / 3.0},
        ParameterCase{"h_series_v1", "# MHZ H RI R 25\n1 2 0 -1 0 1 0 0 0\n", 1.0 / 3.0, 2.0 / 3.0},
        ParameterCase{"g_series_v1", "# MHZ G MA R 25\n1 0 0 1 0 1 180 2 0\n", 1.0 / 3.0, 2.0 / 3.0},
        // Version 2 gives ohms and siemens whatever R says.
        ParameterCase{"z_shunt_v2",
                      "[Version] 2.0\n# MHZ Z RI R 75\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
                      "[Number of Frequencies] 1\n[Network Data]\n1 50 0 50 0 50 0 50 0\n[End]\n",
                      -1.0 / 3.0, 2.0 / 3.0},
        ParameterCase{"y_series_v2",
                      "[Version] 2.0\n# MHZ Y RI R 75\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n"
                      "[Number of Frequencies] 1\n[Network Data]\n1 0.02 0 -0.02 0 -0.02 0 0.02 0\n[End]\n",
                      1.0 / 3.0, 2.0 / 3.0}),
    [](const testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

TEST(TouchstoneReader, WarnsAboutAOnePortWrittenAsATwoPort) {
  const Device device = read_fixture("one_port_as_two_port.s2p");
  ASSERT_EQ(device.warnings.size(), 1u);
  // The remark concerns all records together, so it carries the path but no line number.
  EXPECT_EQ(device.warnings[0], fixture_path("one_port_as_two_port.s2p") +
                                    ": S12 and S22 are zero at every frequency: a one-port measurement "
                                    "written as a two-port?");
  EXPECT_TRUE(read_fixture("reference.s2p").warnings.empty());
}

// Only S data is taken for a one-port measurement written as a two-port:
// Y, Z, H and G of real two-ports, and their zeros, mean something else.
TEST(TouchstoneReader, OnlySParametersWarnOfZeroS12AndS22) {
  for (const char* text :
       {"# MHZ Z RI R 25\n1 2 0 2 0 2 0 2 0\n", "# MHZ Y RI R 25\n1 0.5 0 -0.5 0 -0.5 0 0.5 0\n",
        "# MHZ Y MA R 50\n1 1 0 1 0 0 0 0 0\n2 1 0 1 0 0 0 0 0\n", "# MHZ Z RI R 50\n1 10 0 5 0 0 0 0 0\n",
        "# MHZ H RI R 25\n1 2 0 -1 0 1 0 0 0\n", "# MHZ G MA R 25\n1 0 0 1 0 1 180 2 0\n"}) {
    EXPECT_TRUE(touchstone::parse(text, "p.s2p").warnings.empty()) << text;
  }
  // The zeros must be looked for in the values as written. At 75 ohms S22 is 0, but renormalised
  // to 50 it becomes 0.2, and a check made after that step would miss this file.
  EXPECT_EQ(touchstone::parse("# MHZ S RI R 75\n1 0.5 0 1 0 0 0 0 0\n", "s.s2p").warnings.size(), 1u);
}

TEST(TouchstoneReader, RecordsKnowTheirLines) {
  const Device device = read_fixture("wrapped.s2p");
  // A record wrapped over several lines reports the line on which its frequency stands, not the
  // one where its last value is read.
  EXPECT_EQ(device.network[0].line, 2);
  EXPECT_EQ(device.network[1].line, 7);
}

TEST(TouchstoneReader, PortCountFromTheName) {
  const std::string two_port = "# MHZ\n1 1 0 1 0 1 0 1 0\n";
  // Only a final extension of the form .s<digits>p, in either case, sets a port count. Other
  // names, "-" and a directory called dir.s3p set none, and the leading zero of .s02p is harmless.
  for (const char* name : {"a.s2p", "A.S2P", "-", "device.txt", "noext", "dir.s3p/file", "a.s02p"}) {
    EXPECT_NO_THROW(touchstone::parse(two_port, name)) << name;
  }
  // The last name holds a count too large for a 32-bit int. It has to end in a ReadError like the
  // others; an exception of another type from the number conversion would fail the test.
  for (const char* name : {"a.s1p", "a.S4P", "a.s10p", "a.s99999999999999p"}) {
    EXPECT_THROW(touchstone::parse(two_port, name), touchstone::ReadError) << name;
  }
}

TEST(TouchstoneReader, StandardInputIsNamedInMessages) {
  try {
    touchstone::parse("# MHZ\n1 x\n", "-");
    FAIL();
  } catch (const touchstone::ReadError& error) {
    // The bad value is reported as soon as it is met, before the record is found to be short. Only
    // the message replaces "-" by <stdin>; path() returns what the caller passed.
    EXPECT_STREQ(error.what(), "<stdin>:2: the value 'x' is not a number");
    EXPECT_EQ(error.path(), "-");
    EXPECT_EQ(error.line(), 2);
  }
}

TEST(TouchstoneReader, MissingFile) {
  try {
    touchstone::read_file(fixture_path("no_such_file.s2p"));
    FAIL();
  } catch (const touchstone::ReadError& error) {
    // The last part is the system's own wording for a missing file. With no line to name, the
    // message leaves the number out and line() is 0.
    EXPECT_EQ(error.what(), fixture_path("no_such_file.s2p") + ": cannot open: No such file or directory");
    EXPECT_EQ(error.line(), 0);
  }
}

TEST(TouchstoneReader, ManyRecordsOverOneLineEndStyleEach) {
  // Mixed line ends in one file, many records: counts and lines stay right.
  std::string text = "# MHZ S RI R 50\r\n";
  // Indexed by i % 3, so record 1 ends in CR LF, record 2 in a lone CR and record 3 in LF, and so
  // on in turn.
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (int i = 1; i <= 3000; ++i) text += std::to_string(i) + " 1 0 0 0 0 0 1 0" + ends[i % 3];
  const Device device = touchstone::parse(text, "many.s2p");
  ASSERT_EQ(device.network.size(), 3000u);
  EXPECT_EQ(device.network.back().line, 3001);
  EXPECT_EQ(device.network.back().frequency_mhz, 3000.0);
}

}  // namespace
