#include <new>

#include "console/streams.hpp"
#include "dialogue/dialogue.hpp"

int main() {
  if (!dialogue::prepare_process()) return dialogue::report_out_of_memory();
  try {
    console::StdinSource input;
    console::StdoutSink output;
    return dialogue::run(input, output);
  } catch (const std::bad_alloc&) {
    return dialogue::report_out_of_memory();
  }
}
