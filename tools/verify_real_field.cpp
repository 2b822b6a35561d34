// Checks REAL_FIELD for every float the arithmetic can hold: both zeros (and
// every pattern with exponent field 0, which the model reads as zero) and
// every normal number of both signs, against the independent derivation of
// console/tests/real_field_reference.hpp. Also counts, for information, the
// floats whose text would change if the 16 leading digits were rounded
// instead of truncated.
//
//   verify_real_field [STRIDE]   checks every STRIDE-th magnitude (default 1)

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arithmetic/real.hpp"
#include "console/real_field.hpp"
#include "console/tests/real_field_reference.hpp"

namespace {

// Doubles as the number of patterns whose exponent field is 0, which is how check_zeros uses it as
// its loop bound.
constexpr std::uint32_t first_normal = 0x00800000u;
constexpr std::uint32_t end_of_normals = 0x7F800000u;  // the infinity pattern
constexpr std::uint32_t sign_bit = 0x80000000u;
// The normal magnitudes span 0x7F000000 patterns, which 2^20 divides exactly into 2032 blocks, so
// the last block ends at end_of_normals and never reaches the infinity pattern.
constexpr std::uint32_t block_size = 1u << 20;
constexpr int thread_count = 4;
constexpr std::size_t mismatches_shown = 10;

// Shared by the worker threads: the counters are atomic, while the list of texts needs shown_lock.
// main reads the list without the lock, but only after joining the workers.
struct Tally {
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::atomic<std::uint64_t> rounding_sensitive{0};  // magnitudes only
  std::mutex shown_lock;
  std::vector<std::string> shown;

  void mismatch(std::uint32_t bits, const std::string& got, const std::string& want) {
    ++mismatches;
    // The count above needs no lock and covers every mismatch. The list keeps the first ten to
    // arrive, which with several threads need not be the ten smallest patterns.
    const std::lock_guard lock(shown_lock);
    if (shown.size() < mismatches_shown) {
      char line[128];
      std::snprintf(line, sizeof line, "  %08X (%.9g): got \"%s\", want \"%s\"", static_cast<unsigned>(bits),
                    static_cast<double>(std::bit_cast<float>(bits)), got.c_str(), want.c_str());
      shown.emplace_back(line);
    }
  }
};

void check(std::uint32_t bits, const std::string& want, Tally& tally) {
  const std::string got = console::REAL_FIELD(arithmetic::Real::of_bits(bits));
  if (got != want) tally.mismatch(bits, got, want);
}

// Every pattern with exponent field 0, both signs: the model's zeros.
void check_zeros(Tally& tally) {
  // One expected text serves both signs, so a pattern with the sign bit set must print exactly as
  // positive zero does.
  const std::string zero = real_field_reference::real_field(0.0f);
  std::uint64_t count = 0;
  // Covers all 8,388,608 fractions, which makes 16,777,216 checks with both signs. The stride is
  // not applied here.
  for (std::uint32_t fraction = 0; fraction < first_normal; ++fraction) {
    check(fraction, zero, tally);
    check(fraction | sign_bit, zero, tally);
    count += 2;
  }
  // Counted locally and added once, so that the shared atomic is not touched for every pattern;
  // check_block does the same.
  tally.checked += count;
}

// One block of magnitudes; each magnitude is checked with both signs.
void check_block(std::uint32_t begin, std::uint32_t end, std::uint32_t stride, Tally& tally) {
  std::uint64_t count = 0;
  std::uint64_t sensitive = 0;
  // Stepping starts afresh at each block's begin, so a stride that does not divide 2^20 leaves a
  // shorter step at the block border, and the first magnitude of each block is checked at any
  // stride.
  for (std::uint32_t bits = begin; bits < end; bits += stride) {
    const float x = std::bit_cast<float>(bits);
    // The digits are worked out once per magnitude and reused for the negative value and for the
    // rounded variant.
    const real_field_reference::LeadingDigits leading = real_field_reference::leading_digits(x);
    const std::string positive = real_field_reference::real_field(x, leading);
    check(bits, positive, tally);
    check(bits | sign_bit, real_field_reference::real_field(-x, leading), tally);
    count += 2;
    // Only the positive text is compared, so this counts magnitudes; main doubles the figure to
    // give floats.
    if (real_field_reference::real_field(x, leading, real_field_reference::SixteenDigits::rounded) !=
        positive)
      ++sensitive;
  }
  tally.checked += count;
  tally.rounding_sensitive += sensitive;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number makes strtoul return 0, which the range check below turns into the
  // usage message.
  const std::uint32_t stride = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1;
  if (stride == 0 || stride > block_size) {
    std::fprintf(stderr, "usage: verify_real_field [STRIDE], 1 <= STRIDE <= %u\n", block_size);
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  Tally tally;
  check_zeros(tally);

  std::atomic<std::uint32_t> next_block{first_normal};
  std::atomic<unsigned> blocks_done{0};
  const unsigned block_total = (end_of_normals - first_normal) / block_size;
  auto worker = [&] {
    for (;;) {
      // fetch_add hands each block to exactly one worker. At the end each of the four workers
      // overshoots once, which stays far below the 32-bit limit.
      const std::uint32_t begin = next_block.fetch_add(block_size);
      if (begin >= end_of_normals) return;
      check_block(begin, begin + block_size, stride, tally);
      // The incremented value is unique to one worker, so each multiple of 128 is reported once.
      const unsigned done = ++blocks_done;
      if (done % 128 == 0) std::fprintf(stderr, "  %u of %u blocks\n", done, block_total);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < thread_count; ++i) threads.emplace_back(worker);
  for (std::thread& thread : threads) thread.join();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("REAL_FIELD: %llu bit patterns checked (stride %u), %llu mismatches, %.1f s\n",
              static_cast<unsigned long long>(tally.checked.load()), static_cast<unsigned>(stride),
              static_cast<unsigned long long>(tally.mismatches.load()), seconds);
  for (const std::string& line : tally.shown) std::printf("%s\n", line.c_str());
  std::printf(
      "for information: %llu magnitudes (%llu floats with both signs) would print differently with the 16 "
      "leading digits rounded instead of truncated\n",
      static_cast<unsigned long long>(tally.rounding_sensitive.load()),
      static_cast<unsigned long long>(2 * tally.rounding_sensitive.load()));
  return tally.mismatches == 0 ? 0 : 1;
}
