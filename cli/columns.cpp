#include "cli/columns.hpp"

#include <charconv>
#include <cmath>
#include <complex>

namespace cli {

namespace {

template <typename Number>
std::string shortest_text(Number value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

void set(Cell& cell, std::string text) {
  cell.text = std::move(text);
  cell.present = true;
}
void set(Cell& cell, Real value) { set(cell, shortest(value.value())); }
void set(Cell& cell, std::optional<double> value) {
  if (value) set(cell, shortest(*value));
}

std::complex<double> to_double(const network::Complex& z) {
  return {static_cast<double>(z.re.value()), static_cast<double>(z.im.value())};
}

std::optional<double> finite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

std::string shortest(float value) { return shortest_text(value); }
std::string shortest(double value) { return shortest_text(value); }

const char* outcome_name(design::Outcome outcome) {
  switch (outcome) {
    case design::Outcome::oscillates: return "oscillates";
    case design::Outcome::no_inductor: return "no_inductor";
    case design::Outcome::cannot_resonate: return "cannot_resonate";
    case design::Outcome::error: return "error";
  }
  return "error";
}

Stability stability_of(const network::SParams& s) {
  const std::complex<double> s11 = to_double(s.s11), s12 = to_double(s.s12), s21 = to_double(s.s21),
                             s22 = to_double(s.s22);
  const std::complex<double> delta = s11 * s22 - s12 * s21;
  const double coupling = std::abs(s12 * s21);
  Stability result;
  result.mu = finite((1.0 - std::norm(s11)) / (std::abs(s22 - delta * std::conj(s11)) + coupling));
  result.mu_prime = finite((1.0 - std::norm(s22)) / (std::abs(s11 - delta * std::conj(s22)) + coupling));
  result.delta_mag = std::abs(delta);
  return result;
}

void fill_row(const GridPoint& where, const design::Point& point, Row& row) {
  for (Cell& cell : row) {
    cell.text.clear();
    cell.present = false;
  }
  std::size_t c = 0;
  set(row[c++], where.frequency->freq);
  set(row[c++], where.lmax);
  set(row[c++], where.ct);
  set(row[c++], where.rl);
  set(row[c++], where.re);
  set(row[c++], where.c1);
  if (point.k) set(row[c], *point.k);
  ++c;
  for (std::size_t p = 0; p < 4; ++p, c += 2) {
    if (!point.s_prime) continue;
    set(row[c], (*point.s_prime)[p].magnitude);
    set(row[c + 1], (*point.s_prime)[p].degrees);
  }
  set(row[c++], outcome_name(point.outcome));
  if (point.l_nh) set(row[c], std::to_string(*point.l_nh));
  ++c;
  const auto polar = [&row, &c](const std::optional<network::Polar>& value) {
    if (value) {
      set(row[c], value->magnitude);
      set(row[c + 1], value->degrees);
    }
    c += 2;
  };
  polar(point.gamma_load);
  if (point.c2) set(row[c], *point.c2);
  ++c;
  polar(point.gamma_input);
  polar(point.s22_prime);
  if (point.fault) set(row[c], point.fault->message + " (" + std::to_string(point.fault->code) + ")");
  ++c;
  set(row[c++], where.frequency->interpolated ? "true" : "false");
  if (point.overall) {
    const Stability stability = stability_of(*point.overall);
    set(row[c], stability.mu);
    set(row[c + 1], stability.mu_prime);
    set(row[c + 2], finite(stability.delta_mag));
  }
  c += 3;
}

}  // namespace cli
