// VALUES: numbers read as classic input reads them, comma lists, inclusive
// ranges, and the usage errors of bad texts.

#include "cli/values.hpp"

#include <gtest/gtest.h>

#include "cli/usage_error.hpp"
#include "console/input.hpp"

namespace {

// One accepted text with its expected results. The two vectors must have the same length: the test
// checks only the length of exact and then uses the same index for singles.
struct ValuesCase {
  const char* name;
  const char* text;
  std::vector<double> exact;  // the doubles, in order
  std::vector<float> singles;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the typed text for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const ValuesCase& c, std::ostream* os) { *os << c.text; }

class ValuesAccepted : public testing::TestWithParam<ValuesCase> {};

// Checks both forms of each value: the double, and the single rounded from it. "--re" only serves
// as the option name for an error message.
TEST_P(ValuesAccepted, GiveTheseValues) {
  const ValuesCase& c = GetParam();
  const std::vector<run::TypedValue> values = cli::parse_values(c.text, "--re");
  // ASSERT rather than EXPECT: a differing count must end the test here, or the loop would index
  // past the end of exact.
  ASSERT_EQ(values.size(), c.exact.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Compared with no tolerance, so an expected range item has to be written as the expression
    // the parser evaluates, such as 0.3 - 2 * 0.1 and not 0.1.
    EXPECT_EQ(values[i].nearest_double, c.exact[i]) << i;
    // Comparing bits tells +0 from -0, which == on floats would not; the below_normal case depends
    // on it for -1e-45.
    EXPECT_EQ(values[i].single.bits(), arithmetic::Real::of(c.singles[i]).bits()) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ValuesAccepted,
    testing::Values(
        ValuesCase{"number", "4.7", {4.7}, {4.7f}},
        ValuesCase{
            "signs_and_points", "+5,-5,.5,5.,1e3,2E-1", {5, -5, .5, 5, 1000, .2}, {5, -5, .5, 5, 1000, .2f}},
        ValuesCase{"comma_list", "1,2.2,4.7", {1, 2.2, 4.7}, {1, 2.2f, 4.7f}},
        ValuesCase{"range", "0:10:2.5", {0, 2.5, 5, 7.5, 10}, {0, 2.5, 5, 7.5, 10}},
        // START + i*STEP in double: 3*0.1 is 0.30000000000000004.
        ValuesCase{"range_in_double",
                   "0:0.4:0.1",
                   {0, 0.1, 0.2, 3 * 0.1, 0.4},
                   {0, 0.1f, 0.2f, static_cast<float>(3 * 0.1), 0.4f}},
        // 0.3 - 3*0.1 is -5.55e-17, within 1e-9 of the range: STOP itself.
        ValuesCase{
            "range_down_to_zero", "0.3:0:-0.1", {0.3, 0.3 - 0.1, 0.3 - 2 * 0.1, 0}, {0.3f, 0.2f, 0.1f, 0}},
        ValuesCase{"range_reaching_stop_within_tolerance",
                   "0:1:0.333333333333",
                   {0, 0.333333333333, 0.666666666666, 1},
                   {0, 0.333333333333f, 0.666666666666f, 1}},
        ValuesCase{"range_missing_stop_by_more", "0:1:0.3", {0, 0.3, 0.6, 0.3 * 3}, {0, 0.3f, 0.6f, 0.9f}},
        ValuesCase{"one_value_range", "7:7:1", {7}, {7}},
        ValuesCase{"list_of_ranges", "1,2:4:1,10", {1, 2, 3, 4, 10}, {1, 2, 3, 4, 10}},
        // The nearest double of the text is the tie 1 + 2^-24 and rounds to
        // even: 1, where rounding the text once would give 1 + 2^-23.
        ValuesCase{"double_rounding", "1.0000000596046447753906250001", {1.000000059604644775390625}, {1.0f}},
        // Below the normal singles the value is +0, as typed at the console.
        ValuesCase{"below_normal", "1e-40,-1e-45,1e-400", {1e-40, -1e-45, 0}, {0, 0, 0}},
        ValuesCase{"largest_single", "3.4028235e38", {3.4028235e38}, {3.4028235e38f}}),
    [](const testing::TestParamInfo<ValuesCase>& info) { return std::string(info.param.name); });

// The expected bits come from the console's own reader, not from constants, so the two readers
// cannot drift apart unnoticed on these texts.
TEST(CliValues, NumbersReadAsTheClassicReaderReadsThem) {
  for (const char* text :
       {"4.7", "1.0000000596046447753906250001", "1e-40", "3.4028235e38", "-0.1", "123456789"}) {
    EXPECT_EQ(cli::parse_values(text, "--c1").front().single.bits(),
              console::REAL_TEXT(console::ValueText{std::string(text)}).bits())
        << text;
  }
}

// The exact model takes a typed number's own double and a range item to 15
// digits, while the classic model keeps START + i*STEP.
TEST(CliValues, DecimalsForTheExactModel) {
  // The expected values are those of the exact field. The third text has 17 digits and must
  // survive whole, because only range items pass through the rounding to 15 digits.
  const struct {
    const char* text;
    std::vector<double> decimal;
  } cases[] = {{"0:0.4:0.1", {0, 0.1, 0.2, 0.3, 0.4}},
               {"1.1:1.3:0.1", {1.1, 1.2, 1.3}},
               {"0.30000000000000004,0.12345678901234567", {0.30000000000000004, 0.12345678901234567}},
               {"100:100.3:0.1", {100, 100.1, 100.2, 100.3}}};
  for (const auto& c : cases) {
    const std::vector<run::TypedValue> values = cli::parse_values(c.text, "--freq");
    // A failed ASSERT leaves the whole test, so the cases after it do not run; the text in the
    // message tells which one stopped it.
    ASSERT_EQ(values.size(), c.decimal.size()) << c.text;
    for (std::size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(values[i].exact, c.decimal[i]) << c.text << " " << i;
  }
  // Item 3 of the same range keeps 0.30000000000000004 here, while its exact field above is 0.3.
  EXPECT_EQ(cli::parse_values("0:0.4:0.1", "--re")[3].nearest_double, 3 * 0.1);
}

// One refused text. The problem is matched as a substring, so the wording around it may change
// freely.
struct RejectedCase {
  const char* name;
  const char* text;
  const char* problem;  // part of the message
};

void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.text; }

class ValuesRejected : public testing::TestWithParam<RejectedCase> {};

// Passes only if a cli::UsageError is thrown; an exception of another type leaves the body and
// GoogleTest reports it as a failure.
TEST_P(ValuesRejected, AreUsageErrorsNamingTheOption) {
  const RejectedCase& c = GetParam();
  try {
    cli::parse_values(c.text, "--lmax");
    FAIL() << "accepted " << c.text;
  } catch (const cli::UsageError& error) {
    const std::string message = error.what();
    // A reverse search from position 0 can match only at the very start, so a result of 0 means
    // that the message begins with the option's name.
    EXPECT_EQ(message.rfind("--lmax: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    EXPECT_FALSE(error.hint().empty());
  }
}

// The limits are met at different stages. 3.4028236e38 is a valid double and fails on rounding to
// single, while 1e400 already fails as a double. The range 1e38:4e38:1e38 fails at its fourth
// item. 0:1:1e-8 would take 1e8 steps against a limit of 10,000,000 and is refused before the
// first item is made.
INSTANTIATE_TEST_SUITE_P(
    Cli, ValuesRejected,
    testing::Values(
        RejectedCase{"empty", "", "no value"}, RejectedCase{"word", "abc", "'abc' is not a number"},
        RejectedCase{"empty_item", "1,,2", "empty item"}, RejectedCase{"trailing_comma", "1,", "empty item"},
        RejectedCase{"hexadecimal", "0x10", "not a number"}, RejectedCase{"infinity", "inf", "not a number"},
        RejectedCase{"nan", "nan", "not a number"}, RejectedCase{"bare_exponent", "1e", "not a number"},
        RejectedCase{"two_signs", "--1", "not a number"}, RejectedCase{"blank_inside", "1 2", "not a number"},
        RejectedCase{"two_parts", "1:2", "START:STOP:STEP"},
        RejectedCase{"four_parts", "1:2:3:4", "START:STOP:STEP"}, RejectedCase{"zero_step", "1:5:0", "step"},
        RejectedCase{"away_from_stop", "5:1:1", "no values"},
        RejectedCase{"beyond_single", "3.4028236e38", "beyond the single-precision range"},
        RejectedCase{"beyond_double", "1e400", "beyond the single-precision range"},
        RejectedCase{"range_beyond_single", "1e38:4e38:1e38", "beyond"},
        RejectedCase{"too_many", "0:1:1e-8", "more than"}),
    [](const testing::TestParamInfo<RejectedCase>& info) { return std::string(info.param.name); });

}  // namespace
