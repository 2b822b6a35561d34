#pragma once

#include <string>

#include "arithmetic/run_time_error.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "console/streams.hpp"
#include "dialogue/design_state.hpp"

namespace dialogue {

// The whole design dialogue, from the header to the answer that ends it.
// Faults propagate as arithmetic::RunTimeError.
void run_design_dialogue(DesignState& state, console::ConsoleInput& in, console::ConsoleOutput& out);

// A run of the program over two streams: the dialogue, then the normal
// termination or the run-time error report. Returns the exit status: 0 after
// "Stop - Program terminated.", 1 after an error report or when the output
// stream itself fails.
int run(console::ByteSource& source, console::ByteSink& sink);

// Sets up the process for a run over standard input and output: a failed
// write (closed pipe, file-size limit) must show up as a write error, not as
// a signal.
void prepare_process() noexcept;

// The classic program over standard input and output, with the process set
// up for it; returns the exit status.
int run_console();

// One line on standard error, written without allocating; exit status 1.
int report_out_of_memory() noexcept;

// The run-time error report, byte for byte, without its closing.
std::string error_report(const arithmetic::RunTimeError& error);

}  // namespace dialogue
