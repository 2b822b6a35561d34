/*
 * Turns each record into array cells by the kind of its column: numbers and flags go straight to
 * the record's index, while texts pass through a table per column that numbers each distinct text.
 * The order in which store_texts sees the records therefore decides the codes, whereas
 * store_values gives the same arrays in any order.
 */
#include "python/column_arrays.hpp"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "design/number_text.hpp"

namespace pymodule {

namespace {

constexpr double empty_number = std::numeric_limits<double>::quiet_NaN();
constexpr std::int8_t empty_flag = -1;
constexpr std::int32_t empty_text = -1;

}  // namespace

double as_written(design::Number number) {
  // The shortest decimal of a double reads back to the double itself.
  if (number.digits == design::Digits::double_precision) return number.value;
  // One buffer per thread, since store_values may run on several at once; it is reused to save
  // allocations.
  thread_local std::string text;
  text.clear();
  design::append_number(text, number);
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::int32_t TextCodes::code_of(std::string_view text) {
  if (last_ >= 0 && texts_[static_cast<std::size_t>(last_)] == text) return last_;
  const auto known = codes_.find(text);
  if (known != codes_.end()) return last_ = known->second;
  // The new code equals the current size, so this bound keeps the cast below from overflowing.
  if (texts_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("more distinct texts in one column than a code holds");
  const auto code = static_cast<std::int32_t>(texts_.size());
  texts_.emplace_back(text);
  // The key views the stored string, not the argument, whose characters may be gone after the
  // call.
  codes_.emplace(texts_.back(), code);
  return last_ = code;
}

// The tables are sized from columns_, which is declared first and so already filled; the parameter
// has been moved from by then.
ColumnArrays::ColumnArrays(std::vector<ColumnArray> columns)
    : columns_(std::move(columns)), codes_(columns_.size()) {}

void ColumnArrays::store_values(const design::Record& record) const {
  const std::size_t at = record.index;
  for (const ColumnArray& array : columns_) {
    switch (array.column->kind) {
      case results::CellKind::number: {
        const results::Cell cell = array.column->read(record);
        array.numbers[at] = cell.empty() ? empty_number : as_written(cell.number);
        break;
      }
      case results::CellKind::boolean: {
        const results::Cell cell = array.column->read(record);
        array.flags[at] = cell.empty() ? empty_flag : static_cast<std::int8_t>(cell.flag ? 1 : 0);
        break;
      }
      case results::CellKind::text: break;
    }
  }
}

void ColumnArrays::store_texts(const design::Record& record) {
  const std::size_t at = record.index;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const ColumnArray& array = columns_[c];
    if (array.column->kind != results::CellKind::text) continue;
    const results::Cell cell = array.column->read(record);
    array.codes[at] = cell.empty() ? empty_text : codes_[c].code_of(cell.text);
  }
}

}  // namespace pymodule
