/*
 * Turns one calculated point into the text cells of a result row, and decides which columns a run
 * shows. fill_row() empties the row, lets the filler of the point's model write its part and then
 * adds the series columns if the point has them. The fillers address cells by position, so their
 * order of writing must match the `columns` table, and a missing value must still move the
 * position on. Every row has cells for all columns; shown_columns() gives the indices that a
 * writer picks out of it.
 */
#include "cli/columns.hpp"

#include <charconv>
#include <cmath>
#include <complex>
#include <concepts>

namespace cli {

namespace {

template <typename Number>
std::string shortest_text(Number value) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
  // are enough. to_chars() writes no terminating zero, hence the string is cut at result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

void set(Cell& cell, std::string text) {
  cell.text = std::move(text);
  cell.present = true;
}
void set(Cell& cell, Real value) { set(cell, shortest(value.value())); }
// An absent value leaves the cell as it was, which is empty because fill_row() has cleared it.
void set(Cell& cell, std::optional<double> value) {
  if (value) set(cell, shortest(*value));
}
// Only for bool: a double must not take this overload by conversion.
template <typename Flag>
requires std::same_as<Flag, bool>
void set(Cell& cell, Flag value) { set(cell, std::string(value ? "true" : "false")); }

std::complex<double> to_double(const network::Complex& z) {
  return {static_cast<double>(z.re.value()), static_cast<double>(z.im.value())};
}

// Infinities and NaN become nullopt here, and so end up as empty cells instead of text that is not
// a number.
std::optional<double> finite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Writes the cells from a column on, in order.
class RowFiller {
 public:
  RowFiller(Row& row, std::size_t first) : row_(row), c_(first) {}
  Cell& next() { return row_[c_++]; }
  void skip(std::size_t count = 1) { c_ += count; }
  // A double, empty where not finite.
  void number(double value) { set(next(), finite(value)); }
  // Magnitude and degrees of a complex double; both empty unless finite.
  void polar(exact::Complex z) {
    if (std::isfinite(z.real()) && std::isfinite(z.imag())) {
      set(next(), finite(std::abs(z)));
      set(next(), finite(std::arg(z) * 180.0 / exact::pi));
    } else {
      // The position moves past both cells although nothing is written; otherwise all later values
      // would land two columns too far left.
      skip(2);
    }
  }
  std::size_t at() const { return c_; }

