// The manual's list of result columns is the column table's: every name,
// unit, meaning and condition, in table order.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "results/columns.hpp"

namespace {

// Puts a backslash before each '-' and each backslash, so "a-b" becomes "a\-b", the form that
// troff prints as a minus and not as a hyphen.
std::string troff_text(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '-' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// The condition comes back already escaped, so it is added without troff_text. For a model_own
// column the first model that lists the name supplies the condition; a name that no model lists
// falls out of the switch and gets an empty one.
std::string when_filled(const results::Column& column) {
  switch (column.filled) {
    case results::Filled::always: return "";
    case results::Filled::series: return " (with \\-\\-series)";
    case results::Filled::verify: return " (with \\-\\-verify)";
    case results::Filled::model_own:
      for (const design::Model* model : design::models()) {
        const auto own = model->own_columns();
        if (std::find(own.begin(), own.end(), column.name) != own.end()) {
          // append rather than " (" + name: GCC 12 warns falsely (-Wrestrict) on that.
          std::string text = " (";
          return text.append(model->name()).append(" model)");
        }
      }
  }
  return "";
}

// The section as the column table gives it.
std::string expected_section() {
  std::string text = ".SS Columns\n";
  for (const results::Column& column : results::all_columns()) {
    text.append(".TP\n.B ").append(troff_text(column.name)).append("\n");
    if (!column.unit.empty()) text.append("(").append(column.unit).append(") ");
    text += troff_text(column.meaning) + when_filled(column) + ".\n";
  }
  return text;
}

TEST(ManualColumns, TheManualListsTheColumnTable) {
  std::ifstream file(RFSTAGE_MANUAL);
  ASSERT_TRUE(file) << RFSTAGE_MANUAL;
  std::stringstream manual;
  manual << file.rdbuf();
  const std::string text = manual.str();
  const std::size_t begin = text.find(".SS Columns\n");
  ASSERT_NE(begin, std::string::npos) << "no .SS Columns section; it should read:\n" << expected_section();
  // Entries begin with ".TP" and ".B", so the next line that begins with ".S" opens another
  // section and ends this one.
  std::size_t end = text.find("\n.S", begin + 1);
  // The + 1 keeps the newline that ends the last entry, which expected_section has too. With no
  // later section the text runs to the end of the manual.
  end = end == std::string::npos ? text.size() : end + 1;
  EXPECT_EQ(text.substr(begin, end - begin), expected_section())
      << "doc/rfstage.1 and results/columns.cpp disagree; the section should read:\n"
      << expected_section();
}

}  // namespace
