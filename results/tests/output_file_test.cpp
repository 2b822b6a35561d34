// A large results file: every byte in place (also where pieces are handed
// over without a copy), the space reserved ahead of it given back at the
// commit, and nothing left when it is discarded.

#include "results/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A line that differs from the lines around it, so that a lost or repeated
// buffer shows.
std::string numbered_line(std::size_t i) { return std::to_string(i * 7919) + ",0.25,abc\n"; }

class LargeOutput : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("rfstage-output-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
    path_ = (directory_ / "large.csv").string();
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // About 12 MB, past the size where space is reserved ahead.
  std::string write_lines(results::OutputFile& output) const {
    std::string all;
    for (std::size_t i = 0; all.size() < (12u << 20); ++i) {
      const std::string line = numbered_line(i);
      output.write(line);
      all += line;
    }
    return all;
  }

  std::filesystem::path directory_;
  std::string path_;
};

TEST_F(LargeOutput, IsCompleteAndHoldsNoReservedSpace) {
  std::string expected;
  {
    results::OutputFile output(path_);
    expected = write_lines(output);
    output.commit();
  }
  std::ifstream in(path_, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == expected) << written.size() << " bytes written, " << expected.size() << " expected";
  struct stat file {};
  ASSERT_EQ(::stat(path_.c_str(), &file), 0);
  // Blocks of 512 bytes: the file's own, give or take its last block.
  EXPECT_LE(static_cast<std::uint64_t>(file.st_blocks) * 512, expected.size() + (1u << 20));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);
}

// Pieces large enough to be handed over without a copy, between small
// ones that are gathered: each in its place.
TEST_F(LargeOutput, TakenPiecesKeepTheirPlace) {
  std::string expected;
  {
    results::OutputFile output(path_);
    for (std::size_t i = 0; expected.size() < (12u << 20); ++i) {
      std::string small = numbered_line(i);
      output.write(small);
      expected += small;
      std::string large;
      while (large.size() < (100u << 10)) large += numbered_line(i * 1000 + large.size());
      expected += large;
      output.take(large);
      EXPECT_TRUE(large.empty());
    }
    output.commit();
  }
  std::ifstream in(path_, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == expected) << written.size() << " bytes written, " << expected.size() << " expected";
}

TEST_F(LargeOutput, DiscardedLeavesNothing) {
  {
    results::OutputFile output(path_);
    write_lines(output);
    output.discard();
  }
  EXPECT_TRUE(std::filesystem::is_empty(directory_));
}

}  // namespace
