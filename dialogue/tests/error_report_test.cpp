// The run-time error report and the two endings of a run: the report's
// bytes, where it stands relative to the last record, and the exit status.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "arithmetic/real.hpp"
#include "arithmetic/run_time_error.hpp"
#include "console/console_error.hpp"
#include "console/streams.hpp"
#include "dialogue/dialogue.hpp"

namespace {

using arithmetic::FaultLocation;
using arithmetic::RunTimeError;

// Raises a console fault and hands the caught error back by value, so a table entry can pass it to
// error_report. Exceptions of other types are not caught and fail the test.
RunTimeError console_error(const arithmetic::Fault& fault) {
  try {
    console::raise_console_error(fault);
  } catch (const RunTimeError& error) {
    return error;
  }
  // Reached only if nothing was thrown. ADD_FAILURE is used because the fatal FAIL cannot stand in
  // a function that returns a value; the blank error lets the caller carry on.
  ADD_FAILURE() << "no console error raised";
  return RunTimeError("", 0, 0);
}

// Same scheme for arithmetic faults, whose raising functions take no argument, so the function
// itself is passed in.
RunTimeError math_fault(void (*raise)()) {
  try {
    raise();
  } catch (const RunTimeError& error) {
    return error;
  }
  ADD_FAILURE() << "no math fault raised";
  return RunTimeError("", 0, 0);
}

TEST(ErrorReport, Bytes) {
  struct Case {
    const char* what;
    FaultLocation location;  // running when the fault is raised
    // A function rather than a finished error, because the error records the location current when
    // it is raised; the loop has to set that first.
    RunTimeError (*raise)();
    std::string bytes;
  };
  // The five location numbers print in order as PC unit and step, SS, FP and SP, each as a blank
  // and four hexadecimal digits: 10 becomes 000A. The blank belongs to the field, hence two blanks
  // after Status. The code takes at least five decimal columns, so 65535 touches the word Code and
  // 7 gets four blanks.
  const Case cases[] = {
      {"a console error shows its class as the status",
       {1, 2, 3, 4, 0},
       [] { return console_error(arithmetic::fault::bad_value); },
       "\r\n? Error: Data format error in file USER\r\n"
       "  Error Code 1236, Status  000E\r\n"
       "PC = 0001: 0002; SS = 0003, FP = 0004, SP = 0000\r\n"},
      {"operation class",
       {1, 2, 1, 2, 0},
       [] { return console_error(arithmetic::fault::end_of_input); },
       "\r\n? Error: Operation error in file USER\r\n"
       "  Error Code 1298, Status  0003\r\n"
       "PC = 0001: 0002; SS = 0001, FP = 0002, SP = 0000\r\n"},
      {"list directed class, upper-case hexadecimal fields",
       {0xABCD, 0x00EF, 0x1000, 0xFFFF, 0x0A0B},
       [] { return console_error(arithmetic::fault::bad_repeat_or_text); },
       "\r\n? Error: List directed error in file USER\r\n"
       "  Error Code 1283, Status  0011\r\n"
       "PC = ABCD: 00EF; SS = 1000, FP = FFFF, SP = 0A0B\r\n"},
      {"a math fault has no status part; its message keeps the trailing blank",
       {3, 8, 10, 15, 1},
       [] { return math_fault(arithmetic::raise_divide_by_zero); },
       "\r\n? Error: REAL divide by zero \r\n"
       "  Error Code 2100\r\n"
       "PC = 0003: 0008; SS = 000A, FP = 000F, SP = 0001\r\n"},
      {"a code of five digits fills its field",
       {0, 0, 0, 0, 0},
       [] { return RunTimeError("X", 65535, 1); },
       "\r\n? Error: X\r\n"
       "  Error Code65535, Status  0001\r\n"
       "PC = 0000: 0000; SS = 0000, FP = 0000, SP = 0000\r\n"},
      {"a short code is right-aligned in five columns",
       {0, 0, 0, 0, 0},
       [] { return RunTimeError("X", 7, 0); },
       "\r\n? Error: X\r\n"
       "  Error Code    7\r\n"
       "PC = 0000: 0000; SS = 0000, FP = 0000, SP = 0000\r\n"},
  };
  for (const Case& c : cases) {
    arithmetic::current_location() = c.location;
    EXPECT_EQ(dialogue::error_report(c.raise()), c.bytes) << c.what;
  }
}

// The location fields are rfstage's own counters, pinned by the unit tests
// above; here the sessions pin only the form of the line.
std::string with_location_masked(std::string text) {
  // Each # stands for one upper-case hexadecimal digit; other characters, including the closing
  // line break, must match exactly. A malformed line stays unmasked and fails the comparison
  // later.
  static constexpr std::string_view form = "PC = ####: ####; SS = ####, FP = ####, SP = ####\r\n";
  auto fits = [](std::string_view line) {
    for (std::size_t i = 0; i < form.size(); ++i) {
      const bool hex_digit = (line[i] >= '0' && line[i] <= '9') || (line[i] >= 'A' && line[i] <= 'F');
      if (form[i] == '#' ? !hex_digit : line[i] != form[i]) return false;
    }
    return true;
  };
  for (std::size_t at = text.find("PC ="); at != std::string::npos; at = text.find("PC =", at + 1)) {
    // The length test comes first because fits indexes form.size() characters without checking.
    if (text.size() - at >= form.size() && fits(std::string_view(text).substr(at, form.size())))
      text.replace(at, form.size(), "<location>\r\n");
  }
  return text;
}

TEST(ErrorReport, EndingsOfARun) {
  struct Case {
    const char* what;
    const char* input;
    std::string output_tail;  // the end of the output, location masked
    int status;
  };
  const std::string s_parameters = "0.6 -120\r\n0.05 40\r\n4.0 100\r\n0.5 -30\r\n";
  // After the four pairs come FREQ 500, LMAX 300, CT 1, RL 1000, RE 10 and C1 2, then 2 twice to
  // say no to both repeat questions.
  const std::string worked = s_parameters + "500\r\n300\r\n1\r\n1000\r\n10\r\n2\r\n2\r\n2\r\n";
  // No answers follow, since the fault in K ends the run before the first repeat question.
  const std::string zeros = "0 0\r\n0 0\r\n0 0\r\n0 0\r\n500\r\n300\r\n1\r\n1000\r\n0\r\n0\r\n";
  const std::string header = " ENTER MAG(NON-DB) AND PHASE(DEG) OF CE S-PARAMS\r\n";
  const Case cases[] = {
      // The prompt's line break was written before the read, so the report's
      // own line break makes an empty line, and nothing is owed at the end.
      {"input ends right after a read", "0.6 -120\r\n",
       header +
           " INPUT S11 MAG AND PHASE\r\n INPUT S12 MAG AND PHASE\r\n"
           "\r\n? Error: Operation error in file USER\r\n  Error Code 1298, Status  0003\r\n<location>\r\n",
       1},
      {"a bad value: the report follows the line typed", "abc\r\n",
       header +
           " INPUT S11 MAG AND PHASE\r\n"
           "\r\n? Error: Data format error in file USER\r\n  Error Code 1236, Status  000E\r\n<location>\r\n",
       1},
      {"nothing typed at all", "",
       header +
           " INPUT S11 MAG AND PHASE\r\n"
           "\r\n? Error: Operation error in file USER\r\n  Error Code 1298, Status  0003\r\n<location>\r\n",
       1},
      // K divides by zero after the record "  ": the report's first line
      // break ends that record's line, the close pays one more at the end.
      {"a math fault right after an output record", zeros.c_str(),
       "   RE=           .0000000  Ohms\r\n  \r\n? Error: REAL divide by zero \r\n  Error Code "
       "2100\r\n<location>\r\n\r\n",
       1},
      {"normal termination after the last answer", worked.c_str(),
       "TRY ANOTHER RE, RL OR C1? (YES=1,NO=2)\r\nStop - Program terminated.\r\n", 0},
  };
  for (const Case& c : cases) {
    console::MemorySource source(c.input);
    console::MemorySink sink;
    const int status = dialogue::run(source, sink);
    const std::string output = with_location_masked(sink.text);
    EXPECT_EQ(status, c.status) << c.what;
    // Stops before the subtraction below can wrap: a 10-byte output with a 20-byte tail would give
    // substr a huge start and make it throw.
    ASSERT_GE(output.size(), c.output_tail.size()) << c.what << "\n" << output;
    EXPECT_EQ(output.substr(output.size() - c.output_tail.size()), c.output_tail) << c.what;
    // A tail that begins with the header is meant as the entire output, so nothing may precede it;
    // the other two cases check only the ending.
    if (c.output_tail.starts_with(header)) {
      EXPECT_EQ(output, c.output_tail) << c.what;
    }
  }
}

}  // namespace
