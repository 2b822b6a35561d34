// Checks the sine, cosine and arctangent of the arithmetic model for every
// argument they can receive: every float x with 2^-11 <= |x| < 2^27 for the
// sine and cosine, every normal float and zero for the arctangent. The
// positive arguments are compared with a quad-precision reference (libquadmath
// sinq, cosq, atanq rounded to float); the negative ones must mirror them
// bit for bit (odd sine and arctangent, even cosine).
//
// The reference is evaluated where the double library result lies within
// candidate_width double ulps of a float midpoint (only there can a library
// that errs by less than that round to the wrong float) and on a fixed sample
// of the other arguments, which measures how far the library really errs.
//
// Reported per function, for the plain "double library, rounded once" and for
// the model (which settles hard arguments from its table):
//   - results that are not the correctly rounded float, and the worst error
//     in float ulps;
//   - hard arguments: the true value within 2 double ulps of a float midpoint,
//     where another library could round the other way;
//   - arguments within hard_case_width double ulps, which the model's table
//     must hold, and whether it holds exactly those with the right results.
//
//   verify_math [--table] [--threads N] [sine|cosine|arctan ...]
//     --table  also print the hard-case tables as C++ initialisers
// Exit status 0 when the model is correctly rounded everywhere, symmetric and
// its tables are complete and right; 1 otherwise.

#include <quadmath.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arithmetic/real.hpp"

namespace {

using Quad = __float128;

constexpr std::uint32_t sign_bit = 0x80000000u;
constexpr std::uint64_t candidate_width = 1u << 14;  // double ulps
constexpr std::uint32_t sample_mask = 4095;          // one argument in 4096
constexpr std::uint32_t block_size = 1u << 16;
constexpr double hard_width = 2.0;  // double ulps

struct Function {
  const char* name;
  std::uint32_t first_bits;  // positive arguments, inclusive
  std::uint32_t last_bits;
  bool odd;
  double (*library)(double);
  Quad (*reference)(Quad);
  float (*model)(float) noexcept;
  arithmetic::HardCaseTable (*table)() noexcept;
};

double library_sin(double x) { return std::sin(x); }
double library_cos(double x) { return std::cos(x); }
double library_atan(double x) { return std::atan(x); }
Quad reference_sin(Quad x) { return sinq(x); }
Quad reference_cos(Quad x) { return cosq(x); }
Quad reference_atan(Quad x) { return atanq(x); }

const Function functions[] = {
    {"sine", 0x3A000000u, 0x4CFFFFFFu, true, library_sin, reference_sin, arithmetic::sine_rounded,
     arithmetic::sine_hard_cases},
    {"cosine", 0x3A000000u, 0x4CFFFFFFu, false, library_cos, reference_cos, arithmetic::cosine_rounded,
     arithmetic::cosine_hard_cases},
    {"arctan", 0x00800000u, 0x7F7FFFFFu, true, library_atan, reference_atan, arithmetic::arctan_rounded,
     arithmetic::arctan_hard_cases},
};

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// Distance of a double from the nearest float midpoint, in its own ulps.
std::uint64_t midpoint_distance(double value) {
  constexpr std::uint64_t mask = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t midpoint = std::uint64_t{1} << 28;
  const std::uint64_t extra = std::bit_cast<std::uint64_t>(value) & mask;
  return extra > midpoint ? extra - midpoint : midpoint - extra;
}

Quad float_ulp(Quad value) { return scalbnq(Quad{1}, ilogbq(value) - 23); }
Quad double_ulp(Quad value) { return scalbnq(Quad{1}, ilogbq(value) - 52); }

// Distance of the true value from the nearest midpoint between two floats,
// in double ulps at that midpoint.
double true_midpoint_distance(Quad reference, float nearest) {
  const Quad magnitude = fabsq(reference);
  const float near_magnitude = std::fabs(nearest);
  const float other = magnitude > near_magnitude ? std::nextafter(near_magnitude, INFINITY)
                                                 : std::nextafter(near_magnitude, 0.0f);
  const Quad midpoint = (static_cast<Quad>(near_magnitude) + other) / 2;
  return static_cast<double>(fabsq(magnitude - midpoint) / double_ulp(midpoint));
}

double error_in_float_ulps(float result, Quad reference) {
  if (reference == 0) return result == 0.0f ? 0.0 : INFINITY;
  return static_cast<double>(fabsq(static_cast<Quad>(result) - reference) / float_ulp(reference));
}

struct Argument {
  std::uint32_t bits;
  std::uint32_t correct_bits;
  double distance;  // double ulps of the true value from a float midpoint
};

struct Tally {
  std::uint64_t arguments = 0;
  std::uint64_t reference_evaluations = 0;
  std::uint64_t library_wrong = 0;
  double library_worst_ulps = 0;
  double library_worst_double_ulps = 0;  // where the reference was evaluated
  std::uint64_t model_wrong = 0;
  double model_worst_ulps = 0;
  std::uint64_t asymmetric = 0;
  std::vector<Argument> hard;        // within hard_width
  std::vector<Argument> table_need;  // within hard_case_width
  std::vector<std::uint32_t> model_wrong_bits;

