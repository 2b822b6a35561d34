#include <csignal>

#include "cli/cli.hpp"
#include "console/streams.hpp"
#include "dialogue/dialogue.hpp"

int main(int argc, char** argv) {
  // A closed pipe must show up as a failed write, not as a silent signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Any argument (design, --help, --version) is the command line's.
  if (argc > 1) return cli::run(argc, argv);
  console::StdinSource input;
  console::StdoutSink output;
  return dialogue::run(input, output);
}
