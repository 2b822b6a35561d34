#pragma once
// Large blocks of memory for a large file's text and records: in huge pages
// where the system has them, which fault in and are freed with far fewer
// page faults. Only a matter of speed: where the advice is not known it is
// not given.

#include <cstddef>
#include <memory>

namespace touchstone {

// Asks for huge pages in the whole pages of [begin, begin + bytes).
void advise_huge_pages(void* begin, std::size_t bytes);

// Makes the operating system back the whole pages in [begin, begin + bytes)
// with memory now, as writing to them would; their contents stay as they
// are (Linux 5.14 and later).
void prefault(void* begin, std::size_t bytes);

// `bytes` of memory, not initialised; `huge` asks for huge pages.
struct FreeBlock {
  void operator()(char* block) const;
};
using Block = std::unique_ptr<char[], FreeBlock>;
Block allocate_block(std::size_t bytes, bool huge);

}  // namespace touchstone