 private:
  Row& row_;
  std::size_t c_;
};

// column_index() returns column_count for an unknown name, so renaming or moving one of these
// columns breaks the build at the assertion below and does not shift the output.
constexpr std::size_t series_column = column_index("series");
// fill_classic and fill_exact write the columns in this order.
static_assert(column_index("k") == 6 && column_index("error") == 24 && column_index("model") == 29 &&
              column_index("l_crossing_nh") == 33 && series_column == 36);

void fill_classic(const GridPoint& where, const design::Point& point, Row& row) {
  std::size_t c = 0;
  set(row[c++], where.frequency->freq);
  set(row[c++], where.lmax);
  set(row[c++], where.ct);
  set(row[c++], where.rl);
  set(row[c++], where.re);
  set(row[c++], where.c1);
  if (point.k) set(row[c], *point.k);
  // Advanced outside the `if`, so that a missing k leaves its own cell empty and the S' values
  // still start at column 7.
  ++c;
  // Four parameters of two cells each fill columns 7 to 14. The step of 2 sits in the loop header
  // so that `continue` also takes it.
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
    // Moves on even without a value, as the columns after it depend on it.
    c += 2;
  };
  polar(point.gamma_load);
  if (point.c2) set(row[c], *point.c2);
  ++c;
  polar(point.gamma_input);
  polar(point.s22_prime);
  if (point.fault) set(row[c], point.fault->message + " (" + std::to_string(point.fault->code) + ")");
  ++c;
  set(row[c++], where.frequency->interpolated);
  if (point.overall) {
    const Stability stability = stability_of(*point.overall);
    set(row[c], stability.mu);
    set(row[c + 1], stability.mu_prime);
    set(row[c + 2], finite(stability.delta_mag));
  }
  c += 3;
  set(row[c++], std::string("classic"));
  set(row[c++], finite(where.frequency->cb_epsilon));
  set(row[c++], finite(where.frequency->cb_delta));
  set(row[c++], first_order_unreliable(*where.frequency));
}

void fill_exact(const GridPoint& where, const exact::Result& r, Row& row) {
  RowFiller f(row, 0);
  for (const double input : {where.frequency->freq_mhz, where.exact.lmax, where.exact.ct, where.exact.rl,
                             where.exact.re, where.exact.c1})
    f.number(input);
  // S' exists unless the conversion failed before the search began.
  const bool overall = r.outcome != exact::Outcome::error || r.trial_nh != 0;
  if (overall) {
    f.number(r.k);
    for (const exact::Complex z : {r.overall.s11, r.overall.s12, r.overall.s21, r.overall.s22}) f.polar(z);
  } else {
    // Nine cells: k, then magnitude and angle of four parameters.
    f.skip(9);
  }
  set(f.next(), std::string(exact::outcome_name(r.outcome)));
  f.number(r.l_nh);
  f.polar(r.gamma_load);
  f.number(r.c2_pf);
  f.polar(r.gamma_input);
  f.polar(r.s22_prime);
  if (r.outcome == exact::Outcome::error)
    set(f.next(), r.error);
  else
    f.skip();
  set(f.next(), where.frequency->interpolated);
  if (overall) {
    f.number(r.mu);
    f.number(r.mu_prime);
    f.number(r.delta_mag);
  } else {
    f.skip(3);
  }
  set(f.next(), std::string("exact"));
  f.skip(3);  // the classic model's first-order sizes
  f.number(r.l_crossing_nh);
  if (overall)
    set(f.next(), r.grid_stepped_over);
  else
    f.skip();
  // Whether the inductance exceeds LMAX is a question only if one was found; a non-finite l_nh
  // leaves the cell empty, not "false".
  if (std::isfinite(r.l_nh))
    set(f.next(), r.above_lmax);
  else
    f.skip();
}

void fill_series(const exact::Built& b, exact::Series series, Row& row) {
  RowFiller f(row, series_column);
  set(f.next(), std::string(series_name(series)));
  // The series name is already written, so an invalid combination still shows which series was
  // asked for, with the other series cells empty.
  if (!b.valid) return;
  f.number(b.l_series_nh);
  f.number(b.c2_series_pf);
  f.polar(b.gamma_input_series);
  f.polar(b.s22_prime_series);
  f.polar(b.loop_gain);
  set(f.next(), b.oscillates);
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
  // Reached only by a value outside the enumeration. Leaving `default` out of the switch lets a
  // compiler warn when a new outcome has no name.
  return "error";
}

const char* series_name(exact::Series series) {
  switch (series) {
    case exact::Series::E12: return "E12";
    case exact::Series::E24: return "E24";
    case exact::Series::E96: return "E96";
  }
  return "E24";
}

// The classic S' in double, measured by the exact model's own functions.
Stability stability_of(const network::SParams& s) {
  const exact::SParams overall{to_double(s.s11), to_double(s.s12), to_double(s.s21), to_double(s.s22)};
  Stability result;
  result.mu = finite(exact::mu(overall));
  result.mu_prime = finite(exact::mu_prime(overall));
  // Passed on unfiltered, unlike the two factors above; fill_classic() applies finite() to it when
  // it writes the cell.
  result.delta_mag = exact::delta_mag(overall);
  return result;
}

// `continue` inside the switch skips the column, while `break` goes on to the push. An exact run
// without series shows the 30 common columns and 3 of its own, 33 in all.
std::vector<std::size_t> shown_columns(const ModelSettings& settings) {
  std::vector<std::size_t> shown;
  for (std::size_t c = 0; c < column_count; ++c) {
    switch (columns[c].shown) {
      case Shown::always: break;
      case Shown::classic:
        if (settings.model != Model::classic) continue;
        break;
      case Shown::exact:
        if (settings.model != Model::exact) continue;
        break;
      case Shown::series:
        if (!settings.series) continue;
        break;
    }
    shown.push_back(c);
  }
  return shown;
}

void fill_row(const GridPoint& where, const PointResult& point, Row& row) {
  // The fillers write only the values that exist, so in a reused row anything not cleared here
  // would appear as the previous point's value.
  for (Cell& cell : row) {
    cell.text.clear();
    cell.present = false;
  }
  if (point.model == Model::classic)
    fill_classic(where, point.classic, row);
  else
    fill_exact(where, point.exact, row);
  if (point.series) fill_series(*point.series, point.series_kind, row);
}

}  // namespace cli
