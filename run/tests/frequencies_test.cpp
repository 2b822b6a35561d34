// The device at the frequencies of a run: each double of the file rounded
// once to single, whatever the file's format, unit, parameter or
// reference; --freq takes a record or interpolates.

#include "run/frequencies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include <sstream>

#include "console/input.hpp"
#include "run/errors.hpp"

namespace {

using arithmetic::Real;
using C = std::complex<double>;

// CLI_FIXTURES is a macro that must expand to the fixture directory as a string. The message test
// builds its expected text with this same path.
std::string fixture(const char* name) { return std::string(CLI_FIXTURES) + "/" + name; }

// A comma list of decimals as typed.
std::vector<run::TypedValue> typed_values(const std::string& list) {
  // Items keep their order and repeats. std::stod throws on an item that is no number, so a list
  // holds plain decimals only.
  std::vector<run::TypedValue> values;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    const double value = std::stod(item);
    // The result of nearest_real_of is dereferenced without a check, so each item must have a
    // single-precision value.
    values.push_back({value, *arithmetic::nearest_real_of(value), value});
  }
  return values;
}

// Without freqs the optional stays empty and the points are the file's own records. An empty
// string would instead pass a list with no values, which is a different request.
std::vector<design::FrequencyPoint> points_of(const char* name, const char* freqs = nullptr) {
  const touchstone::Device device = touchstone::read_file(fixture(name));
  std::optional<std::vector<run::TypedValue>> values;
  if (freqs) values = typed_values(freqs);
  return run::frequency_points(device, values);
}

// The one rounding from double to single that the expected values get. x must lie within the range
// of float.
Real single(double x) { return Real::rounded(static_cast<float>(x)); }

// S11, S12, S21, S22 in the meaning of the classic input (12 the reverse
// transmission).
struct Expected {
  // In MHz, whatever unit the file under test is written in.
  double freq;
  C s[4];
};

// For example polar(0.6, -120) is about -0.3 - 0.5196i, the S11 that the real-imaginary case
// writes out.
C polar(double magnitude, double degrees) { return std::polar(magnitude, degrees * M_PI / 180.0); }

// Compares bit patterns, so a difference in the last place of a single fails. Expected values must
// therefore stay in double until single() rounds them.
void expect_singles(const design::FrequencyPoint& point, const Expected& expected) {
  EXPECT_EQ(point.freq.bits(), single(expected.freq).bits());
  const network::TypedParameter* typed[4] = {&point.device.s11, &point.device.s12, &point.device.s21,
                                             &point.device.s22};
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(typed[p]->magnitude.bits(), single(std::abs(expected.s[p])).bits()) << "parameter " << p;
    // std::arg gives an angle within half a turn, so this helper suits only points whose angles
    // were computed or written in that range.
    EXPECT_EQ(typed[p]->degrees.bits(), single(std::arg(expected.s[p]) * 180.0 / M_PI).bits())
        << "parameter " << p;
  }
}

// S at 50 ohms of an impedance matrix in ohms, written out for the 2x2 case.
Expected s_of_z(double freq, C z11, C z12, C z21, C z22) {
  // Both ports have the same 50-ohm reference. A matrix with 75 ohms on the diagonal and zeros
  // elsewhere gives S11 = 25 * 125 / (125 * 125) = 0.2.
  const double r = 50.0;
  const C den = (z11 + r) * (z22 + r) - z12 * z21;
  return {freq,
          {((z11 - r) * (z22 + r) - z12 * z21) / den, 2.0 * r * z12 / den, 2.0 * r * z21 / den,
           ((z11 + r) * (z22 - r) - z12 * z21) / den}};
}

