// Reading as a stream: the first error ends the reading without waiting
// for more input, and memory stays bounded whatever comes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "touchstone/grammar.hpp"
#include "touchstone/input.hpp"
#include "touchstone/lines.hpp"
#include "touchstone/tests/chunked_source.hpp"
#include "touchstone/touchstone.hpp"

namespace {

// Tasks run in turn on the calling thread.
touchstone::Parallelism in_turn() {
  touchstone::Parallelism parallelism;
  parallelism.run = [](std::size_t count, const std::function<void(std::size_t)>& task) {
    for (std::size_t i = 0; i < count; ++i) task(i);
  };
  parallelism.pieces = 4;
  parallelism.minimum_bytes = 0;
  return parallelism;
}

// The message read_file gives for a pipe whose writer wrote `text` and
// keeps it open; "" when no error came within ten seconds.
std::string error_from_open_pipe(const std::string& text, const touchstone::Parallelism* parallelism) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  auto reading = std::async(std::launch::async, [&]() -> std::string {
    try {
      touchstone::read_file(path, parallelism);
      return "read without an error";
    } catch (const touchstone::ReadError& error) {
      return error.what();
    }
  });
  const bool ended = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  ::close(ends[1]);  // lets a reading that waits for more end, so that the test can end too
  std::string message = reading.get();
  ::close(ends[0]);
  return ended ? message : "";
}

TEST(StreamReading, TheFirstErrorEndsTheReadingOfAPipeThatStaysOpen) {
  const touchstone::Parallelism parallelism = in_turn();
  const std::string fd_path = "/dev/fd/";
  const std::string first = error_from_open_pipe("garbage\n", nullptr);
  EXPECT_NE(first.find(":1: data before the option line"), std::string::npos) << first;
  EXPECT_EQ(first.rfind(fd_path, 0), 0u) << first;
  std::string text = "# MHZ S MA R 50\n";
  for (int i = 1; i <= 2000; ++i) text += std::to_string(i) + " 0.5 10 0.1 20 2 30 0.4 40\n";
  text += "2001 0.5 10 x\n";
  for (const touchstone::Parallelism* threads :
       {static_cast<const touchstone::Parallelism*>(nullptr), &parallelism}) {
    const std::string later = error_from_open_pipe(text, threads);
    EXPECT_NE(later.find(":2002: the value 'x' is not a number"), std::string::npos) << later;
  }
}

// Bytes that never end, and never hold a line end.
class EndlessZeros : public touchstone::Source {
 public:
  std::size_t read(char* into, std::size_t size) override {
    std::memset(into, 0, size);
    given += size;
    return size;
  }
  std::size_t given = 0;
};

TEST(StreamReading, EndlessInputWithoutLineEndsIsRefusedAtItsFirstLine) {
  EndlessZeros zeros;
  touchstone::Input input(zeros, std::size_t{1} << 16);
  try {
    touchstone::read_device(input, "/dev/zero", nullptr, std::size_t{1} << 16);
    FAIL() << "accepted";
  } catch (const touchstone::ReadError& error) {
    EXPECT_EQ(error.line(), 1);
    EXPECT_STREQ(
        error.what(),
        "/dev/zero:1: this line is longer than 1048576 bytes: not a Touchstone file, or not in lines "
        "ended by LF, CR LF or CR");
  }
  // One line's room and a window more at most.
  EXPECT_LE(zeros.given, touchstone::longest_line + 2 + (std::size_t{1} << 17));
}

TEST(StreamReading, LinesUpToTheLongestAreRead) {
  const std::string head = "# MHZ S MA R 50\n1 1 0 1 0 1 0 1 0 !";
  const std::string longest =
      head.substr(head.find('\n') + 1) + std::string(touchstone::longest_line - 19, 'c');
  ASSERT_EQ(longest.size(), touchstone::longest_line);
  // In memory, and as a stream in small windows.
  const std::function<touchstone::Device(const std::string&)> reads[] = {
      [](const std::string& text) { return touchstone::parse(text, "long.s2p"); },
      [](const std::string& text) {
        touchstone_test::ChunkedSource source(text, 100000, false);
        touchstone::Input input(source, 4096);
        return touchstone::read_device(input, "long.s2p", nullptr, 4096);
      }};
  for (const auto& read : reads) {
    for (const char* end : {"\n", "\r\n", "\r", ""}) {
      const std::string text = "# MHZ S MA R 50\n" + longest + end;
      EXPECT_EQ(read(text).network.size(), 1u) << "end " << end;
      try {
        read("# MHZ S MA R 50\n" + longest + "c" + end);
        FAIL() << "a longer line was read";
      } catch (const touchstone::ReadError& error) {
        EXPECT_EQ(error.line(), 2);
        EXPECT_NE(std::string(error.what()).find("longer than 1048576 bytes"), std::string::npos);
      }
    }
  }
}

}  // namespace
