// The guessed binary search against a scan, for guesses right and wrong.

#include "exact/first_true.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

TEST(FirstTrue, AnyGuessGivesTheScansAnswer) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double lo, hi, threshold, guess;
  };
  const Case cases[] = {
      {1, 100, 37, 37},  {1, 100, 37, 36},  {1, 100, 37, 38},  {1, 100, 37, 36.5}, {1, 100, 37, 1},
      {1, 100, 37, 99},  {1, 100, 37, 100}, {1, 100, 37, -5},  {1, 100, 37, 1e30}, {1, 100, 37, nan},
      {1, 100, 37, inf}, {1, 100, 1, 1},    {1, 100, 1, 50},   {1, 100, 100, 99},  {1, 100, 100, 100},
      {5, 5, 5, 5},      {5, 5, 5, 4},      {1, 100, 101, 50},  // never true: no answer
      {1, 100, 0, 50},                                          // true from lo on
  };
  for (const Case& c : cases) {
    // False below the threshold and true from it on, the single step a binary search relies on:
    // for threshold 37, 36 fails and 37 holds.
    const auto holds = [&c](double n) { return n >= c.threshold; };
    // Stays empty when nothing up to hi holds, as with threshold 101 and hi 100, so first_true
    // must then return an empty optional too.
    std::optional<double> scanned;
    for (double n = c.lo; n <= c.hi; ++n)
      if (holds(n)) {
        scanned = n;
        break;
      }
    EXPECT_EQ(exact::first_true(c.lo, c.hi, holds, c.guess), scanned)
        << "[" << c.lo << ", " << c.hi << "] first true at " << c.threshold << ", guess " << c.guess;
  }
}

TEST(FirstTrue, ARightGuessCostsThreeEvaluations) {
  int evaluations = 0;
  // Captures the counter by reference, so calls made inside first_true show up in the check below.
  const auto holds = [&evaluations](double n) {
    ++evaluations;
    return n >= 12345.0;
  };
  // The range holds 2^24 whole numbers, so plain halving would need about 24 evaluations; 12345
  // holding and 12344 failing settles it at once.
  EXPECT_EQ(exact::first_true(1.0, 16777216.0, holds, 12345.0), 12345.0);
  EXPECT_EQ(evaluations, 3);  // hi, the guess, and the one below it
}

}  // namespace