  void merge(const Tally& other) {
    arguments += other.arguments;
    reference_evaluations += other.reference_evaluations;
    library_wrong += other.library_wrong;
    library_worst_ulps = std::max(library_worst_ulps, other.library_worst_ulps);
    library_worst_double_ulps = std::max(library_worst_double_ulps, other.library_worst_double_ulps);
    model_wrong += other.model_wrong;
    model_worst_ulps = std::max(model_worst_ulps, other.model_worst_ulps);
    asymmetric += other.asymmetric;
    hard.insert(hard.end(), other.hard.begin(), other.hard.end());
    table_need.insert(table_need.end(), other.table_need.begin(), other.table_need.end());
    model_wrong_bits.insert(model_wrong_bits.end(), other.model_wrong_bits.begin(),
                            other.model_wrong_bits.end());
  }
};

void check_argument(const Function& f, std::uint32_t bits, Tally& tally) {
  const float x = std::bit_cast<float>(bits);
  const double library = f.library(static_cast<double>(x));
  const float library_float = static_cast<float>(library);
  const float model = f.model(x);
  const float mirrored = f.model(-x);
  ++tally.arguments;
  if (bits_of(mirrored) != (f.odd ? bits_of(model) ^ sign_bit : bits_of(model))) ++tally.asymmetric;

  const bool sampled = ((bits * 0x9E3779B1u) >> 20 & sample_mask) == 0;
  if (midpoint_distance(library) <= candidate_width || sampled) {
    ++tally.reference_evaluations;
    const Quad reference = f.reference(static_cast<Quad>(x));
    const float correct = static_cast<float>(reference);
    if (reference != 0) {
      tally.library_worst_double_ulps = std::max(
          tally.library_worst_double_ulps,
          static_cast<double>(fabsq(static_cast<Quad>(library) - reference) / double_ulp(reference)));
    }
    if (library_float != correct) ++tally.library_wrong;
    tally.library_worst_ulps =
        std::max(tally.library_worst_ulps, error_in_float_ulps(library_float, reference));
    if (model != correct) {
      ++tally.model_wrong;
      tally.model_wrong_bits.push_back(bits);
    }
    tally.model_worst_ulps = std::max(tally.model_worst_ulps, error_in_float_ulps(model, reference));
    if (reference != 0) {
      const double distance = true_midpoint_distance(reference, correct);
      const Argument argument{bits, bits_of(correct), distance};
      if (distance <= hard_width) tally.hard.push_back(argument);
      if (distance <= arithmetic::hard_case_width) tally.table_need.push_back(argument);
    }
    return;
  }
  // Far from a midpoint: the library's float is the correctly rounded one
  // (the sample bounds the library's error far below candidate_width), and
  // the double is close enough to the true value to measure the error.
  const double error = error_in_float_ulps(library_float, static_cast<Quad>(library));
  tally.library_worst_ulps = std::max(tally.library_worst_ulps, error);
  if (model != library_float) {
    ++tally.model_wrong;
    tally.model_wrong_bits.push_back(bits);
  }
  tally.model_worst_ulps =
      std::max(tally.model_worst_ulps, error_in_float_ulps(model, static_cast<Quad>(library)));
}

Tally run(const Function& f, int thread_count) {
  const std::uint64_t count = std::uint64_t{f.last_bits} - f.first_bits + 1;
  const std::uint64_t blocks = (count + block_size - 1) / block_size;
  std::atomic<std::uint64_t> next_block{0};
  std::vector<Tally> tallies(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint64_t block; (block = next_block.fetch_add(1)) < blocks;) {
        const std::uint64_t begin = f.first_bits + block * block_size;
        const std::uint64_t end = std::min<std::uint64_t>(begin + block_size, std::uint64_t{f.last_bits} + 1);
        for (std::uint64_t bits = begin; bits < end; ++bits)
          check_argument(f, static_cast<std::uint32_t>(bits), tallies[t]);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Tally total;
  for (const auto& tally : tallies) total.merge(tally);
  auto by_bits = [](const Argument& a, const Argument& b) { return a.bits < b.bits; };
  std::sort(total.hard.begin(), total.hard.end(), by_bits);
  std::sort(total.table_need.begin(), total.table_need.end(), by_bits);
  std::sort(total.model_wrong_bits.begin(), total.model_wrong_bits.end());
  return total;
}

// The table must hold exactly the arguments within hard_case_width, with
// their correctly rounded results.
struct TableCheck {
  std::size_t missing = 0;
  std::size_t wrong = 0;
  std::size_t superfluous = 0;
};

TableCheck check_table(const Function& f, const Tally& tally) {
  std::map<std::uint32_t, std::uint32_t> table;
  for (const auto* c = f.table().begin; c != f.table().end; ++c) table[c->argument_bits] = c->result_bits;
  TableCheck check;
  for (const auto& need : tally.table_need) {
    const auto found = table.find(need.bits);
    if (found == table.end()) {
      ++check.missing;
    } else {
      if (found->second != need.correct_bits) ++check.wrong;
      table.erase(found);
    }
  }
  check.superfluous = table.size();
  return check;
}

void print_arguments(const Function& f, const std::vector<Argument>& arguments) {
  for (const auto& a : arguments) {
    const float x = std::bit_cast<float>(a.bits);
    const double library = f.library(static_cast<double>(x));
    std::printf(
        "    x = %08X (%.9g): correctly rounded %08X (%.9g), true value %.3f double ulps from a midpoint%s\n",
        static_cast<unsigned>(a.bits), static_cast<double>(x), static_cast<unsigned>(a.correct_bits),
        static_cast<double>(std::bit_cast<float>(a.correct_bits)), a.distance,
        bits_of(static_cast<float>(library)) == a.correct_bits ? "" : "; library rounds wrongly");
  }
}

struct Options {
  bool print_table = false;
  int thread_count = 4;
  std::vector<const Function*> selected;
};

// False on an unknown argument.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0) {
      options.print_table = true;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      options.thread_count = std::max(1, std::atoi(argv[++i]));
    } else {
      const Function* found = nullptr;
      for (const auto& f : functions)
        if (std::strcmp(argv[i], f.name) == 0) found = &f;
      if (found == nullptr) return false;
      options.selected.push_back(found);
    }
  }
  if (options.selected.empty())
    for (const auto& f : functions) options.selected.push_back(&f);
  return true;
}

