// Design points equal classic sessions: for a few hundred random cases, the
// point computed for the CSV and JSON rows and a classic session typed the
// same singles show the same values, the same outcome and the same fault;
// and the CSV cells read back to exactly the point's singles.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/input.hpp"
#include "console/output.hpp"
#include "design/model.hpp"
#include "dialogue/dialogue.hpp"
#include "results/cell_text.hpp"
#include "results/columns.hpp"

namespace {

using arithmetic::Real;

// A decimal text that the classic reader reads back to exactly `x`: the
// shortest text of the single when its double rounding lands on it, else
// seventeen digits of its exact double.
std::string typed_text(Real x) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, x.value()).ptr;
  std::string shortest(text, end);
  // Compares bits rather than values, so that a zero with the wrong sign would count as a
  // difference.
  if (console::REAL_TEXT(console::ValueText{shortest}).bits() == x.bits()) return shortest;
  // A single converts to a double without loss, and seventeen significant digits are enough to
  // identify any double.
  std::snprintf(text, sizeof text, "%.17g", static_cast<double>(x.value()));
  return text;
}

struct Case {
  design::PointInputs inputs;
  std::string label;
};

// The values the classic records print, by record name; a name that
// appears twice (K) keeps both.
struct ClassicOutput {
  std::multimap<std::string, std::vector<std::string>> records;
  std::string fault_message;
  // Stays at -1 when the session prints no error; the comparison relies on that for points without
  // a fault.
  int fault_code = -1;
  bool no_inductor = false;
  bool cannot_resonate = false;
};

// Drops the units and joining words so that only the values are compared: a rest of "0.5 AT 30
// DEG." gives "0.5" and "30".
std::vector<std::string> tokens_after(const std::string& line, std::size_t from) {
  std::istringstream stream(line.substr(from));
  std::vector<std::string> tokens;
  for (std::string token; stream >> token;)
    if (token != "AT" && token != "DEG." && token != "nH" && token != "pF") tokens.push_back(token);
  return tokens;
}

ClassicOutput parse_session(const std::string& text) {
  ClassicOutput out;
  std::size_t begin = 0;
  std::vector<std::string> lines;
  while (begin < text.size()) {
    std::size_t end = text.find("\r\n", begin);
    // A last line without a line end is still kept; `begin` then passes the end of the text and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 2;
  }
  // Each prefix is matched at the very start of a line, leading blanks included. The two K
  // spellings differ only in those blanks, so a line matches one of them at most, and both are
  // filed under "k".
  const std::pair<const char*, const char*> labelled[] = {{"   K= ", "k"},
                                                          {"         K= ", "k"},
                                                          {"   S11= ", "s11"},
                                                          {"   S12= ", "s12"},
                                                          {"   S21= ", "s21"},
                                                          {"   S22= ", "s22"},
                                                          {"   L= ", "l"},
                                                          {"GAMMA OF LOAD= ", "gamma_load"},
                                                          {"   C2= ", "c2"},
                                                          {"GAMMA OF INPUT= ", "gamma_input"},
                                                          {"S22 PRIME= ", "s22_prime"}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == "NO INDUCTOR FOUND WITHIN SPECIFIED RANGE") out.no_inductor = true;
    if (line == "CANNOT RESONATE INPUT WITH A CAPACITOR") out.cannot_resonate = true;
    if (line.rfind("? Error: ", 0) == 0) {
      out.fault_message = line.substr(9);
      // Removes the blanks at the end. If the message is all blanks, find_last_not_of gives npos,
      // adding 1 wraps it to 0, and the whole text is erased.
      out.fault_message.erase(out.fault_message.find_last_not_of(' ') + 1);
      // The code is expected on the line after the message. If that line is absent, at() throws
      // instead of reading past the end; stoi skips the blanks before the number.
      out.fault_code = std::stoi(lines.at(i + 1).substr(std::string("  Error Code").size()));
    }
    for (const auto& [prefix, name] : labelled)
      if (line.rfind(prefix, 0) == 0)
        out.records.emplace(name, tokens_after(line, std::string(prefix).size()));
  }
  return out;
}

// Formats the value with the console's own routine and strips the blanks around it, so that it can
// be compared as text with what tokens_after returns. The comparison therefore covers the printed
// digits, not the bits.
std::string field(Real x) {
  std::istringstream stream(console::REAL_FIELD(x));
  std::string token;
  stream >> token;
  return token;
}

// One line for each S-parameter, magnitude before angle, then one line for each stage value. The
// order is part of the test: the session takes its answers by position, so swapping two entries
// would give it a different case from the one run_point computes.
std::string session_input(const design::PointInputs& in) {
  std::string text;
  for (const network::TypedParameter& p : {in.device.s11, in.device.s12, in.device.s21, in.device.s22})
    text += typed_text(p.magnitude) + " " + typed_text(p.degrees) + "\n";
  for (const Real x : {in.freq, in.lmax, in.ct, in.rl, in.re, in.c1}) text += typed_text(x) + "\n";
  return text + "2\n2\n";
}

