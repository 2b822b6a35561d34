#include <unistd.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/cli.hpp"
#include "dialogue/dialogue.hpp"

namespace {

// Under a tight address-space limit (ulimit -v) an allocation can fail where
// nothing can handle it: in a constructor of a static object (the command
// line library's validators allocate), or for the exception that reports it.
// The heap a run needs is therefore taken before any constructor of the
// program runs (priority 101 is the first one open to programs) and kept in
// the allocator once freed. A run of either mode needs far less than this
// before it meets an allocation that can fail cleanly; when even this cannot
// be had, nothing has been shown, and the process ends at once with the
// status of its mode (glibc hands constructors the program's arguments).
__attribute__((constructor(101))) void take_the_heap_of_a_run(int argc, char**, char**) noexcept {
  constexpr std::size_t heap_reserve = std::size_t{64} * 1024;
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
  void* reserve = std::malloc(heap_reserve);
  if (reserve == nullptr) _exit(argc > 1 ? cli::report_out_of_memory() : dialogue::report_out_of_memory());
  std::free(reserve);
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument (design, --help, --version) is the command line's.
  if (argc > 1) return cli::run(argc, argv);
  return dialogue::run_console();
}
