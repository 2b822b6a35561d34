// The write-behind thread writes every buffer once, in order, and a failed
// write reaches the caller with nothing after it written.

#include "run/write_behind.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(WriteBehind, WritesEveryBufferInOrder) {
  std::string written;
  {
    // The inner block destroys the writer before written is compared, and written is declared
    // outside it because the writer's callback appends to it.
    run::WriteBehind behind([&written](std::string_view bytes) { written.append(bytes); });
    std::string buffer;
    for (int i = 0; i < 1000; ++i) {
      buffer = std::to_string(i) + ",";
      behind.push(buffer);
      // push() leaves the caller's buffer empty, ready for the next text.
      EXPECT_TRUE(buffer.empty());
    }
    behind.drain();
  }
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += std::to_string(i) + ",";
  EXPECT_EQ(written, expected);
}

TEST(WriteBehind, AFailedWriteReachesTheCallerAndEndsTheWriting) {
  std::string written;
  run::WriteBehind behind([&written](std::string_view bytes) {
    if (bytes == "3") throw std::runtime_error("disk full");
    written.append(bytes);
  });
  std::string buffer;
  bool thrown = false;
  // The failure may surface at a later push() or only at drain(), so the try covers both.
  try {
    for (int i = 0; i < 100; ++i) {
      buffer = std::to_string(i);
      behind.push(buffer);
    }
    behind.drain();
  } catch (const std::runtime_error& error) {
    thrown = true;
    EXPECT_STREQ(error.what(), "disk full");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(written, "012");
  // The failure is kept after it was reported once: a second drain() throws again.
  EXPECT_THROW(behind.drain(), std::runtime_error);
}

}  // namespace