std::vector<std::string> polar_fields(const network::Polar& p) {
  return {field(p.magnitude), field(p.degrees)};
}

// Checks both directions: a value in the point must be printed by the session, and a value the
// point lacks must not be printed. For a point that stops early, this also compares how far both
// got.
void expect_point_equals_session(const design::Point& point, const ClassicOutput& classic) {
  // The records a classic session prints, one for one.
  const auto expect_record = [&classic](const char* name,
                                        const std::optional<std::vector<std::string>>& expected,
                                        std::size_t occurrences = 1) {
    // A name with no records gives an empty range and thus a count of 0, which is what an absent
    // value must show.
    const auto [first, last] = classic.records.equal_range(name);
    const std::size_t count = static_cast<std::size_t>(std::distance(first, last));
    if (!expected) {
      EXPECT_EQ(count, 0u) << name << " printed by the session but absent from the point";
      return;
    }
    // An ASSERT inside a lambda leaves only the lambda, so the remaining records are still
    // compared after a wrong count.
    ASSERT_EQ(count, occurrences) << name;
    for (auto it = first; it != last; ++it) EXPECT_EQ(it->second, *expected) << name;
  };
  const auto polar = [](const std::optional<network::Polar>& p) {
    return p ? std::optional(polar_fields(*p)) : std::nullopt;
  };
  // K is expected twice once an inductor was found and once otherwise. If the point has no K, the
  // count must be 0 and this number plays no part.
  expect_record("k", point.k ? std::optional(std::vector{field(*point.k)}) : std::nullopt,
                point.l_nh ? 2 : 1);
  // The names follow the index order of s_prime: 0 is s11, 1 is s12, 2 is s21 and 3 is s22.
  const char* names[4] = {"s11", "s12", "s21", "s22"};
  for (std::size_t p = 0; p < 4; ++p)
    expect_record(names[p], point.s_prime ? std::optional(polar_fields((*point.s_prime)[p])) : std::nullopt);
  // The inductance is a whole number, so its plain digits are compared without going through
  // field.
  expect_record("l", point.l_nh ? std::optional(std::vector{std::to_string(*point.l_nh)}) : std::nullopt);
  expect_record("gamma_load", polar(point.gamma_load));
  expect_record("c2", point.c2 ? std::optional(std::vector{field(*point.c2)}) : std::nullopt);
  expect_record("gamma_input", polar(point.gamma_input));
  expect_record("s22_prime", polar(point.s22_prime));

  EXPECT_EQ(classic.no_inductor, point.outcome == design::Outcome::no_inductor);
  EXPECT_EQ(classic.cannot_resonate, point.outcome == design::Outcome::cannot_resonate);
  if (point.fault) {
    EXPECT_EQ(point.outcome, design::Outcome::error);
    EXPECT_EQ(classic.fault_message, point.fault->message);
    EXPECT_EQ(classic.fault_code, point.fault->code);
  } else {
    // If the session did report an error here, its message is added to the failure.
    EXPECT_EQ(classic.fault_code, -1) << classic.fault_message;
  }
}

// The CSV cells of the point read back to its singles, exactly.
// One column's CSV text, and whether the cell holds a value.
struct CellText {
  std::string text;
  bool present = false;
};

