// The threads that read a device file: every task runs once, a task's
// exception reaches the caller after all threads ended, and a large file
// read on several threads gives the device read on one.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/reading_tasks.hpp"

namespace {

TEST(ReadingTasks, EveryTaskRunsOnce) {
  for (const unsigned threads : {1u, 2u, 7u, 64u}) {
    std::vector<std::atomic<int>> runs(100);
    run::run_tasks(threads, runs.size(), [&runs](std::size_t i) { runs[i].fetch_add(1); });
    for (const auto& count : runs) EXPECT_EQ(count.load(), 1) << threads << " threads";
  }
}

TEST(ReadingTasks, ATasksExceptionReachesTheCaller) {
  std::atomic<int> runs{0};
  EXPECT_THROW(run::run_tasks(4, 50,
                              [&runs](std::size_t i) {
                                runs.fetch_add(1);
                                if (i == 17) throw std::bad_alloc();
                              }),
               std::bad_alloc);
  EXPECT_EQ(runs.load(), 50);
}

TEST(ReadingTasks, LargeFileOnThreadsEqualsOneThread) {
  std::string text = "! large\n# GHZ S RI R 75\n";
  for (int i = 1; text.size() < (3u << 20); ++i) {
    text += std::to_string(i) + " 0.5 -0.25 0.125 0.0625 " + std::to_string(i % 97) + " 1.5 0.25 -0.75\n";
    if (i % 1000 == 0) text += "! a comment\n";
  }
  const touchstone::Device one = touchstone::parse(text, "large.s2p");
  const touchstone::Parallelism parallelism = run::reading_parallelism(8);
  const touchstone::Device eight = touchstone::parse(text, "large.s2p", &parallelism);
  ASSERT_EQ(one.network.size(), eight.network.size());
  for (std::size_t i = 0; i < one.network.size(); ++i) {
    const auto& a = one.network[i];
    const auto& b = eight.network[i];
    ASSERT_TRUE(a.line == b.line && a.frequency_hz == b.frequency_hz && a.s11.magnitude == b.s11.magnitude &&
                a.s12.degrees == b.s12.degrees && a.s21.magnitude == b.s21.magnitude &&
                a.s22.degrees == b.s22.degrees)
        << "record " << i;
  }
  text += "1 2 3\n";  // a frequency that does not increase, on the last line
  const auto message = [&text](const touchstone::Parallelism* p) {
    try {
      (void)touchstone::parse(text, "large.s2p", p);
    } catch (const touchstone::ReadError& error) {
      return std::string(error.what());
    }
    return std::string();
  };
  EXPECT_FALSE(message(nullptr).empty());
  EXPECT_EQ(message(&parallelism), message(nullptr));
}

}  // namespace
