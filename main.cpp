/*
 * Sends a run with arguments to the command line and one without to the dialogue, reporting failed
 * preparation and exhausted memory the same way.
 */
#include <new>

#include "cli/cli.hpp"
#include "console/streams.hpp"
#include "dialogue/dialogue.hpp"

int main(int argc, char** argv) {
  if (!dialogue::prepare_process()) return dialogue::report_out_of_memory();
  try {
    // Any argument (design, --help, --version) is the command line's.
    if (argc > 1) return cli::run(argc, argv);
    console::StdinSource input;
    console::StdoutSink output;
    return dialogue::run(input, output);
  } catch (const std::bad_alloc&) {
    return dialogue::report_out_of_memory();
  }
}
