#pragma once
// The columns of the results, shared by the CSV and JSON writers: their
// names, what kind of value each holds, and the text of one point's cells.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "cli/grid.hpp"
#include "design/point.hpp"

namespace cli {

enum class CellKind { number, text, boolean };

struct Column {
  std::string_view name;
  CellKind kind;
};

// The classic columns, then the ones added after `error`.
inline constexpr std::array<Column, 29> columns = {{
    {"freq_mhz", CellKind::number},
    {"lmax_nh", CellKind::number},
    {"ct_pf", CellKind::number},
    {"rl_ohm", CellKind::number},
    {"re_ohm", CellKind::number},
    {"c1_pf", CellKind::number},
    {"k", CellKind::number},
    {"s11_mag", CellKind::number},
    {"s11_deg", CellKind::number},
    {"s12_mag", CellKind::number},
    {"s12_deg", CellKind::number},
    {"s21_mag", CellKind::number},
    {"s21_deg", CellKind::number},
    {"s22_mag", CellKind::number},
    {"s22_deg", CellKind::number},
    {"outcome", CellKind::text},
    {"l_nh", CellKind::number},
    {"gamma_load_mag", CellKind::number},
    {"gamma_load_deg", CellKind::number},
    {"c2_pf", CellKind::number},
    {"gamma_input_mag", CellKind::number},
    {"gamma_input_deg", CellKind::number},
    {"s22_prime_mag", CellKind::number},
    {"s22_prime_deg", CellKind::number},
    {"error", CellKind::text},
    {"interpolated", CellKind::boolean},
    {"mu", CellKind::number},
    {"mu_prime", CellKind::number},
    {"delta_mag", CellKind::number},
}};

inline constexpr std::size_t column_count = columns.size();

// One cell: its text (a number as the shortest decimal that reads back to
// the same value, "true"/"false", or plain text), or empty.
struct Cell {
  std::string text;
  bool present = false;
};

using Row = std::array<Cell, column_count>;

// The cells of one point. `row` is reused from point to point so that its
// strings keep their storage.
void fill_row(const GridPoint& where, const design::Point& point, Row& row);

// The shortest decimal that reads back to the same single or double.
std::string shortest(float value);
std::string shortest(double value);

const char* outcome_name(design::Outcome outcome);

// The Edwards-Sinsky stability factors and |det S| of S11'..S22', in double
// from the singles; nullopt where a factor is not finite (a zero
// denominator).
struct Stability {
  std::optional<double> mu, mu_prime;
  double delta_mag = 0.0;
};
Stability stability_of(const network::SParams& s);

}  // namespace cli
