// The results for a person at the terminal: aligned columns of the values
// that matter for the design, five significant digits, the outcome in words.

#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/columns.hpp"
#include "cli/writers.hpp"

namespace cli {

namespace {

// %.5g takes at most 11 characters ("-0.00012346"), so a blank always separates.
constexpr int width = 12;

// An absent value, an infinity and a NaN show as "-", so a row keeps its columns whatever could be
// computed. Finite values keep five significant digits: 1234.567 gives 1234.6 and 1234567 gives
// 1.2346e+06.
std::string number_text(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", *value);
  return text;
}
// The explicit optional selects the overload above; passing the bare double would make this
// function call itself without end.
std::string number_text(double value) { return number_text(std::optional<double>(value)); }

std::optional<double> value_of(const std::optional<Real>& x) {
  return x ? std::optional<double>(x->value()) : std::nullopt;
}

// Right-aligns the text in its column: "K" gets 11 blanks before it, "|S22 PRIME|" one. A text of
// 12 characters or more, such as a long whole-number L, still gets one blank, so it pushes the
// rest of the line right but never joins its neighbour.
void append_column(std::string& line, std::string_view text) {
  if (text.size() < width)
    line.append(width - text.size(), ' ');
  else
    line.push_back(' ');
  line.append(text);
}

std::string outcome_words(design::Outcome outcome) {
  switch (outcome) {
    case design::Outcome::oscillates: return "oscillates";
    case design::Outcome::no_inductor: return "no inductor within LMAX";
    case design::Outcome::cannot_resonate: return "cannot resonate the input";
    // There is no default label, so a compiler that checks enum switches can point out a new
    // outcome that has no words here.
    case design::Outcome::error: break;
  }
  return "fault";
}

// Maps the exact model's outcomes to the classic ones so that outcome_words holds the wording for
// both models.
design::Outcome same_outcome(exact::Outcome outcome) {
  switch (outcome) {
    case exact::Outcome::oscillates: return design::Outcome::oscillates;
    case exact::Outcome::no_inductor: return design::Outcome::no_inductor;
    case exact::Outcome::cannot_resonate: return design::Outcome::cannot_resonate;
    case exact::Outcome::error: break;
  }
  return design::Outcome::error;
}

// The values a row shows, from either model.
struct Shown {
  std::optional<double> k, s11_mag, s22_mag;
  std::string l_nh = "-";  // the classic L is a whole number of any size
  std::optional<double> c2_pf, s22_prime_mag, s22_prime_deg;
  std::string outcome;
};

Shown shown_classic(const design::Point& point) {
  Shown shown;
  shown.k = value_of(point.k);
  if (point.s_prime) {
    // The array runs S11, S12, S21, S22, so 0 and 3 are the two reflections; the table leaves out
    // the transmissions.
    shown.s11_mag = (*point.s_prime)[0].magnitude.value();
    shown.s22_mag = (*point.s_prime)[3].magnitude.value();
  }
  if (point.l_nh) shown.l_nh = std::to_string(*point.l_nh);
  shown.c2_pf = value_of(point.c2);
  if (point.s22_prime) {
    shown.s22_prime_mag = point.s22_prime->magnitude.value();
    shown.s22_prime_deg = point.s22_prime->degrees.value();
  }
  shown.outcome = outcome_words(point.outcome);
  // The fault text follows the word from outcome_words: message M with code 2100 reads "fault: M
  // (2100)".
  if (point.outcome == design::Outcome::error && point.fault)
    shown.outcome += ": " + point.fault->message + " (" + std::to_string(point.fault->code) + ")";
  return shown;
}

Shown shown_exact(const exact::Result& r) {
  Shown shown;
  // An error with trial_nh still 0 leaves K and both magnitudes as "-"; an error with a nonzero
  // trial still shows them.
  if (r.outcome != exact::Outcome::error || r.trial_nh != 0) {
    shown.k = r.k;
    shown.s11_mag = std::abs(r.overall.s11);
    shown.s22_mag = std::abs(r.overall.s22);
  }
  shown.l_nh = number_text(r.l_nh);
  shown.c2_pf = r.c2_pf;
  // The magnitude is not finite when either part is infinite or NaN, and then magnitude and angle
  // both stay absent. A value of 0 + 0.5i shows 0.5 and 90 degrees.
  if (std::isfinite(std::abs(r.s22_prime))) {
    shown.s22_prime_mag = std::abs(r.s22_prime);
    shown.s22_prime_deg = std::arg(r.s22_prime) * 180.0 / exact::pi;
  }
  shown.outcome = outcome_words(same_outcome(r.outcome));
  if (r.outcome == exact::Outcome::error) shown.outcome += ": " + r.error;
  // The two notes are independent of the outcome and of each other, so a row can end with both.
  if (r.grid_stepped_over) shown.outcome += "; the 1 nH steps passed over |GAMMA OF INPUT| >= 1";
  if (r.above_lmax) shown.outcome += "; L above LMAX";
  return shown;
}

// One stage element with the places to find it: its list of values in the grid, its single in a
// GridPoint and its double in ExactElements. The member pointers let one loop serve all five
// elements and both models.
struct Element {
  // The heading must contain a blank: the constructor takes the text before it as the bare name,
  // "LMAX" from "LMAX nH".
  const char* heading;
  const char* unit;
  // Followed only while the constructor runs; the copies kept in varying_ are used for their
  // heading and member pointers.
  const std::vector<Real>* values;
  Real GridPoint::*member;
  double ExactElements::*exact_member;
};

class TableWriter final : public PointWriter {
 public:
  // Writes everything above the rows, so constructing the writer already produces output. The
  // output is held by reference and must outlive the writer.
  TableWriter(OutputFile& output, const Grid& grid, std::string_view device, const ModelSettings& settings)
      : output_(output), settings_(settings) {
    const ElementValues& e = grid.elements();
    const Element all[] = {{"LMAX nH", "nH", &e.lmax, &GridPoint::lmax, &ExactElements::lmax},
                           {"CT pF", "pF", &e.ct, &GridPoint::ct, &ExactElements::ct},
                           {"RL ohm", "ohm", &e.rl, &GridPoint::rl, &ExactElements::rl},
                           {"RE ohm", "ohm", &e.re, &GridPoint::re, &ExactElements::re},
                           {"C1 pF", "pF", &e.c1, &GridPoint::c1, &ExactElements::c1}};
    const bool exact_model = settings.model == Model::exact;
    std::string head = "device " + std::string(device);
    std::string fixed;
    // An element with a single value is the same at every point, so the first point can supply it
    // for the head line.
    const GridPoint first = grid.at(0);
    for (const Element& element : all) {
      // Constant elements go into the head, as in "; every point: LMAX 500 nH, RL 1000 ohm", and
      // the others become columns.
      if (element.values->size() == 1) {
        const std::string name(element.heading, std::string_view(element.heading).find(' '));
        const double value =
            exact_model ? first.exact.*element.exact_member : (first.*element.member).value();
        fixed += (fixed.empty() ? "" : ", ") + name + " " + number_text(value) + " " + element.unit;
      } else {
        varying_.push_back(element);
      }
    }
    if (!fixed.empty()) head += "; every point: " + fixed;
    if (exact_model) head += "\nmodel exact (double precision, exact common-base conversion)";
    bool any_interpolated = false, any_unreliable = false;
    // The whole run is scanned before the first row is written, so that a mark is explained above
    // the table when some row will carry it.
    for (const FrequencyPoint& f : grid.frequencies()) {
      any_interpolated |= f.interpolated;
      any_unreliable |= first_order_unreliable(f);
    }
    if (any_interpolated) head += "\n(* frequency between two records of the file: interpolated)";
    if (any_unreliable && !exact_model) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", first_order_limit);
      head += std::string("\n(! first-order conversion unreliable here (cb_epsilon or cb_delta above ") +
              limit + "); see --model exact)";
    }
    head += "\n\n";
    std::string headings;
    append_column(headings, "FREQ MHz");
    for (const Element& element : varying_) append_column(headings, element.heading);
    // Headings and the cells in render are matched by position alone; a column added or moved here
    // needs the same change there.
    for (const char* heading : {"K", "|S11'|", "|S22'|", "L nH", "C2 pF", "|S22 PRIME|", "DEG"})
      append_column(headings, heading);
    if (settings.series) {
      const std::string series = series_name(*settings.series);
      append_column(headings, "L " + series);
      append_column(headings, "C2 " + series);
      append_column(headings, "|GIN| " + series);
      append_column(headings, "BUILT OSC");
    }
    headings += "  OUTCOME\n";
    output_.write(head + headings);
  }

