// touchstone_tool dump [-j THREADS] FILE
//   What the reader makes of FILE ("-": standard input), read on THREADS
//   threads as the design mode reads it, one line per record, numbers as
//   %.17g:
//     network FREQ_HZ FREQ_MHZ S11_RE S11_IM S12_RE S12_IM S21_RE S21_IM S22_RE S22_IM
//     noise FREQ_HZ NFMIN_DB GAMMA_OPT_RE GAMMA_OPT_IM RN_OHMS
//     warning TEXT
//   A file the reader refuses: its message on stderr, exit status 1.
// touchstone_tool write-singles FILE SEED COUNT
//   Writes COUNT random records of singles to FILE with the writer and prints
//   the bits of each single as hexadecimal, nine per line in file order
//   (f, S11, S21, S12, S22 as magnitude and angle).

#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "touchstone/touchstone.hpp"

namespace {

// Tasks on `threads` threads, pieces as the design mode cuts them.
touchstone::Parallelism on_threads(unsigned threads) {
  touchstone::Parallelism parallelism;
  if (threads <= 1) return parallelism;
  parallelism.run = [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i = next++; i < count; i = next++) task(i);
    };
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  };
  parallelism.pieces = std::size_t{threads} * 4;
  return parallelism;
}

int dump(const std::string& path, unsigned threads) {
  touchstone::Device device;
  const touchstone::Parallelism parallelism = on_threads(threads);
  try {
    device = touchstone::read_file(path, &parallelism);
  } catch (const touchstone::ReadError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  for (const auto& record : device.network) {
    std::printf("network %.17g %.17g", record.frequency_hz, record.frequency_mhz);
    for (const auto& value : {record.s11, record.s12, record.s21, record.s22}) {
      const auto c = touchstone::to_complex(value);
      std::printf(" %.17g %.17g", c.real(), c.imag());
    }
    std::printf("\n");
  }
  for (const auto& record : device.noise) {
    const auto gamma = touchstone::to_complex(record.gamma_opt);
    std::printf("noise %.17g %.17g %.17g %.17g %.17g\n", record.frequency_hz, record.nfmin_db, gamma.real(),
                gamma.imag(), record.rn_ohms);
  }
  for (const auto& warning : device.warnings) std::printf("warning %s\n", warning.c_str());
  return 0;
}

int write_singles(const std::string& path, unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> magnitude(0.0f, 5.0f);
  std::uniform_real_distribution<float> angle(-400.0f, 400.0f);
  std::uniform_real_distribution<float> step(0.001f, 50.0f);
  std::vector<touchstone::SingleWriteRecord> records;
  float frequency = step(random);
  for (int i = 0; i < count; ++i) {
    const auto polar = [&] { return touchstone::BasicPolar<float>{magnitude(random), angle(random)}; };
    touchstone::SingleWriteRecord record{frequency, polar(), polar(), polar(), polar()};
    if (i % 7 == 3) record.s12 = {0.0f, -0.0f};  // zeros and a negative zero
    records.push_back(record);
    frequency += step(random);
  }
  std::ofstream(path, std::ios::binary)
      << touchstone::write_v1({"written by touchstone_tool", "second line"}, records);
  for (const auto& record : records) {
    std::printf("%08" PRIx32, std::bit_cast<std::uint32_t>(record.frequency_mhz));
    for (const auto& value : {record.s11, record.s21, record.s12, record.s22}) {
      std::printf(" %08" PRIx32 " %08" PRIx32, std::bit_cast<std::uint32_t>(value.magnitude),
                  std::bit_cast<std::uint32_t>(value.degrees));
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "dump") return dump(args[1], 1);
  if (args.size() == 4 && args[0] == "dump" && args[1] == "-j")
    return dump(args[3], static_cast<unsigned>(std::stoul(args[2])));
  if (args.size() == 4 && args[0] == "write-singles") {
    return write_singles(args[1], static_cast<unsigned>(std::stoul(args[2])), std::stoi(args[3]));
  }
  std::fprintf(stderr, "usage: touchstone_tool dump [-j THREADS] FILE | write-singles FILE SEED COUNT\n");
  return 2;
}
