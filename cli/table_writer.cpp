// The results for a person at the terminal: aligned columns of the values
// that matter for the design, five significant digits, the outcome in words.

#include <cstdio>
#include <vector>

#include "cli/writers.hpp"

namespace cli {

namespace {

// %.5g takes at most 11 characters ("-0.00012346"), so a blank always separates.
constexpr int width = 12;

std::string number_text(std::optional<float> value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", static_cast<double>(*value));
  return text;
}

std::optional<float> value_of(const std::optional<Real>& x) {
  return x ? std::optional<float>(x->value()) : std::nullopt;
}

void append_column(std::string& line, std::string_view text) {
  if (text.size() < width)
    line.append(width - text.size(), ' ');
  else
    line.push_back(' ');
  line.append(text);
}

std::string outcome_words(const design::Point& point) {
  switch (point.outcome) {
    case design::Outcome::oscillates: return "oscillates";
    case design::Outcome::no_inductor: return "no inductor within LMAX";
    case design::Outcome::cannot_resonate: return "cannot resonate the input";
    case design::Outcome::error: break;
  }
  if (!point.fault) return "fault";
  return "fault: " + point.fault->message + " (" + std::to_string(point.fault->code) + ")";
}

struct Element {
  const char* heading;
  const char* unit;
  const std::vector<Real>* values;
  Real GridPoint::*member;
};

class TableWriter final : public PointWriter {
 public:
  TableWriter(OutputFile& output, const Grid& grid, std::string_view device) : output_(output) {
    const ElementValues& e = grid.elements();
    const Element all[] = {{"LMAX nH", "nH", &e.lmax, &GridPoint::lmax},
                           {"CT pF", "pF", &e.ct, &GridPoint::ct},
                           {"RL ohm", "ohm", &e.rl, &GridPoint::rl},
                           {"RE ohm", "ohm", &e.re, &GridPoint::re},
                           {"C1 pF", "pF", &e.c1, &GridPoint::c1}};
    std::string head = "device " + std::string(device);
    std::string fixed;
    for (const Element& element : all) {
      if (element.values->size() == 1) {
        const std::string name(element.heading, std::string_view(element.heading).find(' '));
        fixed += (fixed.empty() ? "" : ", ") + name + " " + number_text(element.values->front().value()) +
                 " " + element.unit;
      } else {
        varying_.push_back(element);
      }
    }
    if (!fixed.empty()) head += "; every point: " + fixed;
    bool any_interpolated = false;
    for (const FrequencyPoint& f : grid.frequencies()) any_interpolated |= f.interpolated;
    if (any_interpolated) head += "\n(* frequency between two records of the file: interpolated)";
    head += "\n\n";
    std::string headings;
    append_column(headings, "FREQ MHz");
    for (const Element& element : varying_) append_column(headings, element.heading);
    for (const char* heading : {"K", "|S11'|", "|S22'|", "L nH", "C2 pF", "|S22 PRIME|", "DEG"})
      append_column(headings, heading);
    headings += "  OUTCOME\n";
    output_.write(head + headings);
  }

  void render(const GridPoint& where, const design::Point& point, std::string& line) const override {
    line.clear();
    std::string freq = number_text(where.frequency->freq.value());
    if (where.frequency->interpolated) freq += "*";
    append_column(line, freq);
    for (const Element& element : varying_) append_column(line, number_text((where.*element.member).value()));
    append_column(line, number_text(value_of(point.k)));
    const auto s_prime_magnitude = [&point](std::size_t p) {
      return point.s_prime ? std::optional<float>((*point.s_prime)[p].magnitude.value()) : std::nullopt;
    };
    append_column(line, number_text(s_prime_magnitude(0)));
    append_column(line, number_text(s_prime_magnitude(3)));
    append_column(line, point.l_nh ? std::to_string(*point.l_nh) : "-");
    append_column(line, number_text(value_of(point.c2)));
    if (point.s22_prime) {
      append_column(line, number_text(point.s22_prime->magnitude.value()));
      append_column(line, number_text(point.s22_prime->degrees.value()));
    } else {
      append_column(line, "-");
      append_column(line, "-");
    }
    line += "  " + outcome_words(point) + "\n";
  }

  void point(const GridPoint&, const design::Point&, const std::string& rendered) override {
    output_.write(rendered);
  }

  void finish() override { output_.commit(); }

 private:
  OutputFile& output_;
  std::vector<Element> varying_;
};

}  // namespace

std::unique_ptr<PointWriter> make_table_writer(OutputFile& output, const Grid& grid,
                                               std::string_view device) {
  return std::make_unique<TableWriter>(output, grid, device);
}

}  // namespace cli
