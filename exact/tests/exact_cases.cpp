// Prints the exact model's answers for generated cases, one line each, for
// the scikit-rf cross-check: the inputs, then S', K, mu, mu', the trial
// inductance of the crossing (or nan) and |Gamma_in| there.

#include <cstdio>
#include <cstdlib>

#include "exact/exact.hpp"
#include "exact/tests/support.hpp"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 300;
  nodal::DeviceGenerator g(4242);
  const auto put = [](exact::Complex z) { std::printf(" %.17g %.17g", z.real(), z.imag()); };
  for (int i = 0; i < count; ++i) {
    const exact::Inputs in = exact_test::random_inputs(g);
    const exact::Result r = exact::design(in);
    put(in.device_ce.s11);
    put(in.device_ce.s12);
    put(in.device_ce.s21);
    put(in.device_ce.s22);
    std::printf(" %.17g %.17g %.17g %.17g %.17g", in.freq_mhz, in.ct_pf, in.rl_ohm, in.re_ohm, in.c1_pf);
    put(r.overall.s11);
    put(r.overall.s12);
    put(r.overall.s21);
    put(r.overall.s22);
    std::printf(" %.17g %.17g %.17g", r.k, r.mu, r.mu_prime);
    const double gamma = std::abs(r.gamma_in);
    std::printf(" %.17g %.17g\n", r.l_crossing_nh, gamma);
  }
  return 0;
}
