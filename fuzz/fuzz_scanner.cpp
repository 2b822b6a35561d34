// Console input under arbitrary bytes. The first byte chooses, bit by bit,
// whether each statement asks for one value or two; the rest is what the
// user typed. Statements are read after a prompt each until one faults.
// Every run must end in exactly one of the input faults with its own class,
// every value read must be +0 or a finite normal float, each statement must
// consume input (so the loop ends), and the output must hold exactly the
// prompts and the line breaks paid before each read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arithmetic/run_time_error.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/streams.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The class each input fault belongs to, or 0 for a code input never raises.
std::uint16_t status_of(std::uint16_t code) {
  switch (code) {
    case 1236:
    case 1273: return 14;
    case 1298: return 3;
    case 1281:
    case 1282:
    case 1283: return 17;
    default: return 0;
  }
}

const char* message_of(std::uint16_t status) {
  switch (status) {
    case 14: return "Data format error in file USER";
    case 3: return "Operation error in file USER";
    default: return "List directed error in file USER";
  }
}

void check_value(arithmetic::Real value) {
  const std::uint32_t bits = value.bits();
  // Zeros are +0; everything else is normal and finite.
  if ((bits & 0x7F800000u) == 0) {
    check(bits == 0);
  } else {
    check((bits & 0x7F800000u) != 0x7F800000u);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned arity_pattern = data[0];
  const std::string_view typed(reinterpret_cast<const char*>(data + 1), size - 1);

  console::MemorySource source(typed);
  console::MemorySink sink;
  console::ConsoleOutput out(sink);
  console::ConsoleInput in(source, out);
  arithmetic::Real first, second;

  std::size_t statements = 0;
  for (;;) {
    // Every statement reads at least one line, and a line takes at least one
    // byte; the one that meets the end of the input faults.
    check(statements <= typed.size());
    out.line("?");
    ++statements;
    try {
      if (arity_pattern >> (statements % 8) & 1) {
        in.read(first, second);
      } else {
        in.read(first);
      }
    } catch (const arithmetic::RunTimeError& error) {
      const std::uint16_t status = status_of(error.code());
      check(status != 0);
      check(error.status() == status);
      check(error.message() == message_of(status));
      break;
    }
    check_value(first);
    check_value(second);
  }

  // Each prompt, then the line break paid before its read; the failed read's
  // break included, so the close owes nothing.
  out.CONSOLE_CLOSE();
  std::string expected;
  for (std::size_t i = 0; i < statements; ++i) expected += "?\r\n";
  check(sink.text == expected);
  return 0;
}
