// Every file the reader refuses, with the message it gives.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "touchstone/touchstone.hpp"

namespace {

// One refused input: the text is parsed under the given path, and the error's whole message must
// equal the expected one. Nothing is read from disk, so a new case needs only another entry in one
// of the lists below.
struct Refusal {
  // Becomes part of the test's name, so it must hold only letters, digits and underscores and be
  // unique within its list.
  const char* name;
  // Handed to the reader as the file's name. It opens each message, and its extension counts as
  // input too: .s1p or .s4p is refused whatever the data, while .ts says nothing about ports.
  const char* path;
  // A std::string rather than a const char*, because the UTF-16 case contains a zero byte. That
  // case passes the length 4 explicitly; without it the text would end at the zero and lose its
  // last byte. It also lets cases be joined from the shared pieces below.
  std::string text;
  // The complete message, path and line included. The number is the line where the reader notices
  // the fault, which can lie after its cause: a record count that is too small shows only at
  // [End], so the message names the line of the count separately.
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Refusal. Without it the parameter would be printed as raw bytes; the name alone is enough to
// find the case.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

const std::string v2_head =
    "[Version] 2.0\n# MHZ S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 21_12\n[Number of "
    "Frequencies] 2\n";
const std::string two_records = "1 1 0 1 0 1 0 1 0\n2 1 0 1 0 1 0 1 0\n";

// Shared by both lists below, so version 1 and version 2 refusals run through the same test body
// under different prefixes.
class TouchstoneRefused : public testing::TestWithParam<Refusal> {};

// Passes only if parse() throws a ReadError with exactly the expected text. An exception of
// another type is not caught here and makes GoogleTest report a failure.
TEST_P(TouchstoneRefused, WithPathLineAndReason) {
  const Refusal& c = GetParam();
  try {
    // The returned Device is dropped, since reaching the next line already means the input was
    // accepted. The text comes first and the path second; both are strings, so swapping them would
    // still compile.
    touchstone::parse(c.text, c.path);
    // Fails the test when nothing was thrown; without it an accepted file would pass silently.
    FAIL() << "accepted";
  } catch (const touchstone::ReadError& error) {
    // Converted to std::string so that the characters are compared and not two pointers. The match
    // is exact, so a change of wording in the reader must be repeated in the lists below.
    EXPECT_EQ(std::string(error.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Version1, TouchstoneRefused,
    testing::Values(
        Refusal{"empty", "e.s2p", "", "e.s2p:1: no option line and no network data"},
        Refusal{"only_comments", "e.s2p", "! nothing\n\n", "e.s2p:2: no option line and no network data"},
        Refusal{"no_records", "e.s2p", "# MHZ S MA R 50\n! none\n", "e.s2p:2: no network data"},
        Refusal{"data_before_option_line", "d.s2p", "1 1 0 1 0 1 0 1 0\n",
                "d.s2p:1: data before the option line (# <unit> <parameter> <format> R <ohms>)"},
        Refusal{"one_port_by_name", "d.s1p", "# MHZ\n1 1 0\n",
                "d.s1p:1: the name says a 1-port file (.s1p); only two-port files can be read"},
        Refusal{"four_port_by_name", "dir/d.s4p", "! c\n# MHZ\n",
                "dir/d.s4p:2: the name says a 4-port file (.s4p); only two-port files can be read"},
        Refusal{"non_numeric", "n.s2p", "# MHZ\n1 1 0 1 0\n  1 0 1 x0\n",
                "n.s2p:3: the value 'x0' is not a number"},
        Refusal{"number_glued_to_text", "n.s2p", "# MHZ\n1 1 0 1 0 1 0 1 0,\n",
                "n.s2p:2: the value '0,' is not a number"},
        Refusal{"non_numeric_frequency", "n.s2p", "# MHZ\nf 1 0 1 0 1 0 1 0\n",
                "n.s2p:2: the frequency 'f' is not a number"},
        Refusal{"infinity", "n.s2p", "# MHZ\n1 inf 0 1 0 1 0 1 0\n",
                "n.s2p:2: the value 'inf' is not a number"},
        Refusal{"nan", "n.s2p", "# MHZ\n1 nan 0 1 0 1 0 1 0\n", "n.s2p:2: the value 'nan' is not a number"},
        Refusal{"double_sign", "n.s2p", "# MHZ\n1 +-1 0 1 0 1 0 1 0\n",
                "n.s2p:2: the value '+-1' is not a number"},
        Refusal{"beyond_double", "n.s2p", "# MHZ\n1 1e999 0 1 0 1 0 1 0\n",
                "n.s2p:2: the value '1e999' is beyond the range of double"},
        Refusal{"db_beyond_double", "n.s2p", "# MHZ S DB\n1 7000 0 1 0 1 0 1 0\n",
                "n.s2p:2: a magnitude beyond the range of double"},
        Refusal{"non_ascii_in_data", "n.s2p", "# MHZ\n1 1\xB5 0 1 0 1 0 1 0\n",
                "n.s2p:2: the value '1\\xB5' is not a number"},
        Refusal{"missing_values_at_end", "m.s2p", "# MHZ\n1 1 0 1 0 1 0 1 0\n2 1 0 1 0\n",
                "m.s2p:3: the record that begins on line 3 has 5 of its 9 values"},
        Refusal{
            "two_records_on_a_line", "m.s2p", "# MHZ\n1 1 0 1 0 1 0 1 0 2 1 0 1 0 1 0 1 0\n",
            "m.s2p:2: more values after the 9 of the record that began on line 2; each record starts on a "
            "new line"},
        Refusal{
            "wrapped_record_overflows", "m.s2p", "# MHZ\n1 1 0 1 0\n1 0 1 0 5\n",
            "m.s2p:3: more values after the 9 of the record that began on line 2; each record starts on a "
            "new line"},
        // Five values after a repeated frequency are a noise row, so the
        // rest of the would-be record is a short noise row.
        Refusal{
            "wrapped_record_after_a_repeated_frequency", "m.s2p",
            "# MHZ\n1 1 0 1 0 1 0 1 0\n1 1 0 1 0\n1 0 1 0\n",
            "m.s2p:4: a noise data line needs 5 values (frequency, NFmin, |Gamma opt|, angle, Rn), not 4"},
        Refusal{"segmented_sweep_repeats_a_frequency", "s.s2p",
                "# MHZ\n1 1 0 1 0 1 0 1 0\n2 1 0 1 0 1 0 1 0\n2 1 0 1 0 1 0 1 0\n",
                "s.s2p:4: frequency 2 does not exceed the one before it (line 3), so noise data would start "
                "here, "
                "but this line has 9 values, not 5; network frequencies must strictly increase (a sweep in "
                "segments must not repeat a frequency)"},
        Refusal{
            "noise_row_short", "s.s2p", "# MHZ\n" + two_records + "1 1 0.5 10 0.2\n2 1 0.5 10\n",
            "s.s2p:5: a noise data line needs 5 values (frequency, NFmin, |Gamma opt|, angle, Rn), not 4"},
        Refusal{"noise_not_increasing", "s.s2p", "# MHZ\n" + two_records + "1 1 0.5 10 0.2\n1 1 0.5 10 0.2\n",
                "s.s2p:5: noise frequency 1 does not exceed the one before it (line 4)"},
        Refusal{"frequency_overflows_in_hertz", "s.s2p", "# GHZ\n1e300 1 0 1 0 1 0 1 0\n",
                "s.s2p:2: a frequency beyond the range of double in hertz"},
        // Distinct in hertz, one double in megahertz.
        Refusal{
            "frequencies_meet_in_megahertz", "s.s2p",
            "# HZ\n1018.2454483840153 1 0 1 0 1 0 1 0\n1018.2454483840154 1 0 1 0 1 0 1 0\n",
            "s.s2p:3: frequency 0.0010182454483840153 MHz is too close to the one before it (line 2) to tell "
            "them apart"},
        Refusal{"negative_frequency", "s.s2p", "# MHZ\n-1 1 0 1 0 1 0 1 0\n",
                "s.s2p:2: negative frequency -1"},
        Refusal{"unknown_unit", "o.s2p", "# THZ S MA R 50\n",
                "o.s2p:1: unknown option line field 'THZ' (expected HZ, KHZ, MHZ, GHZ, S, Y, Z, H, G, MA, "
                "DB, RI or "
                "R value)"},
        Refusal{"unknown_format", "o.s2p", "# MHZ S XY R 50\n",
                "o.s2p:1: unknown option line field 'XY' (expected HZ, KHZ, MHZ, GHZ, S, Y, Z, H, G, MA, DB, "
                "RI or "
                "R value)"},
        Refusal{"two_units", "o.s2p", "# MHZ GHZ\n",
                "o.s2p:1: the option line gives two frequency units ('GHZ')"},
        Refusal{"two_formats", "o.s2p", "# MA RI\n", "o.s2p:1: the option line gives two formats ('RI')"},
        Refusal{"two_references", "o.s2p", "# R 50 R 75\n",
                "o.s2p:1: the option line gives two reference resistances ('75')"},
        Refusal{"r_without_value", "o.s2p", "# MHZ R\n",
                "o.s2p:1: R in the option line needs a reference resistance"},
        Refusal{"complex_r", "o.s2p", "# MHZ R 50+j10\n",
                "o.s2p:1: the reference resistance '50+j10' is not a real number (complex references are not "
                "supported)"},
        Refusal{"zero_r", "o.s2p", "# MHZ R 0\n",
                "o.s2p:1: the reference resistance must be positive, not '0'"},
        Refusal{
            "version_2_keyword", "k.s2p", "# MHZ\n[Number of Ports] 2\n",
            "k.s2p:2: version 2 keyword [Number of Ports] in a version 1 file (a version 2 file begins with "
            "[Version])"},
        Refusal{"utf16", "u.s2p", std::string("\xFF\xFE#\0", 4),
                "u.s2p:1: the file is UTF-16 text; a Touchstone file is ASCII"},
        Refusal{"singular_z", "z.s2p", "# MHZ Z RI R 50\n1 -1 0 0 0 0 0 1 0\n",
                "z.s2p:2: these Z-parameters have no finite S-parameters at 50 ohms"},
        // A one-port file copied to a two-port name, as the short of
        // scikit-rf's data: three lines would make one record.
        Refusal{"one_port_under_a_two_port_name", "short.s2p",
                "!Created with mwavepy.\n# GHz S RI R 50.0 \n!freq\tReS11\tImS11\t\n75.0\t-1.0\t0.0\t\n"
                "! Port Impedance\t50.00000000000000\t0.00000000000000\t\n75.175\t-1.0\t0.0\t\n"
                "75.35\t-1.0\t0.0\t\n75.525\t-1.0\t0.0\t\n75.7\t-1.0\t0.0\t\n76.0\t-1.0\t0.0\t\n",
                "short.s2p:4: every data line holds 3 numbers, as in a one-port file (frequency and S11); a "
                "two-port record has 9: one-port data under a two-port name?"},
        Refusal{"one_port_lines_ending_inside_a_record", "short.s2p",
                "# GHZ S RI\n1 -1 0\n2 -1 0\n3 -1 0\n4 -1 0\n",
                "short.s2p:2: every data line holds 3 numbers, as in a one-port file (frequency and S11); a "
                "two-port record has 9: one-port data under a two-port name?"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Version2, TouchstoneRefused,
    testing::Values(
        Refusal{"unsupported_version", "v.ts", "[Version] 3.0\n",
                "v.ts:1: unsupported version '3.0' (2.0 and 2.1 are read)"},
        Refusal{
            "keyword_before_version", "v.ts", "[Number of Ports] 2\n[Version] 2.0\n",
            "v.ts:1: version 2 keyword [Number of Ports] in a version 1 file (a version 2 file begins with "
            "[Version])"},
        Refusal{"not_two_ports", "v.ts", "[Version] 2.0\n# MHZ\n[Number of Ports] 4\n",
                "v.ts:3: a 4-port file; only two-port files can be read"},
        Refusal{"ports_not_a_number", "v.ts", "[Version] 2.0\n# MHZ\n[Number of Ports] two\n",
                "v.ts:3: [Number of Ports] needs a whole number, not 'two'"},
        Refusal{"missing_data_order", "v.ts",
                "[Version] 2.0\n# MHZ\n[Number of Ports] 2\n[Number of Frequencies] 2\n[Network Data]\n",
                "v.ts:5: [Two-Port Data Order] is missing before [Network Data] (a two-port needs it)"},
        Refusal{"bad_data_order", "v.ts", "[Version] 2.0\n[Two-Port Data Order] 11_22\n",
                "v.ts:2: [Two-Port Data Order] must be 12_21 or 21_12, not '11_22'"},
        Refusal{"missing_count", "v.ts",
                "[Version] 2.0\n# MHZ\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n[Network Data]\n",
                "v.ts:5: [Number of Frequencies] is missing before [Network Data]"},
        Refusal{"missing_ports", "v.ts", "[Version] 2.0\n# MHZ\n[Network Data]\n",
                "v.ts:3: [Number of Ports] is missing before [Network Data]"},
        Refusal{"missing_option_line", "v.ts", "[Version] 2.0\n[Network Data]\n",
                "v.ts:2: [Network Data] before the option line"},
        Refusal{"zero_frequencies", "v.ts", "[Version] 2.0\n[Number of Frequencies] 0\n",
                "v.ts:2: [Number of Frequencies] is 0: no network data"},
        Refusal{"fewer_records_than_count", "v.ts", v2_head + "[Network Data]\n1 1 0 1 0 1 0 1 0\n[End]\n",
                "v.ts:8: [Number of Frequencies] is 2 (line 5) but the network data holds 1 record"},
        Refusal{"more_records_than_count", "v.ts",
                v2_head + "[Network Data]\n" + two_records + "3 1 0 1 0 1 0 1 0\n",
                "v.ts:9: more records than [Number of Frequencies] 2 (line 5)"},
        Refusal{"incomplete_record", "v.ts", v2_head + "[Network Data]\n1 1 0 1 0 1 0 1 0\n2 1 0 1\n[End]\n",
                "v.ts:9: the record that begins on line 8 has 4 of its 9 values"},
        Refusal{"frequencies_not_increasing", "v.ts",
                v2_head + "[Network Data]\n2 1 0 1 0 1 0 1 0\n1 1 0 1 0 1 0 1 0\n[End]\n",
                "v.ts:8: frequency 1 does not exceed the one before it (line 7)"},
        Refusal{"repeated_keyword", "v.ts", v2_head + "[Number of Frequencies] 2\n",
                "v.ts:6: [Number of Frequencies] is repeated (first on line 5)"},
        Refusal{"unknown_keyword", "v.ts", v2_head + "[Number of Planets] 8\n",
                "v.ts:6: unknown keyword [Number of Planets]"},
        Refusal{"keyword_without_bracket", "v.ts", v2_head + "[Network Data\n",
                "v.ts:6: a keyword needs its closing ']'"},
        Refusal{"mixed_mode", "v.ts", v2_head + "[Mixed-Mode Order] D2,1 C2,1\n",
                "v.ts:6: [Mixed-Mode Order] is not for a single-ended two-port"},
        Refusal{"complex_reference", "v.ts", v2_head + "[Reference] 50+j5 50\n",
                "v.ts:6: complex reference '50+j5': only real references are supported"},
        Refusal{"complex_reference_pair", "v.ts", v2_head + "[Reference] (50,5) (50,0)\n",
                "v.ts:6: complex reference '(50,5)': only real references are supported"},
        Refusal{"short_reference", "v.ts", v2_head + "[Reference]\n50\n[Network Data]\n",
                "v.ts:8: [Reference] (line 6) has 1 value; a two-port needs one per port"},
        Refusal{"long_reference", "v.ts", v2_head + "[Reference] 50\n50\n50\n",
                "v.ts:8: [Reference] (line 6) has more than 2 values; a two-port needs one per port"},
        Refusal{"negative_reference", "v.ts", v2_head + "[Reference] 50 -50\n",
                "v.ts:6: the reference '-50' must be positive"},
        Refusal{"bad_matrix_format", "v.ts", v2_head + "[Matrix Format] Diagonal\n",
                "v.ts:6: [Matrix Format] must be Full, Lower or Upper, not 'Diagonal'"},
        Refusal{"missing_end", "v.ts", v2_head + "[Network Data]\n" + two_records,
                "v.ts:8: [End] is missing"},
        Refusal{"text_after_end", "v.ts", v2_head + "[Network Data]\n" + two_records + "[End]\n! fine\n3 1\n",
                "v.ts:11: text after [End] (line 9)"},
        Refusal{"keyword_after_end", "v.ts", v2_head + "[Network Data]\n" + two_records + "[End]\n[End]\n",
                "v.ts:10: text after [End] (line 9)"},
        Refusal{"data_before_network_data", "v.ts", v2_head + "1 1 0 1 0 1 0 1 0\n",
                "v.ts:6: data before [Network Data]"},
        Refusal{"keyword_after_network_data", "v.ts",
                v2_head + "[Network Data]\n" + two_records + "[Matrix Format] Full\n",
                "v.ts:9: [Matrix Format] must come before [Network Data]"},
        Refusal{"noise_without_count", "v.ts", v2_head + "[Network Data]\n" + two_records + "[Noise Data]\n",
                "v.ts:9: [Noise Data] without [Number of Noise Frequencies]"},
        Refusal{"noise_count_without_data", "v.ts",
                v2_head + "[Number of Noise Frequencies] 1\n[Network Data]\n" + two_records + "[End]\n",
                "v.ts:10: [Number of Noise Frequencies] (line 6) without [Noise Data]"},
        Refusal{"noise_count_disagrees", "v.ts",
                v2_head + "[Number of Noise Frequencies] 2\n[Network Data]\n" + two_records +
                    "[Noise Data]\n1 1 0.5 10 20\n[End]\n",
                "v.ts:12: [Number of Noise Frequencies] is 2 (line 6) but the noise data holds 1 record"},
        Refusal{"noise_before_network", "v.ts", v2_head + "[Noise Data]\n",
                "v.ts:6: [Noise Data] before [Network Data]"},
        Refusal{"unclosed_information", "v.ts", v2_head + "[Begin Information]\n[End]\n",
                "v.ts:6: [Begin Information] has no [End Information]"},
        Refusal{"end_before_data", "v.ts", v2_head + "[End]\n", "v.ts:6: [End] before [Network Data]"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
