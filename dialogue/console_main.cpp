// The classic program over standard input and output.

#include <new>

#include "dialogue/dialogue.hpp"

namespace dialogue {

int run_console() {
  prepare_process();
  try {
    console::StdinSource input;
    console::StdoutSink output;
    return run(input, output);
  } catch (const std::bad_alloc&) {
    return report_out_of_memory();
  }
}

}  // namespace dialogue
