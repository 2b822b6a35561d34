/*
 * Turns the text of --columns into pointers to known columns, in the order given. Each name is
 * looked up, checked against what this run fills, and checked for repeats before it is added. The
 * first name that fails ends the work with a UsageError.
 */
#include "cli/columns_option.hpp"

#include <algorithm>
#include <string>

#include "cli/nearest.hpp"
#include "cli/usage_error.hpp"

namespace cli {

namespace {

// What a run needs for the column to be filled.
std::string filled_by(const results::Column& column) {
  switch (column.filled) {
    case results::Filled::always: break;
    case results::Filled::series: return "--series";
    case results::Filled::verify: return "--verify";
    // The column does not say which model owns it, so the models are searched and the first that
    // lists the name is given.
    case results::Filled::model_own:
      for (const design::Model* model : design::models()) {
        const auto own = model->own_columns();
        if (std::find(own.begin(), own.end(), column.name) != own.end())
          return "--model " + std::string(model->name());
      }
  }
  return "";
}

}  // namespace

std::vector<const results::Column*> chosen_columns(std::string_view list, const design::Model& model,
                                                   const design::Settings& settings) {
  // Only the whole text counts: in "all,k" the word all is looked up as a column name.
  if (list == "all") return results::run_columns(model, settings);
  std::vector<const results::Column*> chosen;
  std::size_t begin = 0;
  while (true) {
    // A missing comma gives npos, which min turns into the list's length. For "k,mu" the end is 1,
    // then 4, which is the length and stops the loop.
    const std::size_t end = std::min(list.find(',', begin), list.size());
    const std::string_view name = list.substr(begin, end - begin);
    const results::Column* column = results::find_column(name);
    if (column == nullptr) {
      std::vector<std::string> names;
      for (const results::Column& known : results::all_columns()) names.emplace_back(known.name);
      const std::string near = nearest(name, names);
      throw UsageError("--columns: '" + std::string(name) + "' is not a column",
                       near.empty() ? "the columns are listed in the manual (man rfstage, COLUMNS)"
                                    : "did you mean " + near + "?");
    }
    if (!results::fills(*column, model, settings))
      throw UsageError("--columns: " + std::string(name) + " is filled only with " + filled_by(*column));
    // Comparing pointers is enough to find a repeat if a name leads to the same table entry each
    // time.
    if (std::find(chosen.begin(), chosen.end(), column) != chosen.end())
      throw UsageError("--columns: " + std::string(name) + " is named twice");
    chosen.push_back(column);
    // Tested after the name is handled, so a trailing comma leaves an empty last name that is
    // still looked up.
    if (end == list.size()) break;
    begin = end + 1;
  }
  return chosen;
}

}  // namespace cli
