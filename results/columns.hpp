#pragma once
// The columns of the results, declared once: name, unit, meaning, when a
// run fills it, what kind of cell it holds, its heading in the terminal
// table, and how it is read from the design record. The CSV header, the
// JSON keys, the table's headings, the report's columns and the manual's
// column list all come from this table.
//
// A column added later is one entry in columns.cpp (and, if it reads a new
// value, one field of design::Record).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "design/model.hpp"

namespace results {

enum class CellKind { number, text, boolean };

// Which runs fill a column.
enum class Filled {
  always,     // every run
  model_own,  // runs of a model that names it among its own columns
  series,     // runs with --series
  verify,     // runs with --verify
};

// One cell as read from a record: empty, a number, a text or a flag.
struct Cell {
  enum class Holds : unsigned char { nothing, number, text, flag };
  Holds holds = Holds::nothing;
  design::Number number;
  std::string_view text;
  bool flag = false;

  static Cell of(const std::optional<design::Number>& value);
  static Cell of(design::Number value);
  static Cell of(std::string_view text);
  static Cell of(const std::optional<bool>& value);
  static Cell flag_of(bool value);
  bool empty() const { return holds == Holds::nothing; }
};

// How the terminal table writes a column's cells.
enum class TableStyle {
  five_digits,  // a number to five significant digits (a whole number in full)
  full_digits,  // a number as its shortest decimal (the frequency)
  mark,         // a flag shown as `mark` after the frequency, not as a column
  words,        // the outcome in words, with the fault and the model's remarks
};

struct Column {
  std::string_view name;
  std::string_view unit;  // empty for a plain ratio, a text or a flag
  std::string_view meaning;
  CellKind kind;
  Filled filled;
  std::string_view heading;  // in the terminal table
  Cell (*read)(const design::Record&);
  TableStyle table_style = TableStyle::five_digits;
  std::string_view mark;         // TableStyle::mark: the mark, explained above the table
  bool can_be_negative = false;  // the table leaves room for a sign
};

// Every column, in output order.
std::span<const Column> all_columns();
// The column of that name, or null.
const Column* find_column(std::string_view name);
// The columns a run fills, in table order.
std::vector<const Column*> run_columns(const design::Model& model, const design::Settings& settings);
// Whether a run fills the column.
bool fills(const Column& column, const design::Model& model, const design::Settings& settings);

// The columns the terminal table and the report show by default: those a
// person reads first.
std::vector<const Column*> person_columns(const design::Model& model, const design::Settings& settings);

}  // namespace results
