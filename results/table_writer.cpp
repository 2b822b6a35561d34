// The results for a person at the terminal: aligned columns, numbers to
// five significant digits (the frequency in full), the outcome in words.

#include <algorithm>

#include "design/number_text.hpp"
#include "results/writers.hpp"

namespace results {

namespace {

// %.5g takes at most 10 characters without a sign ("0.00012346",
// "1.2346e-05"), 11 with one; with a blank before it, a cell that fits keeps
// its column, and a wider one is set off by one blank.
constexpr std::size_t narrowest = 11;

// Whole-number digits and full_digits columns go through number_text, which drops nothing; any
// other number is cut to five significant digits, for display only.
std::string number_for_person(const design::Number& number, TableStyle style) {
  if (style == TableStyle::full_digits || number.digits == design::Digits::whole)
    return design::number_text(number);
  return design::five_digits(number.value);
}

// The outcome, the fault behind an error, and the model's remarks.
std::string outcome_words(const design::Record& record) {
  std::string words(outcome::words(record.outcome));
  if (record.outcome == outcome::Outcome::error && !record.error.empty()) words += ": " + record.error;
  // Both remarks are optional in the record: an unset one counts as false and adds nothing. They
  // can follow any outcome, not just an error.
  if (record.grid_stepped_over.value_or(false)) words += "; the 1 nH steps passed over |GAMMA OF INPUT| >= 1";
  if (record.above_lmax.value_or(false)) words += "; L above LMAX";
  return words;
}

std::string cell_for_person(const Column& column, const design::Record& record) {
  // This test comes before the cell is read, because the words are put together from several
  // fields of the record and not from the column's own cell.
  if (column.table_style == TableStyle::words) return outcome_words(record);
  const Cell cell = column.read(record);
  switch (cell.holds) {
    case Cell::Holds::nothing: return "-";
    case Cell::Holds::number: return number_for_person(cell.number, column.table_style);
    case Cell::Holds::flag: return cell.flag ? "yes" : "no";
    case Cell::Holds::text: break;
  }
  return std::string(cell.text);
}

// The width counts the blanks in front of the text as well. A heading of 4 characters gives 11, or
// 12 if the column can be negative; one of 14 gives 16, so a heading keeps at least two blanks
// before it.
std::size_t width_of(const Column& column) {
  return std::max(narrowest + (column.can_be_negative ? 1 : 0), column.heading.size() + 2);
}

// Aligns to the right. With width 11, a text of 10 characters gets one blank; a text of 11 or more
// also gets one blank and pushes the rest of its line to the right, so neighbouring cells never
// run together.
void append_aligned(std::string& line, std::string_view text, std::size_t width) {
  if (text.size() < width)
    line.append(width - text.size(), ' ');
  else
    line.push_back(' ');
  line.append(text);
}

// The columns a person reads first, with the elements that vary after the
// frequency.
std::vector<const Column*> default_table_columns(const RunDescription& run,
                                                 std::vector<const Column*> person) {
  // An element with a single value is left out here, since the head states it once for every
  // point.
  std::vector<const Column*> varying;
  for (const design::ElementInfo& element : design::elements)
    if (run.grid->values(element.element).size() > 1) varying.push_back(find_column(element.column));
  // Finds the first column that is neither in full digits nor a mark. The varying elements go in
  // before it, in the order of design::elements, or at the end if there is no such column.
  const auto after_frequency = std::find_if(person.begin(), person.end(), [](const Column* column) {
    return column->table_style != TableStyle::full_digits && column->table_style != TableStyle::mark;
  });
  person.insert(after_frequency, varying.begin(), varying.end());
  return person;
}

class TableWriter final : public PointWriter {
 public:
  TableWriter(OutputFile& output, const RunDescription& run, std::vector<const Column*> columns)
      : output_(output) {
    // The marks go after the point's frequency.
    frequency_ = find_column("freq_mhz");
    // Without the frequency column a mark has nothing to attach to, so it stays in the table as a
    // column of its own and reads yes or no.
    const bool frequency_shown = std::find(columns.begin(), columns.end(), frequency_) != columns.end();
    for (const Column* column : columns) {
      if (column->table_style == TableStyle::mark && frequency_shown)
        marks_.push_back(column);
      else
        shown_.push_back(column);
    }
    // This has to follow the loop above: head reads marks_ to choose its legends, and headings
    // reads shown_.
    output_.write(head(run) + headings());
  }

