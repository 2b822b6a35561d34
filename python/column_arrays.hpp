#pragma once
// The cells of a run's records, column by column, in plain arrays that the
// module hands to NumPy without any text in between. Each cell is read
// through the column table (results::Column::read), so the arrays hold
// exactly the CSV's cells:
//   number   a double: the number the CSV writes, read back (a classic
//            single is the double nearest its shortest decimal, 0.1 and not
//            0.10000000149011612); NaN for an empty cell;
//   boolean  1 (true), 0 (false) or -1 (empty);
//   text     a code into the column's distinct texts, in order of first
//            appearance; -1 for an empty cell.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "results/columns.hpp"

namespace pymodule {

// One column's array, of the run's length, owned by the caller.
struct ColumnArray {
  const results::Column* column = nullptr;
  double* numbers = nullptr;      // CellKind::number
  std::int8_t* flags = nullptr;   // CellKind::boolean
  std::int32_t* codes = nullptr;  // CellKind::text
};

// The distinct texts of one text column, each with its code.
class TextCodes {
 public:
  std::int32_t code_of(std::string_view text);
  const std::deque<std::string>& texts() const { return texts_; }

 private:
  std::deque<std::string> texts_;  // stable: the map's keys view them
  std::unordered_map<std::string_view, std::int32_t> codes_;
  std::int32_t last_ = -1;  // consecutive points mostly repeat a text
};

class ColumnArrays {
 public:
  explicit ColumnArrays(std::vector<ColumnArray> columns);

  // The numbers and flags of one record, at its index. Touches only that
  // index of each array: records of different indices may be stored on
  // several threads at once.
  void store_values(const design::Record& record) const;
  // The texts of one record, at its index; one thread at a time.
  void store_texts(const design::Record& record);

  // The distinct texts of the text column at that place in the columns given.
  const std::deque<std::string>& texts(std::size_t column) const { return codes_[column].texts(); }

 private:
  std::vector<ColumnArray> columns_;
  std::vector<TextCodes> codes_;  // by column; used for the text columns only
};

// A number as its cell is written, read back to a double.
double as_written(design::Number number);

}  // namespace pymodule
