/*
 * Checks the text that goes into the markup: escaped strings from a table of named cases, and
 * numbers formatted as coordinates, significant digits and tick labels. Comparisons are exact, so
 * a changed byte, trailing zero or minus sign fails a test.
 */
#include "chart/markup.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Escape {
  std::string name, text, escaped;
};
void PrintTo(const Escape& c, std::ostream* out) { *out << c.name; }

class EscapeMarkup : public testing::TestWithParam<Escape> {};

TEST_P(EscapeMarkup, GivesValidEscapedUtf8) {
  EXPECT_EQ(chart::escape_markup(GetParam().text), GetParam().escaped);
}

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// Bad input is replaced byte by byte, not once per sequence: the truncated pair E2 88 gives two
// replacements and the encoded surrogate three. U+FFFE is well-formed UTF-8 but not allowed in XML
// 1.0, nor are control characters other than tab, line feed and carriage return. The literal after
// B0 is split because C would be read as another hex digit, and the NUL is appended as a char
// because a C string would end there.
INSTANTIATE_TEST_SUITE_P(Texts, EscapeMarkup,
                         testing::Values(Escape{"plain", "RE = 10 ohm", "RE = 10 ohm"},
                                         Escape{"markup", "<b>&\"x\"'</b>",
                                                "&lt;b&gt;&amp;&quot;x&quot;&#39;&lt;/b&gt;"},
                                         Escape{"end_of_script", "</script>", "&lt;/script&gt;"},
                                         Escape{"multibyte_kept", "\xCE\x93 \xE2\x88\xA0 \xF0\x9F\x93\xA1",
                                                "\xCE\x93 \xE2\x88\xA0 \xF0\x9F\x93\xA1"},
                                         Escape{"latin1_byte",
                                                "25\xB0"
                                                "C",
                                                "25" + kFffd + "C"},
                                         Escape{"control_characters", std::string("a\x01") + '\0' + "b\x1F",
                                                "a" + kFffd + kFffd + "b" + kFffd},
                                         Escape{"tab_and_line_ends_kept", "a\tb\r\nc", "a\tb\r\nc"},
                                         Escape{"overlong_slash", "\xC0\xAF", kFffd + kFffd},
                                         Escape{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                                         Escape{"truncated_sequence", "ab\xE2\x88", "ab" + kFffd + kFffd},
                                         Escape{"noncharacter_fffe", "\xEF\xBF\xBE", kFffd + kFffd + kFffd}),
                         [](const testing::TestParamInfo<Escape>& info) { return info.param.name; });

TEST(Numbers, CoordinatesSignificantDigitsAndTicks) {
  EXPECT_EQ(chart::coordinate(12.3456), "12.35");
  EXPECT_EQ(chart::coordinate(12.5), "12.5");
  EXPECT_EQ(chart::coordinate(300), "300");
  // Rounds to zero at two decimals and must not keep its sign as "-0".
  EXPECT_EQ(chart::coordinate(-0.001), "0");
  EXPECT_EQ(chart::significant(1234.5678, 4), "1235");
  EXPECT_EQ(chart::significant(0.012345, 3), "0.0123");
  EXPECT_EQ(chart::significant(433.92, 6), "433.92");
  EXPECT_EQ(chart::significant(-61.04, 4), "-61.04");
  // Rounding carries into a new digit, and the zeros after the point are dropped.
  EXPECT_EQ(chart::significant(9.99996, 4), "10");
  // Exponent form keeps its trailing zero, unlike the plain form.
  EXPECT_EQ(chart::significant(1.5e-7, 3), "1.50e-07");
  // Tick labels use the minus sign U+2212, while significant() keeps the ASCII hyphen.
  EXPECT_EQ(chart::tick_label(-0.5, 1),
            "\xE2\x88\x92"
            "0.5");
  // Tick labels keep their fixed number of decimals.
  EXPECT_EQ(chart::tick_label(1, 1), "1.0");
  EXPECT_EQ(chart::tick_label(-1e-17, 1), "0.0");
}

}  // namespace
