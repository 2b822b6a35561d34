#pragma once
// The columns of the results, shared by the CSV and JSON writers: their
// names, what kind of value each holds, which of them a run shows, and the
// text of one point's cells.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grid.hpp"
#include "cli/point_result.hpp"

namespace cli {

enum class CellKind { number, text, boolean };

// Which runs show a column.
enum class Shown { always, classic, exact, series };

struct Column {
  std::string_view name;
  CellKind kind;
  Shown shown = Shown::always;
};

// Every column, in output order: the classic ones, then those added after
// `error`. A run shows the `always` ones, those of its model, and the
// series columns with --series.
inline constexpr std::array<Column, 46> columns = {{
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
    {"model", CellKind::text},
    {"cb_epsilon", CellKind::number, Shown::classic},
    {"cb_delta", CellKind::number, Shown::classic},
    {"first_order_unreliable", CellKind::boolean, Shown::classic},
    {"l_crossing_nh", CellKind::number, Shown::exact},
    {"grid_stepped_over", CellKind::boolean, Shown::exact},
    {"above_lmax", CellKind::boolean, Shown::exact},
    {"series", CellKind::text, Shown::series},
    {"l_series_nh", CellKind::number, Shown::series},
    {"c2_series_pf", CellKind::number, Shown::series},
    {"gamma_input_series_mag", CellKind::number, Shown::series},
    {"gamma_input_series_deg", CellKind::number, Shown::series},
    {"s22_prime_series_mag", CellKind::number, Shown::series},
    {"s22_prime_series_deg", CellKind::number, Shown::series},
    {"loop_gain_series_mag", CellKind::number, Shown::series},
    {"loop_gain_series_deg", CellKind::number, Shown::series},
    {"series_oscillates", CellKind::boolean, Shown::series},
}};

inline constexpr std::size_t column_count = columns.size();

// The index of a column by name (a compile-time constant where used so).
constexpr std::size_t column_index(std::string_view name) {
  for (std::size_t c = 0; c < column_count; ++c)
    if (columns[c].name == name) return c;
  return column_count;
}

// The indices of the columns a run shows, in order.
std::vector<std::size_t> shown_columns(const ModelSettings& settings);

// One cell: its text (a number as the shortest decimal that reads back to
// the same value, "true"/"false", or plain text), or empty.
struct Cell {
  std::string text;
  bool present = false;
};

// Every column's cell, shown or not.
using Row = std::array<Cell, column_count>;

// The cells of one point. `row` is reused from point to point so that its
// strings keep their storage. Classic values are shortest singles, exact
// ones shortest doubles.
void fill_row(const GridPoint& where, const PointResult& point, Row& row);

// The shortest decimal that reads back to the same single or double.
std::string shortest(float value);
std::string shortest(double value);

const char* outcome_name(design::Outcome outcome);
const char* series_name(exact::Series series);

// The Edwards-Sinsky stability factors and |det S| of S11'..S22', in double
// from the singles; nullopt where a factor is not finite (a zero
// denominator).
struct Stability {
  std::optional<double> mu, mu_prime;
  double delta_mag = 0.0;
};
Stability stability_of(const network::SParams& s);

}  // namespace cli