TEST(DevicePoints, MagnitudeAngleInMegahertzIsTheFilesTextTyped) {
  const std::vector<design::FrequencyPoint> points = points_of("ma_mhz.s2p");
  ASSERT_EQ(points.size(), 2u);
  // Each row follows the order of typed[] below: the frequency, then magnitude and angle of S11,
  // S12, S21 and S22.
  const char* texts[2][9] = {
      {"500", "0.6", "-120", "0.05", "40", "4.0", "100", "0.5", "-30"},
      {"600", "0.55", "-131.5", "0.0575", "37.125", "3.61", "92.25", "0.47", "-34.75"}};
  for (int r = 0; r < 2; ++r) {
    const design::FrequencyPoint& p = points[static_cast<std::size_t>(r)];
    const Real typed[9] = {p.freq,
                           p.device.s11.magnitude,
                           p.device.s11.degrees,
                           p.device.s12.magnitude,
                           p.device.s12.degrees,
                           p.device.s21.magnitude,
                           p.device.s21.degrees,
                           p.device.s22.magnitude,
                           p.device.s22.degrees};
    // Each number read from the file must have the same bits as its text read by the console's own
    // parser, so a device file and typed input give one and the same single.
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(typed[i].bits(), console::REAL_TEXT(console::ValueText{texts[r][i]}).bits()) << texts[r][i];
    EXPECT_FALSE(p.interpolated);
  }
}

TEST(DevicePoints, FormatsUnitsParametersAndReferencesRoundOnceToSingle) {
  // Decibels of a magnitude, hence the 20: -6.0206 dB is 0.5 and 12.0412 dB is 4.0.
  const auto db = [](double value) { return std::pow(10.0, value / 20.0); };
  const C z75[4] = {polar(0.6, -120), polar(0.05, 40), polar(4.0, 100), polar(0.5, -30)};
  // The 75-ohm S to impedances, then to S at 50 ohms.
  const C one = 1.0;
  // With all four S at zero det is 1 and the impedances are 75 ohms on the diagonal and 0
  // elsewhere, the matched 75-ohm case.
  const C det = (one - z75[0]) * (one - z75[3]) - z75[1] * z75[2];
  const C z11 = 75.0 * ((one + z75[0]) * (one - z75[3]) + z75[1] * z75[2]) / det;
  const C z12 = 75.0 * 2.0 * z75[1] / det;
  const C z21 = 75.0 * 2.0 * z75[2] / det;
  const C z22 = 75.0 * ((one - z75[0]) * (one + z75[3]) + z75[1] * z75[2]) / det;
  // Normalised admittances y (version 1): S = (I - y)(I + y)^-1.
  const C y11(0.4, 0.8), y21(-0.02, -0.01), y12(3.5, -2.25), y22(0.3, 0.6);
  // The admittances are already relative to the reference, so no 50 appears here, while the
  // impedance case multiplies its values by 50 first. All y at zero, an open circuit, gives S11 =
  // S22 = 1.
  const C ydet = (one + y11) * (one + y22) - y12 * y21;
  const Expected from_y = {500,
                           {((one - y11) * (one + y22) + y12 * y21) / ydet, -2.0 * y12 / ydet,
                            -2.0 * y21 / ydet, ((one + y11) * (one - y22) + y12 * y21) / ydet}};
  const struct {
    const char* file;
    Expected expected;
  } cases[] = {
      {"db_ghz.s2p",
       {0.5 * 1000.0,
        {polar(db(-4.436975), -120), polar(db(-26.0206), 40), polar(db(12.0412), 100),
         polar(db(-6.0206), -30)}}},
      {"ri_khz.s2p",
       {500000.0 / 1000.0,
        {C(-0.3, -0.519615), C(0.038302, 0.032139), C(-0.694593, 3.939231), C(0.433013, -0.25)}}},
      {"ma_75.s2p", s_of_z(500, z11, z12, z21, z22)},
      {"z_ri.s2p",
       s_of_z(500, 50.0 * C(1.2, 0.3), 50.0 * C(-8.5, -3.1), 50.0 * C(0.01, 0.002), 50.0 * C(0.9, -0.4))},
      {"y_ri.s2p", from_y},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<design::FrequencyPoint> points = points_of(c.file);
    // Has to end the test on a wrong count, since points[0] is read next.
    ASSERT_EQ(points.size(), 1u);
    expect_singles(points[0], c.expected);
  }
}