// Computes the case again through the "classic" model, formats every column as CSV, and compares
// the cells with `point`, which came from run_point. Both the model's record and the CSV
// formatting are thus checked against the same values.
void expect_cells_read_back(const design::GridPoint& where, const design::Point& point) {
  design::Record record;
  design::find_model("classic")->compute(where, {}, record);
  std::map<std::string, CellText> texts;
  for (const results::Column& column : results::all_columns()) {
    const results::Cell cell = column.read(record);
    CellText& text = texts[std::string(column.name)];
    results::append_csv_cell(text.text, cell);
    // Presence comes from the cell itself, not from its text, so a missing value is told apart
    // from one that is written badly.
    text.present = !cell.empty();
  }
  const std::map<std::string, CellText>* const cells_ = &texts;
  struct Cells {
    const std::map<std::string, CellText>* texts;
    // A name that is not among the columns makes at() throw, so a renamed column cannot go
    // unnoticed.
    const CellText* at(const std::string& name) const { return &texts->at(name); }
  } cells{cells_};
  // Presence is checked first; a cell that is rightly absent has no number to parse. Otherwise the
  // text is parsed straight into a float and compared by bits, so a cell that is off by the last
  // place fails.
  const auto expect_single = [&cells](const char* name, std::optional<Real> expected) {
    const CellText& cell = *cells.at(name);
    ASSERT_EQ(cell.present, expected.has_value()) << name;
    if (!expected) return;
    float read = 0;
    const auto result = std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), read);
    ASSERT_EQ(result.ec, std::errc{}) << name << " '" << cell.text << "'";
    EXPECT_EQ(Real::of(read).bits(), expected->bits()) << name << " '" << cell.text << "'";
  };
  // Taken from `where` rather than passed in, so these are the inputs of the same grid point the
  // record was computed from.
  const design::PointInputs in = where.classic_inputs();
  expect_single("freq_mhz", in.freq);
  expect_single("lmax_nh", in.lmax);
  expect_single("ct_pf", in.ct);
  expect_single("rl_ohm", in.rl);
  expect_single("re_ohm", in.re);
  expect_single("c1_pf", in.c1);
  expect_single("k", point.k);
  const char* names[4] = {"s11", "s12", "s21", "s22"};
  for (std::size_t p = 0; p < 4; ++p) {
    const auto part = [&point, p](bool magnitude) -> std::optional<Real> {
      if (!point.s_prime) return std::nullopt;
      return magnitude ? (*point.s_prime)[p].magnitude : (*point.s_prime)[p].degrees;
    };
    // The joined name is a temporary that lives until the end of the full statement, long enough
    // for the pointer from c_str to be used in the call.
    expect_single((std::string(names[p]) + "_mag").c_str(), part(true));
    expect_single((std::string(names[p]) + "_deg").c_str(), part(false));
  }
  const auto expect_polar = [&expect_single](const char* name, const std::optional<network::Polar>& p) {
    expect_single((std::string(name) + "_mag").c_str(), p ? std::optional(p->magnitude) : std::nullopt);
    expect_single((std::string(name) + "_deg").c_str(), p ? std::optional(p->degrees) : std::nullopt);
  };
  expect_polar("gamma_load", point.gamma_load);
  expect_single("c2_pf", point.c2);
  expect_polar("gamma_input", point.gamma_input);
  expect_polar("s22_prime", point.s22_prime);
  EXPECT_EQ(cells.at("l_nh")->present, point.l_nh.has_value());
  if (point.l_nh) {
    EXPECT_EQ(cells.at("l_nh")->text, std::to_string(*point.l_nh));
  }
  EXPECT_EQ(cells.at("outcome")->text, outcome::name(point.outcome));
  if (point.fault) {
    // The cell joins message and code: a message "X" with code 5 must read "X (5)".
    EXPECT_EQ(cells.at("error")->text, point.fault->message + " (" + std::to_string(point.fault->code) + ")");
  } else {
    EXPECT_FALSE(cells.at("error")->present);
  }
}

// Makes the random inputs from one seeded generator that all the methods share. Each draw moves it
// on, so adding, removing or reordering a draw changes every case after it, and with them the
// outcome counts the test expects. The library's distributions may also give other values on
// another standard library.
class CaseMaker {
 public:
  explicit CaseMaker(std::uint32_t seed) : random_(seed) {}

