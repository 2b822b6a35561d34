// The Touchstone reader under arbitrary bytes. The first byte picks the file
// name (and so the port count of a version 1 file); the rest is the file.
// Every run either refuses with a message that names the file, or gives a
// device whose frequencies strictly increase and whose values are finite;
// such a device written back by the writer reads back to the same doubles.
// Reading with the network data read ahead in pieces (how many comes from
// the first byte too) gives the same device or the same message, and so
// does reading it as a stream in small windows (a few bytes at a time, as a
// pipe gives them, or by place with the next window read ahead, as a
// regular file is read; which, and whether in pieces, from the first byte's
// top bits; the window's size and the bytes a read gives from the size).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "touchstone/grammar.hpp"
#include "touchstone/input.hpp"
#include "touchstone/tests/chunked_source.hpp"
#include "touchstone/touchstone.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool finite(const touchstone::Polar& p) { return std::isfinite(p.magnitude) && std::isfinite(p.degrees); }

bool same(const touchstone::Polar& a, const touchstone::Polar& b) {
  return a.magnitude == b.magnitude && a.degrees == b.degrees;
}

bool same(const touchstone::NetworkRecord& a, const touchstone::NetworkRecord& b) {
  return a.frequency_hz == b.frequency_hz && a.frequency_mhz == b.frequency_mhz && a.line == b.line &&
         same(a.s11, b.s11) && same(a.s12, b.s12) && same(a.s21, b.s21) && same(a.s22, b.s22);
}

bool same(const touchstone::NoiseRecord& a, const touchstone::NoiseRecord& b) {
  return a.frequency_hz == b.frequency_hz && a.frequency_mhz == b.frequency_mhz && a.line == b.line &&
         a.nfmin_db == b.nfmin_db && same(a.gamma_opt, b.gamma_opt) && a.rn_ohms == b.rn_ohms;
}

bool same(const touchstone::Device& a, const touchstone::Device& b) {
  if (a.network.size() != b.network.size() || a.noise.size() != b.noise.size()) return false;
  for (std::size_t i = 0; i < a.network.size(); ++i)
    if (!same(a.network[i], b.network[i])) return false;
  for (std::size_t i = 0; i < a.noise.size(); ++i)
    if (!same(a.noise[i], b.noise[i])) return false;
  return a.name == b.name && a.version == b.version && a.version_text == b.version_text &&
         a.option_line == b.option_line && a.comments == b.comments && a.parameter == b.parameter &&
         a.reference_ohms[0] == b.reference_ohms[0] && a.reference_ohms[1] == b.reference_ohms[1] &&
         a.warnings == b.warnings;
}

// Pieces read one after another, last first.
touchstone::Parallelism in_pieces(std::size_t pieces) {
  touchstone::Parallelism parallelism;
  parallelism.run = [](std::size_t count, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = count; i-- > 0;) task(i);
  };
  parallelism.pieces = pieces;
  parallelism.minimum_bytes = 0;
  return parallelism;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"fuzz.s2p", "fuzz.ts", "-", "fuzz.s1p"};
  const std::string name = names[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const touchstone::Parallelism parallelism = in_pieces(1 + (data[0] >> 2) % 16);
  const std::size_t window = 1 + size % 61;
  const auto streamed = [&] {
    touchstone_test::ChunkedSource source(text, 1 + size % 7, (data[0] & 0x40) != 0);
    touchstone::Input input(source, window);
    return touchstone::read_device(input, name, (data[0] & 0x80) != 0 ? &parallelism : nullptr, window);
  };
  touchstone::Device device;
  try {
    device = touchstone::parse(text, name);
  } catch (const touchstone::ReadError& error) {
    const std::string shown = name == "-" ? "<stdin>" : name;
    check(std::string_view(error.what()).substr(0, shown.size() + 1) == shown + ":");
    check(!error.problem().empty());
    const auto same_error = [&error](const auto& read) {
      try {
        (void)read();
        check(false);
      } catch (const touchstone::ReadError& again) {
        check(std::string_view(again.what()) == error.what() && again.line() == error.line());
      }
    };
    same_error([&] { return touchstone::parse(text, name, &parallelism); });
    same_error(streamed);
    return 0;
  }
  check(same(touchstone::parse(text, name, &parallelism), device));
  check(same(streamed(), device));

  check(!device.network.empty());
  // Room is kept for the records a file of this size can hold, no more.
  check(device.network.capacity() <= text.size() / 18 + 64);
  check(device.version == 1 || device.version == 2);
  std::vector<touchstone::WriteRecord> records;
  for (std::size_t i = 0; i < device.network.size(); ++i) {
    const auto& r = device.network[i];
    check(std::isfinite(r.frequency_hz) && std::isfinite(r.frequency_mhz) && r.frequency_mhz >= 0);
    check(r.line >= 1);
    if (i > 0) check(r.frequency_mhz > device.network[i - 1].frequency_mhz);
    check(finite(r.s11) && finite(r.s12) && finite(r.s21) && finite(r.s22));
    records.push_back({r.frequency_mhz, r.s11, r.s12, r.s21, r.s22});
  }
  for (std::size_t i = 0; i < device.noise.size(); ++i) {
    const auto& n = device.noise[i];
    check(std::isfinite(n.frequency_mhz) && std::isfinite(n.rn_ohms) && finite(n.gamma_opt));
    if (i > 0) check(n.frequency_mhz > device.noise[i - 1].frequency_mhz);
  }
  if (device.network.size() >= 2) {
    const double low = device.network[0].frequency_mhz;
    const double high = device.network[1].frequency_mhz;
    (void)touchstone::interpolate(device, low + (high - low) / 2);
  }

  const touchstone::Device again =
      touchstone::parse(touchstone::write_v1(device.comments, records), "again.s2p");
  check(again.network.size() == device.network.size());
  for (std::size_t i = 0; i < again.network.size(); ++i) {
    const auto& a = again.network[i];
    const auto& b = device.network[i];
    check(a.frequency_mhz == b.frequency_mhz);
    check(same(a.s11, b.s11) && same(a.s12, b.s12) && same(a.s21, b.s21) && same(a.s22, b.s22));
  }
  return 0;
}
