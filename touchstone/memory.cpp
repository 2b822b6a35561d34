#include "touchstone/memory.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace touchstone {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

// The whole pages in [begin, begin + bytes): where they start and how many
// bytes they take, 0 when there is none.
std::size_t whole_pages(void*& begin, std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(begin) % page;
  const std::size_t first = misalignment == 0 ? 0 : page - misalignment;
  if (bytes <= first) return 0;
  begin = static_cast<char*>(begin) + first;
  return (bytes - first) / page * page;
}

}  // namespace

void advise_huge_pages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (const std::size_t length = whole_pages(begin, bytes); length > 0)
    ::madvise(begin, length, MADV_HUGEPAGE);
#endif
}

void prefault([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (const std::size_t length = whole_pages(begin, bytes); length > 0)
    ::madvise(begin, length, MADV_POPULATE_WRITE);
#endif
}

void FreeBlock::operator()(char* block) const { std::free(block); }

Block allocate_block(std::size_t bytes, bool huge) {
  // Aligned to a huge page, so that all of it can be in huge pages.
  const std::size_t size = huge ? (bytes + huge_page - 1) / huge_page * huge_page : bytes;
  void* block = huge ? std::aligned_alloc(huge_page, size) : std::malloc(size);
  if (!block) throw std::bad_alloc();
  if (huge) advise_huge_pages(block, size);
  return Block(static_cast<char*>(block));
}

}  // namespace touchstone