  // Drawn as a double and then rounded to a single, since the inputs are singles.
  Real uniform(double low, double high) {
    return Real::of(static_cast<float>(std::uniform_real_distribution<double>(low, high)(random_)));
  }
  // Spread over decades, as element values are.
  Real decades(double low, double high) {
    // Uniform in the logarithm, so each decade is equally likely: decades(10, 1000) falls below
    // 100 about half the time. Both bounds must be above zero.
    const double exponent =
        std::uniform_real_distribution<double>(std::log10(low), std::log10(high))(random_);
    return Real::of(static_cast<float>(std::pow(10.0, exponent)));
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // A transistor and stage such as an engineer types.
  design::PointInputs realistic() {
    design::PointInputs in;
    // The braces fix the order of the draws, magnitude before angle; function arguments would
    // leave that order to the compiler.
    in.device.s11 = {uniform(0.05, 0.98), uniform(-180, 180)};
    in.device.s12 = {decades(0.003, 0.3), uniform(-180, 180)};
    in.device.s21 = {decades(0.5, 30), uniform(-180, 180)};
    in.device.s22 = {uniform(0.05, 1.0), uniform(-180, 180)};
    in.freq = decades(10, 6000);
    in.lmax = decades(10, 2000);
    // About 40% of the cases take the default value here; RE and C1 below do so in about 20%. The
    // range drawn from otherwise never comes near zero.
    in.ct = chance(0.4) ? Real{} : decades(0.1, 20);
    in.rl = decades(10, 10000);
    in.re = chance(0.2) ? Real{} : decades(1, 200);
    in.c1 = chance(0.2) ? Real{} : decades(0.1, 30);
    return in;
  }

  // Edge values: zeros, tiny and huge numbers, far angles, negatives.
  Real edge_value() {
    static const float values[] = {0.0f,   1e-30f, 1.17549435e-38f, 3e38f,  -1.0f, 1e10f,      -7.7e9f, 1e20f,
                                   1e-20f, 1.0f,   -0.5f,           360.0f, 1e5f,  16777216.0f};
    // Both bounds of the distribution are included, hence the size less one.
    return Real::of(values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random_)]);
  }
  design::PointInputs edge() {
    // Starts from a realistic case, so that the odd values meet ordinary ones and the calculation
    // can get past its first steps.
    design::PointInputs in = realistic();
    // Pointers into `in`, so that a single random index can pick any input with equal chance.
    Real* fields[] = {&in.device.s11.magnitude,
                      &in.device.s11.degrees,
                      &in.device.s12.magnitude,
                      &in.device.s12.degrees,
                      &in.device.s21.magnitude,
                      &in.device.s21.degrees,
                      &in.device.s22.magnitude,
                      &in.device.s22.degrees,
                      &in.freq,
                      &in.lmax,
                      &in.ct,
                      &in.rl,
                      &in.re,
                      &in.c1};
    // One to three replacements. The same input can be picked more than once, so fewer inputs may
    // change than this number says.
    const int changes = std::uniform_int_distribution<int>(1, 3)(random_);
    for (int i = 0; i < changes; ++i)
      *fields[std::uniform_int_distribution<std::size_t>(0, std::size(fields) - 1)(random_)] = edge_value();
    return in;
  }

 private:
  std::mt19937 random_;
};

TEST(ClassicEquivalence, RandomPointsEqualClassicSessions) {
  CaseMaker maker(20240611);
  std::map<design::Outcome, int> outcomes;
  for (int i = 0; i < 400; ++i) {
    // Every fourth case, i = 3, 7, 11 and so on, is an edge case: 100 of the 400.
    const design::PointInputs in = i % 4 == 3 ? maker.edge() : maker.realistic();
    const std::string typed = session_input(in);
    // Puts the typed session into every failure message of this round, so that a failing case can
    // be typed again by hand.
    SCOPED_TRACE("case " + std::to_string(i) + ", typed:\n" + typed);
    // The texts read back to exactly the singles of the point.
    console::MemorySource source(typed);
    console::MemorySink sink;
    // The session sees only text, while run_point below gets the singles directly. They start from
    // equal values only because typed_text reads back exactly, which the second test checks by
    // itself.
    dialogue::run(source, sink);
    const design::Point point = design::run_point(in);
    ++outcomes[point.outcome];
    expect_point_equals_session(point, parse_session(sink.text));

    // `where` keeps a pointer to this object, so it must live until the cells have been compared.
    design::FrequencyPoint frequency{in.freq, in.device, false};
    design::GridPoint where;
    where.frequency = &frequency;
    using design::Element;
    where[Element::lmax].single = in.lmax;
    where[Element::ct].single = in.ct;
    where[Element::rl].single = in.rl;
    where[Element::re].single = in.re;
    where[Element::c1].single = in.c1;
    expect_cells_read_back(where, point);
    // Stops at the first failing case to keep the log short. The counts below may then fail as
    // well, simply because fewer cases ran.
    if (HasFailure()) break;
  }
  // The cases reach every outcome, so each kind of record was compared.
  EXPECT_GT(outcomes[design::Outcome::oscillates], 20);
  // An outcome that never came up is created with a count of 0 by the map, so it fails the check
  // like any other low count.
  EXPECT_GT(outcomes[design::Outcome::no_inductor], 20);
  EXPECT_GT(outcomes[design::Outcome::cannot_resonate], 5);
  EXPECT_GT(outcomes[design::Outcome::error], 5);
  std::printf("outcomes: %d oscillate, %d no inductor, %d cannot resonate, %d faults\n",
              outcomes[design::Outcome::oscillates], outcomes[design::Outcome::no_inductor],
              outcomes[design::Outcome::cannot_resonate], outcomes[design::Outcome::error]);
}

// Checks typed_text alone, so that a failure in the session test can be told from a fault in the
// typed input. Odd rounds draw positive values over 74 decades; even rounds take the edge values,
// which bring in zero and the negatives.
TEST(ClassicEquivalence, TypedTextsReadBackExactly) {
  CaseMaker maker(7);
  for (int i = 0; i < 2000; ++i) {
    const Real x = i % 2 ? maker.decades(1e-37, 1e37) : maker.edge_value();
    EXPECT_EQ(console::REAL_TEXT(console::ValueText{typed_text(x)}).bits(), x.bits()) << typed_text(x);
  }
}

}  // namespace