  void render(const GridPoint& where, const PointResult& point, std::string& line) const override {
    // Values follow the model of the point while the head followed settings.model, so the two must
    // agree for the head to describe the rows.
    const bool exact_model = point.model == Model::exact;
    line.clear();
    std::string freq = number_text(exact_model ? where.frequency->freq_mhz : where.frequency->freq.value());
    // Both marks can follow one number, as in "1000.5*!".
    if (where.frequency->interpolated) freq += "*";
    if (!exact_model && first_order_unreliable(*where.frequency)) freq += "!";
    append_column(line, freq);
    for (const Element& element : varying_)
      append_column(line, number_text(exact_model ? where.exact.*element.exact_member
                                                  : (where.*element.member).value()));
    const Shown shown = exact_model ? shown_exact(point.exact) : shown_classic(point.classic);
    for (const auto& value : {shown.k, shown.s11_mag, shown.s22_mag}) append_column(line, number_text(value));
    append_column(line, shown.l_nh);
    for (const auto& value : {shown.c2_pf, shown.s22_prime_mag, shown.s22_prime_deg})
      append_column(line, number_text(value));
    if (settings_.series) {
      // Without a valid built stage the four series cells show "-", which keeps the columns in
      // place and sets "not built" apart from a built stage that does not oscillate, "no".
      const bool built = point.series && point.series->valid;
      append_column(line, number_text(built ? std::optional(point.series->l_series_nh) : std::nullopt));
      append_column(line, number_text(built ? std::optional(point.series->c2_series_pf) : std::nullopt));
      append_column(line,
                    number_text(built ? std::optional(point.series->gamma_input_series_mag) : std::nullopt));
      append_column(line, !built ? "-" : point.series->oscillates ? "yes" : "no");
    }
    // The outcome comes last and unpadded because its length varies.
    line += "  " + shown.outcome + "\n";
  }

  // The row was already made by render, so the point and result are not needed again.
  void point(const GridPoint&, const PointResult&, const std::string& rendered) override {
    output_.write(rendered);
  }

  // To be called after the last row: this is the one place where the writer commits the output.
  void finish() override { output_.commit(); }

 private:
  OutputFile& output_;
  ModelSettings settings_;
  // Filled once by the constructor, in the order of its element list; render walks it in that same
  // order.
  std::vector<Element> varying_;
};

}  // namespace

std::unique_ptr<PointWriter> make_table_writer(OutputFile& output, const Grid& grid, std::string_view device,
                                               const ModelSettings& settings) {
  return std::make_unique<TableWriter>(output, grid, device, settings);
}

}  // namespace cli
