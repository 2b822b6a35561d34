// The reader's number reading against std::from_chars on arbitrary text:
// the same status, the same bits and the same end, whatever the bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "touchstone/lines.hpp"
#include "touchstone/tests/number_reference.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* const begin = reinterpret_cast<const char*>(data);
  const char* const end = begin + size;
  const touchstone::testing::ReferenceNumber expected = touchstone::testing::reference_number(begin, end);
  const char* p = begin;
  double value = 0;
  const touchstone::NumberStatus status = touchstone::read_number(p, end, value);
  if (status != expected.status) std::abort();
  if (status != touchstone::NumberStatus::not_a_number && p != expected.next) std::abort();
  if (status == touchstone::NumberStatus::ok &&
      std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(expected.value))
    std::abort();
  return 0;
}
