// Console input statements: separators, null values, repeats, the slash,
// apostrophe texts, parentheses, line handling and every input fault.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "arithmetic/run_time_error.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/streams.hpp"

namespace console {
namespace {

using arithmetic::RunTimeError;

// What a statement of the table asks for and what its variables hold after
// it. The variables start every statement as 11 and 22, so a null value
// shows as the untouched start value.
struct Statement {
  int values;  // 1 or 2
  float first;
  float second = 22.0f;
};

struct Fault {
  std::uint16_t code;
  std::uint16_t status;
  std::string message;
};

const Fault data_format{1236, 14, "Data format error in file USER"};
const Fault line_too_long{1273, 14, "Data format error in file USER"};
const Fault end_of_input{1298, 3, "Operation error in file USER"};
const Fault bad_text{1283, 17, "List directed error in file USER"};
const Fault two_counts{1282, 17, "List directed error in file USER"};
const Fault count_in_parentheses{1281, 17, "List directed error in file USER"};

// A typed session: the statements that succeed, then optionally the one
// further statement (of `fault_values` values) that ends the run.
struct Session {
  const char* name;
  std::string input;
  std::vector<Statement> statements;
  std::optional<Fault> fault = std::nullopt;
  int fault_values = 1;
};

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// Runs one statement of `values` values into fresh variables 11 and 22.
void run_statement(ConsoleInput& in, int values, Real& first, Real& second) {
  first = Real::of(11.0f);
  second = Real::of(22.0f);
  if (values == 1) {
    in.read(first);
  } else {
    in.read(first, second);
  }
}

// GoogleTest would print the bytes of a Session, heap addresses included,
// into the test list; its name keeps the list the same on every run.
void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class ConsoleInputSession : public testing::TestWithParam<Session> {};

TEST_P(ConsoleInputSession, GivesTheValuesThenTheFault) {
  const Session& session = GetParam();
  MemorySource source(session.input);
  MemorySink sink;
  ConsoleOutput out(sink);
  ConsoleInput in(source, out);
  Real first, second;
  for (std::size_t i = 0; i < session.statements.size(); ++i) {
    const Statement& expected = session.statements[i];
    SCOPED_TRACE("statement " + std::to_string(i + 1));
    try {
      run_statement(in, expected.values, first, second);
    } catch (const RunTimeError& error) {
      FAIL() << "unexpected fault " << error.code();
    }
    EXPECT_EQ(first.bits(), Real::of(expected.first).bits()) << first.value();
    if (expected.values == 2) {
      EXPECT_EQ(second.bits(), Real::of(expected.second).bits()) << second.value();
    }
  }
  if (!session.fault) return;
  try {
    run_statement(in, session.fault_values, first, second);
    FAIL() << "no fault; read " << first.value() << " " << second.value();
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code(), session.fault->code);
    EXPECT_EQ(error.status(), session.fault->status);
    EXPECT_EQ(error.message(), session.fault->message);
  }
}

const std::string line_131 = repeated(' ', 130) + "7";
const std::string line_132 = repeated(' ', 131) + "7";
const std::string fraction_132 = "1." + repeated('0', 130);  // 1.0 in 132 characters

const Session sessions[] = {
    // Separators.
    {"Blank", "0.5 -30\r\n", {{2, 0.5f, -30.0f}}},
    {"Comma", "0.5,-30\r\n", {{2, 0.5f, -30.0f}}},
    {"BlankCommaBlank", "0.5 , -30\r\n", {{2, 0.5f, -30.0f}}},
    {"LineEnd", "0.5\r\n-30\r\n", {{2, 0.5f, -30.0f}}},
    {"LoneLineFeeds", "0.5\n-30\n", {{2, 0.5f, -30.0f}}},
    {"Tabs", "\t0.5\t-30\t\r\n", {{2, 0.5f, -30.0f}}},
    {"CommaAfterBlankIsOneSeparator", "5 , 6\r\n", {{2, 5.0f, 6.0f}}},
    {"CommaOnNextLineJoinsTheLineEnd", "5\r\n, 6\r\n", {{2, 5.0f, 6.0f}}},
    {"LeadingCommaIsNull", ",7\r\n", {{2, 11.0f, 7.0f}}},
    {"BlankThenLeadingCommaIsNull", "  ,7\r\n", {{2, 11.0f, 7.0f}}},
    {"DoubleCommaIsNull", "5,,6\r\n", {{2, 5.0f, 22.0f}}},
    {"SecondCommaAfterBlankIsNull", "5 , , 6\r\n", {{2, 5.0f, 22.0f}}},
    {"LoneCommaKeepsAnswer", ",\r\n", {{1, 11.0f}}},
    {"TrailingCommaContinues", "5,\r\n6\r\n", {{2, 5.0f, 6.0f}}},
    // Waiting for a value passes over empty lines and lines of blanks.
    {"EmptyAndBlankLinesSkipped", "\r\n   \r\n\t\n\r\n0.5\r\n\r\n \r\n-30\r\n", {{2, 0.5f, -30.0f}}},
    // The rest of the last line is dropped; the next statement reads afresh.
    {"RestOfLineDropped", "0.5 -30 0.05 40\r\n7\r\n", {{2, 0.5f, -30.0f}, {1, 7.0f}}},
    {"RestOfLineNotCarried", "0.5 -30 0.05 40\r\n", {{2, 0.5f, -30.0f}}, end_of_input},
    {"RestOfContinuationLineDropped", "1\r\n2 3\r\n4\r\n", {{2, 1.0f, 2.0f}, {1, 4.0f}}},
    // Repeats.
    {"RepeatValue", "2*4.7\r\n", {{2, 4.7f, 4.7f}}},
    {"RepeatNull", "2*\r\n", {{2, 11.0f, 22.0f}}},
    {"RepeatNullBeyondStatement", "3*\r\n", {{2, 11.0f, 22.0f}}},
    {"RepeatNullThenValue", "1* 6\r\n", {{2, 11.0f, 6.0f}}},
    {"RepeatNullByComma", "1*,6\r\n", {{2, 11.0f, 6.0f}}},
    {"RepeatOnceThenValue", "1*5 6\r\n", {{2, 5.0f, 6.0f}}},
    {"RepeatCountLeadingZeros", "002*3\r\n", {{2, 3.0f, 3.0f}}},
    {"RepeatCountSaturates", "18446744073709551616*3\r\n", {{2, 3.0f, 3.0f}}},  // 2^64
    {"RepeatNotCarriedToNextStatement", "2*4.7\r\n8\r\n", {{1, 4.7f}, {1, 8.0f}}},
    {"RepeatOfParenthesised", "2*(5)\r\n", {{2, 5.0f, 5.0f}}},
    {"CountNotAnInteger", "a*7\r\n", {}, bad_text},
    {"CountEmpty", "*7\r\n", {}, bad_text},
    {"CountZero", "0*7\r\n", {}, bad_text},
    {"CountWithPlus", "+2*7\r\n", {}, bad_text},
    {"CountWithMinus", "-2*7\r\n", {}, bad_text},
    {"CountWithBasePrefix", "0x2*7\r\n", {}, bad_text},
    {"CountWithPoint", "2.*7\r\n", {}, bad_text},
    {"SecondCount", "2*3*4\r\n", {}, two_counts},
    {"SecondCountEmpty", "2**4\r\n", {}, two_counts},
    // The slash ends the statement early.
    {"SlashAlone", "/\r\n", {{2, 11.0f, 22.0f}}},
    {"ValueThenSlash", "1/2\r\n", {{2, 1.0f, 22.0f}}},
    {"BlankThenSlash", "5 /\r\n", {{2, 5.0f, 22.0f}}},
    {"CommaThenSlash", "5,/\r\n", {{2, 5.0f, 22.0f}}},
    {"RepeatNullThenSlash", "2*/\r\n", {{2, 11.0f, 22.0f}}},
    {"SlashThenFreshStatement", "/ 5\r\n7\r\n", {{1, 11.0f}, {1, 7.0f}}},
    // Texts between apostrophes are never numbers.
    {"Apostrophes", "'abc'\r\n", {}, bad_text},
    {"ApostrophesEmpty", "''\r\n", {}, bad_text},
    {"ApostrophesDoubled", "'it''s' 5\r\n", {}, bad_text},
    {"ApostrophesAroundNumber", "'5'\r\n", {}, bad_text},
    {"ApostrophesSecondValue", "5 '6'\r\n", {}, bad_text, 2},
    {"ApostrophesRepeated", "2*'6'\r\n", {}, bad_text, 2},
    {"ApostrophesContinueOverLines", "'ab\r\n\r\ncd' 5\r\n", {}, bad_text},
    {"ApostrophesLongerThanValueText",
     "'" + repeated('a', 130) + "\r\n" + repeated('b', 131) + "\r\n'\r\n",
     {},
     bad_text},
    {"ApostrophesNeverClosed", "'abc\r\ndef\r\n", {}, end_of_input},
    {"ApostropheInsideValue", "5'6'\r\n", {}, data_format},
    // Values in parentheses.
    {"Parenthesised", "(5) 6\r\n", {{2, 5.0f, 6.0f}}},
    {"ParenthesisEndsValue", "(5)6\r\n", {{2, 5.0f, 6.0f}}},
    {"ParenthesesSkipBlanksAndLineEnds", "( 1\r\n\r\n 5 ) 6\r\n", {{2, 15.0f, 6.0f}}},
    {"ParenthesesEmptyIsNull", "() 6\r\n", {{2, 11.0f, 6.0f}}},
    {"ParenthesesEndedBySlash", "(1/ 2\r\n", {{2, 1.0f, 22.0f}}},
    {"ParenthesesLongestValue",
     "(" + fraction_132.substr(0, 100) + "\r\n" + fraction_132.substr(100) + ")\r\n",
     {{1, 1.0f}}},
    {"ParenthesesValueTooLong",
     "(" + fraction_132.substr(0, 100) + "\r\n" + fraction_132.substr(100) + "0)\r\n",
     {},
     data_format},
    {"ParenthesesKeepCommas", "(1,5)\r\n", {}, data_format},
    {"ParenthesesRejectCount", "(2*5)\r\n", {}, count_in_parentheses},
    {"ParenthesesNeverClosed", "(1\r\n", {}, end_of_input},
    {"ClosingParenthesisAlone", ")\r\n", {}, data_format},
    {"ParenthesisInsideValue", "5(6)\r\n", {}, data_format},
    // Line ends.
    {"LastLineWithoutLineEnd", "0.5 -30", {{2, 0.5f, -30.0f}}, end_of_input},
    {"LoneCarriageReturnIsACharacter", "5\r6\r\n", {}, data_format},
    {"CarriageReturnAtEndOfStream", "5\r", {}, data_format},
    {"CtrlZMidLine", "5\x1a", {{1, 5.0f}}, end_of_input},
    {"CtrlZHidesTheRest",
     "5\x1a"
     "6\r\n7\r\n",
     {{1, 5.0f}},
     end_of_input},
    {"CtrlZAtLineStart",
     "5\r\n\x1a"
     "7\r\n",
     {{1, 5.0f}},
     end_of_input},
    {"CtrlZFirst",
     "\x1a"
     "5\r\n",
     {},
     end_of_input},
    {"CtrlZBeforeSecondValue", "5\x1a", {}, end_of_input, 2},
    {"CtrlZAfterEmptyLine", "\r\n\x1a", {}, end_of_input},
    {"NothingTyped", "", {}, end_of_input},
    {"OnlyEmptyLines", "\r\n  \r\n\n", {}, end_of_input},
    {"EndOfInputBeforeSecondValue", "5\r\n", {}, end_of_input, 2},
    // The line limit: 131 characters are a line, 132 end the run.
    {"Line131CrLf", line_131 + "\r\n", {{1, 7.0f}}},
    {"Line131Lf", line_131 + "\n", {{1, 7.0f}}},
    {"Line131AtEndOfStream", line_131, {{1, 7.0f}}},
    {"Line131BeforeCtrlZ", line_131 + "\x1a", {{1, 7.0f}}},
    {"Line132CrLf", line_132 + "\r\n", {}, line_too_long},
    {"Line132Lf", line_132 + "\n", {}, line_too_long},
    {"Line132AtEndOfStream", line_132, {}, line_too_long},
    {"Line132BeforeCtrlZ", line_132 + "\x1a", {}, line_too_long},
    {"Line131AndLoneCarriageReturn", line_131 + "\r\r\n", {}, line_too_long},
    {"Line131AndCarriageReturnAtEndOfStream", line_131 + "\r", {}, line_too_long},
    {"Line131AndCarriageReturnBeforeCtrlZ", line_131 + "\r\x1a", {}, line_too_long},
    {"LongLineHoldingValuesDropped", "5 " + repeated('9', 200) + "\r\n", {}, line_too_long},
    {"LongContinuationLine", "5\r\n" + line_132 + "\r\n", {}, line_too_long, 2},
    // Bad numbers reach the data-format fault.
    {"BadNumber", "1.5+3\r\n", {}, data_format},
    {"BadSecondNumber", "5 x\r\n", {}, data_format, 2},
};

INSTANTIATE_TEST_SUITE_P(Typed, ConsoleInputSession, testing::ValuesIn(sessions),
                         [](const testing::TestParamInfo<Session>& info) { return info.param.name; });

// Each fault carries its code, its class as status and the class text.
TEST(ConsoleInputFault, CodeStatusAndMessage) {
  const struct {
    std::string input;
    Fault fault;
  } cases[] = {
      {"x\r\n", data_format},
      {line_132 + "\r\n", line_too_long},
      {"", end_of_input},
      {"'a'\r\n", bad_text},
      {"a*1\r\n", bad_text},
      {"1*2*3\r\n", two_counts},
      {"(*\r\n", count_in_parentheses},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    MemorySource source(c.input);
    MemorySink sink;
    ConsoleOutput out(sink);
    ConsoleInput in(source, out);
    Real variable;
    try {
      in.read(variable);
      ADD_FAILURE() << "no fault";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code(), c.fault.code);
      EXPECT_EQ(error.status(), c.fault.status);
      EXPECT_EQ(error.message(), c.fault.message);
    }
  }
}