  // Appends one line to whatever `line` already holds and changes no member; it reads only what
  // the constructor set up.
  void render(const design::Record& record, std::string& line) const override {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      const Column& column = *shown_[i];
      std::string text = cell_for_person(column, record);
      // Columns are recognised by address, so the list must point to the same Column object that
      // find_column returns.
      if (&column == frequency_)
        for (const Column* mark : marks_)
          if (mark->read(record).flag) text += mark->mark;
      // A text column at the end is not padded: its words start two blanks after the previous cell
      // and run on. headings makes the same choice, and the two must change together.
      if (i + 1 == shown_.size() && column.kind == CellKind::text)
        line.append("  ").append(text);
      else
        append_aligned(line, text, width_of(column));
    }
    line.push_back('\n');
  }

  // Nothing to do per record: the lines come from render and reach the output through rendered.
  void point(const design::Record&) override {}
  void rendered(std::string& texts) override { output_.take(texts); }

  void finish() override { output_.commit(); }

 private:
  std::string head(const RunDescription& run) const {
    std::string head = "device " + run.device;
    std::string fixed;
    // An element with only one value has it at every point, so the first point can speak for all
    // of them.
    const design::GridPoint first = run.grid->at(0);
    const bool singles = run.model->input_digits() == design::Digits::single;
    for (const design::ElementInfo& element : design::elements) {
      if (run.grid->values(element.element).size() != 1) continue;
      const design::ElementValue& value = first[element.element];
      fixed += (fixed.empty() ? "" : ", ") + std::string(element.heading) + " " +
               design::five_digits(singles ? static_cast<double>(value.single.value()) : value.exact) + " " +
               std::string(element.unit);
    }
    if (!fixed.empty()) head += "; every point: " + fixed;
    if (!run.model->description().empty()) head.append("\n").append(run.model->description());
    const auto& frequencies = run.grid->frequencies();
    // True only if the mark is attached to the frequency; its legend also needs at least one
    // interpolated frequency in the run.
    const bool marks_interpolated = std::any_of(
        marks_.begin(), marks_.end(), [](const Column* column) { return column->name == "interpolated"; });
    if (marks_interpolated && std::any_of(frequencies.begin(), frequencies.end(),
                                          [](const design::FrequencyPoint& f) { return f.interpolated; }))
      head += "\n(* frequency between two records of the file: interpolated)";
    // The model's notes explain its own marks.
    if (std::any_of(marks_.begin(), marks_.end(),
                    [](const Column* column) { return column->filled == Filled::model_own; }))
      for (const std::string& note : run.model->notes(frequencies)) head += "\n" + note;
    return head + "\n\n";
  }

  std::string headings() const {
    std::string line;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      const Column& column = *shown_[i];
      if (i + 1 == shown_.size() && column.kind == CellKind::text)
        line.append("  ").append(column.heading);
      else
        append_aligned(line, column.heading, width_of(column));
    }
    return line + "\n";
  }

  // Held by reference, so the output must outlive this writer.
  OutputFile& output_;
  std::vector<const Column*> shown_;
  std::vector<const Column*> marks_;  // flags shown after the frequency
  const Column* frequency_ = nullptr;
};

}  // namespace

// A list the caller chose is used exactly as given; only the default list has the varying elements
// added.
std::unique_ptr<PointWriter> make_table_writer(OutputFile& output, const RunDescription& run,
                                               std::vector<const Column*> columns, bool columns_chosen) {
  if (!columns_chosen) columns = default_table_columns(run, std::move(columns));
  return std::make_unique<TableWriter>(output, run, std::move(columns));
}

}  // namespace results
