#include <csignal>

#include "console/streams.hpp"
#include "dialogue/dialogue.hpp"

int main() {
  // A closed pipe must show up as a failed write, not as a silent signal.
  std::signal(SIGPIPE, SIG_IGN);
  console::StdinSource input;
  console::StdoutSink output;
  return dialogue::run(input, output);
}