// The console output sees exactly one line break before each input line: a
// prompt followed by an answer over two lines writes nothing more, and the
// next record starts at the cursor.
TEST(ConsoleInputAndOutput, PromptAnswerPrompt) {
  MemorySource source("0.5\r\n-30\r\n");
  MemorySink sink;
  ConsoleOutput out(sink);
  ConsoleInput in(source, out);
  out.line("S11");
  Real magnitude, angle;
  in.read(magnitude, angle);
  EXPECT_EQ(sink.text, "S11\r\n");
  EXPECT_EQ(out.state(), ConsoleLineState::after_input);
  out.line("NEXT");
  out.CONSOLE_CLOSE();
  EXPECT_EQ(sink.text, "S11\r\nNEXT\r\n");
}

// The break owed before a read is paid once, even when the read then meets
// the end of the input: the close owes nothing more.
TEST(ConsoleInputAndOutput, OwedBreakPaidOnceWhenReadFails) {
  MemorySource source("");
  MemorySink sink;
  ConsoleOutput out(sink);
  ConsoleInput in(source, out);
  out.line("FREQ");
  Real frequency;
  EXPECT_THROW(in.read(frequency), RunTimeError);
  out.CONSOLE_CLOSE();
  EXPECT_EQ(sink.text, "FREQ\r\n");
}

TEST(ConsoleInputAndOutput, FirstReadOfRunWritesNothing) {
  MemorySource source("1\r\n");
  MemorySink sink;
  ConsoleOutput out(sink);
  ConsoleInput in(source, out);
  Real answer;
  in.read(answer);
  out.CONSOLE_CLOSE();
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(answer.value(), 1.0f);
}

}  // namespace
}  // namespace console
