#pragma once
// The first whole n in [lo, hi] where a predicate that is false, then true,
// holds: a binary search that first tries a guess near the answer.

#include <cmath>
#include <limits>
#include <optional>

namespace exact {

// A guess near the answer (a closed form, say) is tried first: holds(g) and
// not holds(g - 1) settle it in two evaluations. Any guess only narrows the
// bracket, so the answer never depends on it.
template <typename Predicate>
std::optional<double> first_true(double lo, double hi, Predicate holds,
                                 double guess = std::numeric_limits<double>::quiet_NaN()) {
  if (lo > hi || !holds(hi)) return std::nullopt;
  guess = std::floor(guess);
  if (guess >= lo && guess < hi) {
    if (holds(guess)) {
      hi = guess;
      if (lo < hi && !holds(hi - 1.0)) lo = hi;
    } else {
      lo = guess + 1.0;
      if (lo < hi && holds(lo)) hi = lo;
    }
  }
  while (lo < hi) {
    const double mid = std::floor(0.5 * (lo + hi));
    if (holds(mid))
      hi = mid;
    else
      lo = mid + 1.0;
  }
  return lo;
}

}  // namespace exact
