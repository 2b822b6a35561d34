// The reader's numbers against std::from_chars (and, where they read,
// strtod): the same status, the same bits and the same end for the numbers
// instruments write, the edges of the short exact reading and random text.

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "touchstone/lines.hpp"
#include "touchstone/tests/number_reference.hpp"

namespace touchstone {
namespace {

// The token alone and followed by a blank, a tab and other text.
void expect_as_reference(const std::string& token) {
  for (const std::string& text : {token, token + " 1", token + "\t", token + "x"}) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const testing::ReferenceNumber expected = testing::reference_number(begin, end);
    const char* p = begin;
    double value = 0;
    const NumberStatus status = read_number(p, end, value);
    ASSERT_EQ(static_cast<int>(status), static_cast<int>(expected.status)) << "'" << text << "'";
    if (status == NumberStatus::not_a_number) continue;
    ASSERT_EQ(p, expected.next) << "'" << text << "'";
    if (status != NumberStatus::ok) continue;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected.value))
        << "'" << text << "'";
    // A second, independent correctly rounded reading.
    const std::string plain = text.substr(0, static_cast<std::size_t>(p - begin));
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value),
              std::bit_cast<std::uint64_t>(std::strtod(plain.c_str(), nullptr)))
        << "'" << text << "'";
  }
}

TEST(Numbers, EdgesOfTheShortExactReadingReadAsFromChars) {
  const char* const tokens[] = {
      // as instruments write them
      "0.0125", "3.200739724", "-170.9961281", "1.382396299e+00", "-9.964413427e-01", "6.361181547e-02",
      "-12.345678", "100", "1E9", "2.5e-3", "+1.5", "0.000000", "-0.000000", "-0", "0", "+0",
      // where exactness ends: 2^53 digits, 10^22, 19 and 20 digits
      "9007199254740992", "9007199254740993", "9007199254740991", "900719925474099.3", "9007199254740993e-16",
      "1e22", "1e23", "1e-22", "1e-23", "4e22", "9007199254740992e22", "9007199254740992e-22",
      "1234567890123456789", "12345678901234567890", "1.234567890123456789", "0.0000000000000000001",
      "00000000000000000001", "0000000000000000000000000.5", "123456789.123456789", "0.1", "0.3",
      "2.2250738585072014e-308", "4.9e-324", "1.7976931348623157e308", "1e308", "1e309", "-1e309", "1e-400",
      "0e999", "0e-999", "5e0000", "5e0001", "5e+022", "5e-022", "5E+22",
      // where one step of 8 digits becomes two, and two too few
      "0.00185325026344168", "0.1234567890123456", "1234567890123456.5", "12345678901234567.5",
      "12345678.12345678", "1.5e100", "1.5e-307", "2e0010",
      // not numbers, or not all of the token
      "", "-", "+", "+-1", "-+1", "++1", "--1", ".", "-.", ".5", "-.5", "5.", "5.e3", "1e", "1e+", "1e-",
      "1.2.3", "1e5.5", "0x10", "0x1p3", "inf", "-inf", "nan", "infinity", "1,5", "1_000", "1e5x", "١",
      "\xB5", "1\xB5", "12345678x", "1234567.", "1.2345678e", "1.23456789012345678e+1"};
  for (const char* token : tokens) expect_as_reference(token);
}

TEST(Numbers, PrintedAndRandomTextReadsAsFromChars) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<int> pick(0, 1 << 30);
  const auto chance = [&](int in) { return pick(random) % in == 0; };
  const auto digits = [&](int most) {
    std::string text;
    const int count = pick(random) % (most + 1);
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(random) % 10);
    return text;
  };
  const char* const formats[] = {"%.10g", "%.9f", "%.7f", "%.6f",  "%.9e",
                                 "%.17g", "%.3e", "%g",   "%.15g", "%.16g"};
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-30, 30);
  char printed[64];
  for (int i = 0; i < 100000; ++i) {
    std::string token;
    if (chance(2)) {
      // A double printed as a file would hold it.
      const double value = unit(random) * std::pow(10.0, scale(random));
      std::snprintf(printed, sizeof printed, formats[pick(random) % 10], value);
      token = printed;
    } else {
      // Text made of the pieces of a number, now and then out of place.
      if (chance(3)) token += "-+"[pick(random) % 2];
      if (chance(40)) token += "-+"[pick(random) % 2];
      token += digits(chance(8) ? 24 : 8);
      if (chance(2)) {
        token += '.';
        token += digits(chance(8) ? 24 : 10);
      }
      if (chance(3)) {
        token += "eE"[pick(random) % 2];
        if (chance(2)) token += "-+"[pick(random) % 2];
        token += digits(chance(6) ? 6 : 2);
      }
      if (chance(20))
        token.insert(static_cast<std::size_t>(pick(random)) % (token.size() + 1), 1,
                     ".e-x"[pick(random) % 4]);
    }
    expect_as_reference(token);
  }
}

}  // namespace
}  // namespace touchstone
