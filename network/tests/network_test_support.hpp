#pragma once
// Small helpers shared by the network model tests.

#include <functional>

#include "arithmetic/run_time_error.hpp"
#include "network/complex.hpp"

namespace network_test {

inline network::Real r(float v) { return network::Real::of(v); }
inline network::Complex c(float re, float im) { return {r(re), r(im)}; }

// Runs the computation and returns the code of the math fault it raised, or
// 0 when it raised none.
inline int fault_code(const std::function<void()>& computation) {
  try {
    computation();
  } catch (const arithmetic::RunTimeError& error) {
    return error.code();
  }
  return 0;
}

}  // namespace network_test
