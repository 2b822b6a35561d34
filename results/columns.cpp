/*
 * Holds the one table that says how each result column is named and read, and the functions that
 * pick rows from it. A row carries a plain function pointer that turns a design record into a
 * Cell, and a value the record lacks becomes an empty Cell, not a zero. Writers first ask
 * run_columns or person_columns which rows apply to the model and settings, then call read on
 * those rows for each record. The column lists hold pointers into the table, which lives as long
 * as the program, so they can be copied and kept freely.
 */
#include "results/columns.hpp"

#include <algorithm>
#include <array>

namespace results {

namespace {

using design::Element;
using design::PolarNumber;
using design::Record;

using OptionalPolar = std::optional<PolarNumber>;

// Takes the record's field as a template argument, so that every field gets a function of its own
// whose address fits Column::read. A capturing lambda could not be stored there, since it does not
// convert to a function pointer.
template <OptionalPolar Record::*member>
Cell magnitude(const Record& r) {
  const OptionalPolar& value = r.*member;
  return value ? Cell::of(value->magnitude) : Cell{};
}

// The angle that goes with magnitude() of the same field. Both test the same optional, so a pair
// of columns is filled or empty together.
template <OptionalPolar Record::*member>
Cell degrees(const Record& r) {
  const OptionalPolar& value = r.*member;
  return value ? Cell::of(value->degrees) : Cell{};
}

// The index into s_prime runs row by row through the matrix: 0 is S11', 1 is S12', 2 is S21' and 3
// is S22'. A wrong index still compiles and puts another parameter's numbers under the heading.
template <std::size_t parameter>
Cell s_prime_magnitude(const Record& r) {
  const OptionalPolar& value = r.s_prime[parameter];
  return value ? Cell::of(value->magnitude) : Cell{};
}

// Each parameter is tested by itself, so one S' entry can be empty while the others are filled.
template <std::size_t parameter>
Cell s_prime_degrees(const Record& r) {
  const OptionalPolar& value = r.s_prime[parameter];
  return value ? Cell::of(value->degrees) : Cell{};
}

// Elements are inputs of the design and have a value in every record, so there is no empty case
// here, unlike in the readers above.
template <Element element>
Cell element_value(const Record& r) {
  return Cell::of(r.value(element));
}

// Builds a row by position, so the order of the values must follow the order of Column's members.
// The list stops at mark, which leaves can_be_negative at its default of false; signed_column sets
// it.
constexpr Column column(std::string_view name, std::string_view unit, std::string_view meaning, CellKind kind,
                        Filled filled, std::string_view heading, Cell (*read)(const Record&),
                        TableStyle style = TableStyle::five_digits, std::string_view mark = "") {
  return {name, unit, meaning, kind, filled, heading, read, style, mark};
}

// A column whose numbers may carry a minus sign.
constexpr Column signed_column(Column column) {
  // The parameter is a copy, so the wrapped row is changed before it enters the table, and the
  // table itself can stay const.
  column.can_be_negative = true;
  return column;
}

// Short names that keep the rows below readable. Inside this namespace, `text` and `series` mean
// these constants unless a parameter or member hides them.
constexpr CellKind number = CellKind::number;
constexpr CellKind text = CellKind::text;
constexpr CellKind boolean = CellKind::boolean;
constexpr Filled always = Filled::always;
constexpr Filled model_own = Filled::model_own;
constexpr Filled series = Filled::series;
constexpr Filled verify = Filled::verify;

// The order of the rows is the output order of the CSV and JSON columns, so moving a row changes
// the files. The size must match the number of rows: one row too many fails to compile, while one
// too few leaves a last row with an empty name and a null read function. Names must be unique, as
// find_column returns the first match. Rows that read a text from the record, such as error and
// spurious_mhz, give a view into it, so their cells must not outlive the record.
const std::array<Column, 55> table = {
    column(
        "freq_mhz", "MHz", "frequency of the point", number, always, "FREQ MHz",
        [](const Record& r) { return Cell::of(r.freq_mhz); }, TableStyle::full_digits),
    column("lmax_nh", "nH", "largest allowed inductor LMAX", number, always, "LMAX nH",
           element_value<Element::lmax>),
    column("ct_pf", "pF", "tuning capacitor CT in parallel with L", number, always, "CT pF",
           element_value<Element::ct>),
    column("rl_ohm", "ohm", "load resistance RL in parallel with L", number, always, "RL ohm",
           element_value<Element::rl>),
    column("re_ohm", "ohm", "emitter resistor RE", number, always, "RE ohm", element_value<Element::re>),
    column("c1_pf", "pF", "feedback capacitor C1 from the input to the collector", number, always, "C1 pF",
           element_value<Element::c1>),
    signed_column(column("k", "", "stability factor K of the stage with RE and C1", number, always, "K",
                         [](const Record& r) { return Cell::of(r.k); })),
    column("s11_mag", "", "|S11'|, input reflection of the stage", number, always, "|S11'|",
           s_prime_magnitude<0>),
    signed_column(
        column("s11_deg", "degrees", "angle of S11'", number, always, "S11' DEG", s_prime_degrees<0>)),
    column("s12_mag", "", "|S12'|, reverse transmission of the stage", number, always, "|S12'|",
           s_prime_magnitude<1>),
    signed_column(
        column("s12_deg", "degrees", "angle of S12'", number, always, "S12' DEG", s_prime_degrees<1>)),
    column("s21_mag", "", "|S21'|, forward transmission of the stage", number, always, "|S21'|",
           s_prime_magnitude<2>),
    signed_column(
        column("s21_deg", "degrees", "angle of S21'", number, always, "S21' DEG", s_prime_degrees<2>)),
    column("s22_mag", "", "|S22'|, output reflection of the stage", number, always, "|S22'|",
           s_prime_magnitude<3>),
    signed_column(
        column("s22_deg", "degrees", "angle of S22'", number, always, "S22' DEG", s_prime_degrees<3>)),
    column(
        "outcome", "", "oscillates, no_inductor, cannot_resonate or error", text, always, "OUTCOME",
        [](const Record& r) { return Cell::of(outcome::name(r.outcome)); }, TableStyle::words),
    column("l_nh", "nH", "the load inductor L (the classic model: a whole number)", number, always, "L nH",
           [](const Record& r) { return Cell::of(r.l_nh); }),
    column("gamma_load_mag", "", "|GAMMA OF LOAD|, reflection of the load", number, always, "|GAMMA LOAD|",
           magnitude<&Record::gamma_load>),
    signed_column(column("gamma_load_deg", "degrees", "angle of GAMMA OF LOAD", number, always,
                         "GAMMA LOAD DEG", degrees<&Record::gamma_load>)),
    column("c2_pf", "pF", "the input capacitor C2 that resonates the input", number, always, "C2 pF",
           [](const Record& r) { return Cell::of(r.c2_pf); }),
    column("gamma_input_mag", "", "|GAMMA OF INPUT|, the input termination of C2", number, always, "|GIN|",
           magnitude<&Record::gamma_input>),
    signed_column(column("gamma_input_deg", "degrees", "angle of GAMMA OF INPUT", number, always, "GIN DEG",
                         degrees<&Record::gamma_input>)),
    column("s22_prime_mag", "", "|S22 PRIME|, output reflection with C2 at the input", number, always,
           "|S22 PRIME|", magnitude<&Record::s22_prime>),
    signed_column(column("s22_prime_deg", "degrees", "angle of S22 PRIME", number, always, "DEG",
                         degrees<&Record::s22_prime>)),
    column("error", "", "the fault that ended the point (the classic model: message and code)", text, always,
           "ERROR",
           [](const Record& r) { return r.error.empty() ? Cell{} : Cell::of(std::string_view(r.error)); }),
    column(
        "interpolated", "", "the frequency lies between two records of the file", boolean, always, "INTERP",
        [](const Record& r) { return Cell::flag_of(r.interpolated); }, TableStyle::mark, "*"),
    signed_column(column("mu", "", "Edwards-Sinsky stability factor of the load side of S'", number, always,
                         "MU", [](const Record& r) { return Cell::of(r.mu); })),
    signed_column(column("mu_prime", "", "Edwards-Sinsky stability factor of the source side of S'", number,
                         always, "MU'", [](const Record& r) { return Cell::of(r.mu_prime); })),
    column("delta_mag", "", "|det S'| = |S11'S22' - S12'S21'|", number, always, "|DELTA|",
           [](const Record& r) { return Cell::of(r.delta_mag); }),
    column("model", "", "the model that computed the point", text, always, "MODEL",
           [](const Record& r) { return Cell::of(r.model->name()); }),
    column("cb_epsilon", "", "|h12e - h11e h22e/(1 + h21e)|, the first-order conversion's error size", number,
           model_own, "CB EPS", [](const Record& r) { return Cell::of(r.cb_epsilon); }),
    column("cb_delta", "", "|h11e h22e|/|1 + h21e|^2, the first-order conversion's error size of h21b",
           number, model_own, "CB DELTA", [](const Record& r) { return Cell::of(r.cb_delta); }),
    column(
        "first_order_unreliable", "", "cb_epsilon or cb_delta above 0.125", boolean, model_own, "UNRELIABLE",
        [](const Record& r) { return Cell::of(r.first_order_unreliable); }, TableStyle::mark, "!"),
    column("l_crossing_nh", "nH", "the trial inductance (L with CT) where |GAMMA OF INPUT| reaches 1", number,
           model_own, "L CROSSING", [](const Record& r) { return Cell::of(r.l_crossing_nh); }),
    column("grid_stepped_over", "",
           "a stretch with |GAMMA OF INPUT| >= 1 below the last trial held no whole nH", boolean, model_own,
           "STEPPED OVER", [](const Record& r) { return Cell::of(r.grid_stepped_over); }),
    column("above_lmax", "", "the continuous inductor exceeds LMAX", boolean, model_own, "ABOVE LMAX",
           [](const Record& r) { return Cell::of(r.above_lmax); }),
    column("series", "", "the standard series of the built parts", text, series, "SERIES",
           [](const Record& r) { return r.series ? Cell::of(design::series_name(*r.series)) : Cell{}; }),
    column("l_series_nh", "nH", "the standard L nearest the design's", number, series, "L STD nH",
           [](const Record& r) { return Cell::of(r.l_series_nh); }),
    column("c2_series_pf", "pF", "the standard C2 nearest the design's", number, series, "C2 STD pF",
           [](const Record& r) { return Cell::of(r.c2_series_pf); }),
    column("gamma_input_series_mag", "", "|GAMMA OF INPUT| with the standard L", number, series, "|GIN| STD",
           magnitude<&Record::gamma_input_series>),
    signed_column(column("gamma_input_series_deg", "degrees", "its angle", number, series, "GIN STD DEG",
                         degrees<&Record::gamma_input_series>)),
    column("s22_prime_series_mag", "", "|S22 PRIME| with the standard C2", number, series, "|S22P| STD",
           magnitude<&Record::s22_prime_series>),
    signed_column(column("s22_prime_series_deg", "degrees", "its angle", number, series, "S22P STD DEG",
                         degrees<&Record::s22_prime_series>)),
    column("loop_gain_series_mag", "", "|GAMMA OF INPUT x reflection of C2| of the built stage", number,
           series, "|LOOP| STD", magnitude<&Record::loop_gain_series>),
    signed_column(column("loop_gain_series_deg", "degrees", "its angle: how far the phase condition is off",
                         number, series, "LOOP STD DEG", degrees<&Record::loop_gain_series>)),
    column("series_oscillates", "", "the built stage's loop gain reaches 1", boolean, series, "BUILT OSC",
           [](const Record& r) { return Cell::of(r.series_oscillates); }),
    column("l_buildable_nh", "nH", "the buildable L: a standard value beside the design's whose stage starts",
           number, series, "L BUILD nH", [](const Record& r) { return Cell::of(r.l_buildable_nh); }),
    column("c2_buildable_pf", "pF", "the buildable C2 that goes with it", number, series, "C2 BUILD pF",
           [](const Record& r) { return Cell::of(r.c2_buildable_pf); }),
    column("buildable_f_osc_mhz", "MHz",
           "where the buildable stage starts: its mode nearest the point's frequency", number, series,
           "F BUILD MHz", [](const Record& r) { return Cell::of(r.buildable_f_osc_mhz); }),
    column("buildable_loop_mag", "", "|loop| of that mode", number, series, "|LOOP| BUILD",
           [](const Record& r) { return Cell::of(r.buildable_loop_mag); }),
    column("modes_starting", "", "how many modes of the built stage start in the file's band", number, verify,
           "MODES", [](const Record& r) { return Cell::of(r.modes_starting); }),
    column("f_osc_mhz", "MHz", "the built stage's mode nearest the point's frequency", number, verify,
           "F OSC MHz", [](const Record& r) { return Cell::of(r.f_osc_mhz); }),
    column("osc_loop_mag", "", "|loop| of that mode: it starts at 1 or more", number, verify, "|LOOP|",
           [](const Record& r) { return Cell::of(r.osc_loop_mag); }),
    column("loaded_q", "", "the loop's phase-slope Q at that mode", number, verify, "LOADED Q",
           [](const Record& r) { return Cell::of(r.loaded_q); }),
    column(
        "spurious_mhz", "MHz", "the other starting modes, increasing, ';'-separated", text, verify,
        "SPURIOUS MHz",
        [](const Record&
               r) { return r.spurious_mhz.empty() ? Cell{} : Cell::of(std::string_view(r.spurious_mhz)); }),
};

// The columns a person reads first, in the order shown.
constexpr std::string_view person_names[] = {
    "freq_mhz",    "interpolated", "first_order_unreliable", "k",
    "l_nh",        "c2_pf",        "gamma_input_mag",        "s22_prime_mag",
    "l_series_nh", "c2_series_pf", "gamma_input_series_mag", "series_oscillates",
    "f_osc_mhz",   "osc_loop_mag", "spurious_mhz",           "outcome"};

}  // namespace

// An absent number gives an empty cell, which the CSV shows as nothing and the JSON as null. A
// present zero is still a number.
Cell Cell::of(const std::optional<design::Number>& value) { return value ? of(*value) : Cell{}; }

// Sets holds along with the value: holds alone tells a reader which of the other members counts,
// and the rest keep their defaults.
Cell Cell::of(design::Number value) {
  Cell cell;
  cell.holds = Holds::number;
  cell.number = value;
  return cell;
}

// Keeps a view, not a copy, so the characters must outlive the cell. An empty text still counts as
// a text and empty() is false for it, which is why the error and spurious_mhz rows test for an
// empty string first and return Cell{} themselves.
Cell Cell::of(std::string_view text) {
  Cell cell;
  cell.holds = Holds::text;
  cell.text = text;
  return cell;
}

// The condition tests whether a flag is present, not whether it is true: an optional holding false
// gives a flag cell with false, and just an absent one gives an empty cell.
Cell Cell::of(const std::optional<bool>& value) { return value ? flag_of(*value) : Cell{}; }

// For flags that are always known, such as interpolated. It has its own name so that a plain bool
// does not enter the overloads of of().
Cell Cell::flag_of(bool value) {
  Cell cell;
  cell.holds = Holds::flag;
  cell.flag = value;
  return cell;
}

// A view of the table itself, not a copy; pointers to its elements stay valid for the whole
// program.
std::span<const Column> all_columns() { return table; }

// Scans the table in order and compares the name exactly, case included. An unknown name gives
// null, which the caller must check before use.
const Column* find_column(std::string_view name) {
  for (const Column& column : table)
    if (column.name == name) return &column;
  return nullptr;
}

// Decides from the model and the settings alone, before any record exists, so the set of columns
// is the same for each point of a run. A filled column can still have empty cells, for example
// l_nh at a point that found no inductor.
bool fills(const Column& column, const design::Model& model, const design::Settings& settings) {
  switch (column.filled) {
    case Filled::always: return true;
    case Filled::model_own: {
      // Held in a local so that begin and end come from the same object, even if each call were to
      // build a new list.
      const auto own = model.own_columns();
      // Matches by column name, so the spelling in the model's list must equal the one in the
      // table. A model that lists cb_epsilon but not above_lmax fills the first column and leaves
      // out the second.
      return std::find(own.begin(), own.end(), column.name) != own.end();
    }
    // The choice of a series fills all of its columns at once, whichever series it is.
    case Filled::series: return settings.series.has_value();
    case Filled::verify: return settings.verify;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new Filled value lacks a case.
  return false;
}

// Walks the table from the top, so the result keeps the output order whatever the settings are.
// Each setting adds its columns without reordering the others.
std::vector<const Column*> run_columns(const design::Model& model, const design::Settings& settings) {
  std::vector<const Column*> shown;
  for (const Column& column : table)
    if (fills(column, model, settings)) shown.push_back(&column);
  return shown;
}

// Follows the order of person_names, not that of the table: outcome comes last here although many
// table rows follow it. With neither a series nor verify, and a model that does not list
// first_order_unreliable, 8 of the 16 names remain.
std::vector<const Column*> person_columns(const design::Model& model, const design::Settings& settings) {
  std::vector<const Column*> shown;
  for (const std::string_view name : person_names) {
    const Column* column = find_column(name);
    // A name that is not in the table is skipped without a message, so after renaming a column its
    // entry in person_names must be changed too, or the column drops out of the default view.
    if (column != nullptr && fills(*column, model, settings)) shown.push_back(column);
  }
  return shown;
}

}  // namespace results
