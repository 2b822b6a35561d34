// Console output statements: how items fill records of 79 columns, where
// numbers move to the next record, and when the late line breaks are written.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/output.hpp"
#include "console/streams.hpp"

namespace {

using arithmetic::Real;
using console::ConsoleLineState;
using console::ConsoleOutput;
using console::MemorySink;

using Item = std::variant<std::string, float, std::int32_t>;
using Statement = std::vector<Item>;

// Runs one complete output statement. A variant holds one alternative at a time, so exactly one of
// the three get_if tests matches and each item goes to a single WRITE_ call, in list order. A
// statement without items still passes through WRITE_BEGIN and WRITE_END, which is how the table
// gets its empty line.
void write(ConsoleOutput& out, const Statement& statement) {
  out.WRITE_BEGIN();
  for (const Item& item : statement) {
    if (const auto* text = std::get_if<std::string>(&item)) out.WRITE_TEXT(*text);
    if (const auto* real = std::get_if<float>(&item)) out.WRITE_REAL(Real::of(*real));
    if (const auto* integer = std::get_if<std::int32_t>(&item)) out.WRITE_INT(*integer);
  }
  out.WRITE_END();
}

// The bytes of a run that writes the statements and closes the console.
std::string shown(const std::vector<Statement>& statements) {
  // A new sink and console for each call keep line state from leaking between cases. The close
  // pays the break still owed after the last record, which is why the expected bytes end in
  // "\r\n".
  MemorySink sink;
  ConsoleOutput out(sink);
  for (const Statement& statement : statements) write(out, statement);
  out.CONSOLE_CLOSE();
  return sink.text;
}

// The length sets the free columns directly: filler(64) leaves 79 - 64 = 15 for the item after it.
std::string filler(std::size_t columns) { return std::string(columns, 'x'); }

// Texts and numbers differ at the record boundary: a text is cut at column 79 and goes on in the
// next record, while a number moves there whole. A full record must not bring an empty one after
// it, however the next item arrives.
TEST(ConsoleOutput, StatementsBecomeRecordsOfAtMost79Columns) {
  struct Case {
    const char* what;
    std::vector<Statement> statements;
    std::string bytes;
  };
  // 36 distinct characters, so a character lost, doubled or swapped at the split shows up in the
  // comparison, which a run of one letter could hide.
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string hundred;
  while (hundred.size() < 100) hundred += alphabet;
  // Three appends give 108 characters, cut here to 100, so the split leaves 79 and 21.
  hundred.resize(100);

  // Each number needs its field plus one separating blank: 14 + 1 = 15 columns in exponent form,
  // 17 + 1 = 18 in fixed form and 12 + 1 = 13 for an integer. The pairs of cases test exactly that
  // room and one column less. A number that moves keeps its separator, so the new record begins
  // with that blank as well.
  const Case cases[] = {
      {"a lone blank", {{std::string(" ")}}, " \r\n"},
      {"no items: an empty line", {{}}, "\r\n"},
      {"empty line between two records", {{std::string("A")}, {}, {std::string("B")}}, "A\r\n\r\nB\r\n"},
      {"100 characters split 79 + 21",
       {{hundred}},
       hundred.substr(0, 79) + "\r\n" + hundred.substr(79) + "\r\n"},
      {"79 characters fill a record without an empty one", {{filler(79)}}, filler(79) + "\r\n"},
      {"a text continues the same record", {{std::string("ab"), std::string("cd")}}, "abcd\r\n"},
      {"two texts split across the boundary", {{filler(78), std::string("yz")}}, filler(78) + "y\r\nz\r\n"},
      {"158 characters make exactly two full records",
       {{filler(158)}},
       filler(79) + "\r\n" + filler(79) + "\r\n"},
      {"a text after a full record starts a new one",
       {{filler(79), std::string("y")}},
       filler(79) + "\r\ny\r\n"},

      // Exponent form: 15 free columns fit the separator and the 14-column
      // field and leave 0; with 14 free it moves whole to the next record.
      {"exponent form with 15 free columns",
       {{filler(64), 0.5f, std::string("y")}},
       filler(64) + "  5.000000E-001\r\ny\r\n"},
      {"exponent form with 14 free columns", {{filler(65), 0.5f}}, filler(65) + "\r\n  5.000000E-001\r\n"},
      {"fixed form with 18 free columns", {{filler(61), 1.0f}}, filler(61) + "         1.0000000\r\n"},
      {"fixed form with 17 free columns", {{filler(62), 1.0f}}, filler(62) + "\r\n         1.0000000\r\n"},
      {"integer with 13 free columns", {{filler(66), std::int32_t{57}}}, filler(66) + "           57\r\n"},
      {"integer with 12 free columns",
       {{filler(67), std::int32_t{57}}},
       filler(67) + "\r\n           57\r\n"},
      {"number after a full record", {{filler(79), 0.5f}}, filler(79) + "\r\n  5.000000E-001\r\n"},
      {"five exponent fields fill 75 columns, the sixth moves",
       {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
       "  5.000000E-001  5.000000E-001  5.000000E-001  5.000000E-001  5.000000E-001\r\n  5.000000E-001\r\n"},

      // Whole records of the reports.
      {"RE record",
       {{std::string("   RE= "), 10.0f, std::string("  Ohms")}},
       "   RE=         10.0000000  Ohms\r\n"},
      {"S11 record",
       {{std::string("   S11= "), 0.3838f, 157.53f}},
       "   S11=   3.838000E-001       157.5300000\r\n"},
      {"L record",
       {{std::string("   L= "), std::int32_t{57}, std::string("   nH")}},
       "   L=            57   nH\r\n"},
      {"two statements: one line break between", {{std::string("A")}, {std::string("B")}}, "A\r\nB\r\n"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every failing case, each labelled by its
  // text.
  for (const Case& c : cases) EXPECT_EQ(shown(c.statements), c.bytes) << c.what;
}

// The line break after a record is written late: before the next record,
// before an input line is read, or at the close, and never twice.
TEST(ConsoleOutput, LineBreaksAreWrittenLate) {
  // The steps call the input hooks of the console directly, so the order of records and reads can
  // be varied without an input source.
  enum class Step { record, before_input, after_input, close };
  using enum Step;
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string bytes;
    std::optional<ConsoleLineState> final_state;  // none after the close
  };
  // In record, before_input, after_input, record, the first R leaves its line open, before_input
  // writes the owed "\r\n", and the second R then finds nothing owed, giving "R\r\nR".
  const Case cases[] = {
      {"nothing written", {}, "", ConsoleLineState::fresh},
      {"close with nothing written writes nothing", {close}, "", std::nullopt},
      {"the first record is not preceded by a line break", {record}, "R", ConsoleLineState::line_open},
      {"two records: one line break", {record, record}, "R\r\nR", ConsoleLineState::line_open},
      {"close owes the break of the last record", {record, close}, "R\r\n", std::nullopt},
      {"a prompt gets its break before the input is read",
       {record, before_input},
       "R\r\n",
       ConsoleLineState::after_input},
      {"no break before the record after an input line",
       {record, before_input, after_input, record},
       "R\r\nR",
       ConsoleLineState::line_open},
      {"close after an input line writes nothing",
       {record, before_input, after_input, close},
       "R\r\n",
       std::nullopt},
      {"reading the first line of a run writes nothing",
       {before_input, after_input, record},
       "R",
       ConsoleLineState::line_open},
      {"the owed break is paid once for a statement of several lines",
       {record, before_input, after_input, before_input, after_input, record},
       "R\r\nR",
       ConsoleLineState::line_open},
      {"an input that ends the run before the line is read",
       {record, before_input, close},
       "R\r\n",
       std::nullopt},
      {"records around two inputs",
       {record, record, before_input, after_input, record, before_input, after_input, record, close},
       "R\r\nR\r\nR\r\nR\r\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    ConsoleOutput out(sink);
    for (const Step step : c.steps) {
      switch (step) {
        // The record is a single letter, so everything else in the sink is a line break.
        case record: write(out, {std::string("R")}); break;
        case before_input: out.before_input_line(); break;
        case after_input: out.after_input_line(); break;
        case close: out.CONSOLE_CLOSE(); break;
      }
    }
    EXPECT_EQ(sink.text, c.bytes) << c.what;
    // Sequences that end in close carry no state, and the optional must hold one before it is
    // dereferenced.
    if (c.final_state) {
      EXPECT_EQ(out.state(), *c.final_state) << c.what;
    }
  }
}

// A prompt is on the console before its answer is awaited: a record reaches
// the sink when it is handed over, not at the close.
TEST(ConsoleOutput, RecordReachesTheSinkAtOnce) {
  MemorySink sink;
  ConsoleOutput out(sink);
  out.WRITE_BEGIN();
  // One character more than a record holds, so the first record is completed inside this call.
  out.WRITE_TEXT(filler(80));
  EXPECT_EQ(sink.text, filler(79));  // the full record went out when the text moved on
  // Hands over the one character left. The break owed by the full record goes out just before it,
  // and its own stays owed because the console is not closed.
  out.WRITE_END();
  EXPECT_EQ(sink.text, filler(79) + "\r\nx");
}

}  // namespace