// Prints what one function's run found; true when it passed.
bool report(const Function& f, const Tally& tally, double seconds, const Options& options) {
  const TableCheck table = check_table(f, tally);
  const bool ok =
      tally.model_wrong == 0 && tally.asymmetric == 0 && table.missing == 0 && table.wrong == 0 &&
      tally.library_worst_double_ulps < arithmetic::hard_case_lookup_width - arithmetic::hard_case_width;
  std::printf("%s: %llu arguments %08X..%08X and their negatives, %.1f s on %d threads, reference on %llu\n",
              f.name, static_cast<unsigned long long>(tally.arguments), static_cast<unsigned>(f.first_bits),
              static_cast<unsigned>(f.last_bits), seconds, options.thread_count,
              static_cast<unsigned long long>(tally.reference_evaluations));
  std::printf("  double library rounded once: %llu not correctly rounded, worst error %.9f float ulps\n",
              static_cast<unsigned long long>(tally.library_wrong), tally.library_worst_ulps);
  std::printf("  library error where the reference was evaluated: at most %.3f double ulps\n",
              tally.library_worst_double_ulps);
  std::printf("  hard arguments (within %.0f double ulps of a float midpoint): %zu\n", hard_width,
              tally.hard.size());
  print_arguments(f, tally.hard);
  std::printf(
      "  within %u double ulps (table entries needed): %zu; table holds %td: %zu missing, %zu wrong, %zu "
      "superfluous\n",
      static_cast<unsigned>(arithmetic::hard_case_width), tally.table_need.size(),
      f.table().end - f.table().begin, table.missing, table.wrong, table.superfluous);
  std::printf("  model: %llu not correctly rounded, worst error %.9f float ulps, %llu asymmetric\n",
              static_cast<unsigned long long>(tally.model_wrong), tally.model_worst_ulps,
              static_cast<unsigned long long>(tally.asymmetric));
  for (std::size_t i = 0; i < tally.model_wrong_bits.size() && i < 10; ++i)
    std::printf("    wrong at %08X\n", static_cast<unsigned>(tally.model_wrong_bits[i]));
  std::printf("  %s\n", ok ? "PASS" : "FAIL");
  if (options.print_table) {
    std::printf("constexpr HardCase %s_table[] = {\n", f.name);
    for (const auto& a : tally.table_need)
      std::printf("    {0x%08Xu, 0x%08Xu},  // %.9g -> %.9g\n", static_cast<unsigned>(a.bits),
                  static_cast<unsigned>(a.correct_bits), static_cast<double>(std::bit_cast<float>(a.bits)),
                  static_cast<double>(std::bit_cast<float>(a.correct_bits)));
    std::printf("};\n");
  }
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: verify_math [--table] [--threads N] [sine|cosine|arctan ...]\n");
    return 2;
  }

  // A quotient below the normal range reaches the arctangent as a zero.
  bool passed = bits_of(arithmetic::arctan_rounded(0.0f)) == 0 &&
                bits_of(arithmetic::arctan_rounded(-0.0f)) == sign_bit;
  std::printf("arctan of +0 and -0: %s\n", passed ? "+0 and -0" : "WRONG");
  for (const Function* f : options.selected) {
    const auto start = std::chrono::steady_clock::now();
    const Tally tally = run(*f, options.thread_count);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    passed = report(*f, tally, seconds, options) && passed;
  }
  return passed ? 0 : 1;
}