TEST(DevicePoints, AnglesBeyondAHalfTurnAreUsedAsWritten) {
  // The four angles are -120, 100, 40 and -30 degrees moved by a full turn: -120 - 360 = -480.
  // Reducing them, or passing them through a complex number, would give the short forms and fail
  // here.
  const design::FrequencyPoint point = points_of("far_angles.s2p").at(0);
  EXPECT_EQ(point.device.s11.degrees.value(), -480.0f);
  EXPECT_EQ(point.device.s21.degrees.value(), 460.0f);
  EXPECT_EQ(point.device.s12.degrees.value(), 400.0f);
  EXPECT_EQ(point.device.s22.degrees.value(), -390.0f);
}

TEST(DevicePoints, FreqWithinOneInABillionTakesTheRecordOthersInterpolate) {
  const std::vector<design::FrequencyPoint> records = points_of("ma_mhz.s2p");
  // The list is out of order and asks for the 500 MHz record twice, so the five points must come
  // back as asked, neither sorted nor merged.
  const std::vector<design::FrequencyPoint> chosen =
      points_of("ma_mhz.s2p", "600,500.0000004,550,500.000001,500");
  ASSERT_EQ(chosen.size(), 5u);
  // Comparing the interpolated flag matters: the frequency alone cannot tell a record from an
  // interpolated point close to it.
  const auto same = [](const design::FrequencyPoint& a, const design::FrequencyPoint& b) {
    return a.freq == b.freq && a.device.s11.magnitude == b.device.s11.magnitude &&
           a.device.s22.degrees == b.device.s22.degrees && a.interpolated == b.interpolated;
  };
  EXPECT_TRUE(same(chosen[0], records[1]));
  EXPECT_TRUE(same(chosen[1], records[0]));  // 8e-10 away: the record, and its frequency
  EXPECT_TRUE(same(chosen[4], records[0]));
  // Halfway, linear in the real and imaginary parts.
  EXPECT_TRUE(chosen[2].interpolated);
  EXPECT_EQ(chosen[2].freq.value(), 550.0f);
  // The mean of the complex values has a magnitude of about 0.572, while averaging the magnitudes
  // would give 0.575, so the two ways of interpolating are told apart.
  const C s11 = 0.5 * (polar(0.6, -120) + polar(0.55, -131.5));
  EXPECT_EQ(chosen[2].device.s11.magnitude.bits(), single(std::abs(s11)).bits());
  EXPECT_EQ(chosen[2].device.s11.degrees.bits(), single(std::arg(s11) * 180 / M_PI).bits());
  // 2e-9 away: interpolated, with FREQ the single of the value asked for.
  EXPECT_TRUE(chosen[3].interpolated);
  // Singles near 500 are about 3e-5 apart, so this rounds to exactly 500, the record's own
  // frequency. Only the flag above shows that the point was interpolated.
  EXPECT_EQ(chosen[3].freq.bits(), single(500.000001).bits());
}

TEST(DevicePoints, FreqOutsideTheFileIsAUsageError) {
  // Just below the band, just above it, one bad value among good ones, and zero. A single value
  // outside rejects the whole list.
  for (const char* freqs : {"499.99", "600.01", "500,600,700", "0"}) {
    EXPECT_THROW(points_of("ma_mhz.s2p", freqs), run::UsageError) << freqs;
  }
  try {
    points_of("ma_mhz.s2p", "1000");
  } catch (const run::UsageError& error) {
    // The message must give the file's range in MHz; the rest of its wording is left free.
    EXPECT_NE(std::string(error.what()).find("500 to 600 MHz"), std::string::npos) << error.what();
  }
}

TEST(DevicePoints, AValueBeyondTheSingleRangeNamesFileAndLine) {
  try {
    points_of("beyond_single.s2p");
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const run::DeviceError& error) {
    // 4e+39 fits a double but exceeds the largest single, so the value can be read and fails only
    // on the way to single.
    EXPECT_EQ(std::string(error.what()), fixture("beyond_single.s2p") +
                                             ":3: S21 magnitude 4e+39 is beyond the single-precision range "
                                             "(3.4028235E38)");
  }
}

}  // namespace
