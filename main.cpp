#include "cli/cli.hpp"
#include "dialogue/dialogue.hpp"

int main(int argc, char** argv) {
  // Any argument (design, --help, --version) is the command line's.
  if (argc > 1) return cli::run(argc, argv);
  return dialogue::run_console();
}
