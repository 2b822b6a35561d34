// The columns of the exact model and of --series, read back from their
// texts: every number is the double the model computed, the crossing put
// back into the circuit gives |GAMMA OF INPUT| = 1, the inductor stands with
// CT for it, the flags agree with the values, and the standard parts are
// the nearest series values of the design's L and C2.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "design/model.hpp"
#include "results/cell_text.hpp"
#include "results/columns.hpp"
#include "run/frequencies.hpp"

namespace {

using arithmetic::Real;

// The example device at a spread of frequencies, with element values that
// reach every outcome (and CT on both sides of 0).
run::Grid example_grid() {
  const touchstone::Device device = touchstone::read_file(RFSTAGE_EXAMPLE_DEVICE);
  std::vector<design::FrequencyPoint> all = run::frequency_points(device, std::nullopt);
  std::vector<design::FrequencyPoint> frequencies;
  for (std::size_t i = 0; i < all.size(); i += 9) frequencies.push_back(all[i]);
  const auto typed = [](std::initializer_list<double> values) {
    std::vector<run::TypedValue> typed_values;
    for (const double v : values) typed_values.push_back({v, Real::rounded(static_cast<float>(v)), v});
    return typed_values;
  };
  run::ElementValues e;
  e[0] = typed({30, 500});
  e[1] = typed({0, 0.7, -0.3});
  e[2] = typed({200, 1000});
  e[3] = typed({0, 4.7, 22});
  e[4] = typed({0, 1.5, 3.3});
  return run::Grid(std::move(frequencies), std::move(e));
}

// The CSV texts of a record's cells, by column name.
class Cells {
 public:
  explicit Cells(const design::Record& record) {
    for (const results::Column& column : results::all_columns()) {
      const results::Cell cell = column.read(record);
      Text& text = texts_[std::string(column.name)];
      results::append_csv_cell(text.text, cell);
      text.present = !cell.empty();
    }
  }
  bool present(const char* name) const { return cell(name).present; }
  const std::string& text(const char* name) const { return cell(name).text; }
  double number(const char* name) const {
    const Text& c = cell(name);
    double value = std::nan("");
    if (c.present) {
      const auto result = std::from_chars(c.text.data(), c.text.data() + c.text.size(), value);
      EXPECT_EQ(result.ec, std::errc{}) << name << " '" << c.text << "'";
    }
    return value;
  }

 private:
  struct Text {
    std::string text;
    bool present = false;
  };
  const Text& cell(const char* name) const {
    const auto found = texts_.find(name);
    EXPECT_NE(found, texts_.end()) << name;
    return found->second;
  }
  std::map<std::string, Text> texts_;
};

// A double read back is the same double, or both are absent (NaN).
void expect_same(double read, double computed, const char* name) {
  if (std::isnan(computed)) {
    EXPECT_TRUE(std::isnan(read)) << name;
  } else {
    EXPECT_EQ(read, computed) << name;
  }
}

TEST(ModelColumns, ExactCellsReadBackAndTheCrossingReachesUnitReflection) {
  const run::Grid grid = example_grid();
  const design::Settings settings{exact::Series::E12};
  std::map<std::string, int> outcomes;
  int crossings = 0, built = 0;
  for (std::uint64_t i = 0; i < grid.size(); ++i) {
    const design::GridPoint where = grid.at(i);
    design::Record record;
    design::find_model("exact")->compute(where, settings, record);
    const exact::Result r = exact::design(where.exact_inputs());
    const Cells cells(record);
    SCOPED_TRACE("point " + std::to_string(i) + " " + cells.text("outcome"));
    ++outcomes[cells.text("outcome")];
    EXPECT_EQ(cells.text("model"), "exact");
    EXPECT_EQ(cells.number("freq_mhz"), where.frequency->freq_mhz);
    EXPECT_EQ(cells.number("ct_pf"), where[design::Element::ct].exact);
    expect_same(cells.number("k"), r.k, "k");
    expect_same(cells.number("mu_prime"), r.mu_prime, "mu_prime");
    expect_same(cells.number("s21_mag"), std::abs(r.overall.s21), "s21_mag");
    expect_same(cells.number("l_nh"), r.l_nh, "l_nh");
    expect_same(cells.number("c2_pf"), r.c2_pf, "c2_pf");
    EXPECT_FALSE(cells.present("cb_epsilon"));

    const double crossing = cells.number("l_crossing_nh");
    EXPECT_EQ(cells.present("l_crossing_nh"), cells.present("l_nh"));
    if (crossing > 0) {
      // Put back into the circuit, the crossing read from its text gives
      // |GAMMA OF INPUT| = 1, and the inductor column stands with CT for it.
      const exact::Inputs in = where.exact_inputs();
      const exact::Converted<exact::SParams> s =
          exact::overall_s(in.device_ce, in.freq_mhz, in.re_ohm, in.c1_pf);
      ASSERT_FALSE(s.singular);
      const double gamma_in = std::abs(
          exact::input_reflection(s.value, exact::load_reflection(in.freq_mhz, in.rl_ohm, crossing)));
      EXPECT_NEAR(gamma_in, 1.0, 1e-9);
      EXPECT_NEAR(cells.number("l_nh"), exact::inductor_for_trial(in.freq_mhz, in.ct_pf, crossing),
                  1e-12 * std::abs(cells.number("l_nh")));
      EXPECT_EQ(cells.text("above_lmax"), cells.number("l_nh") > in.lmax_nh ? "true" : "false");
      ++crossings;
    }
    if (cells.text("outcome") == "oscillates") {
      EXPECT_NEAR(cells.number("gamma_input_mag"), 1.0, 1e-15);
    }
    // An inductor of 0 (the output shorted already reaches 1) has no
    // standard value.
    if (cells.text("outcome") == "oscillates" && r.l_nh > 0) {
      // The standard parts are the nearest E12 values of L and C2.
      EXPECT_EQ(cells.number("l_series_nh"), exact::nearest_standard(r.l_nh, exact::Series::E12));
      EXPECT_EQ(cells.number("c2_series_pf"), exact::nearest_standard(r.c2_pf, exact::Series::E12));
      EXPECT_EQ(cells.text("series_oscillates"),
                cells.number("loop_gain_series_mag") >= 1.0 ? "true" : "false");
      ++built;
    } else {
      EXPECT_FALSE(cells.present("l_series_nh"));
      EXPECT_FALSE(cells.present("series_oscillates"));
    }
    EXPECT_EQ(cells.text("series"), "E12");
    if (HasFailure()) break;
  }
  EXPECT_GT(outcomes["oscillates"], 100);
  EXPECT_GT(outcomes["no_inductor"], 20);
  EXPECT_GT(crossings, 100);
  EXPECT_GT(built, 100);
}

// Built with its own continuous L and C2, the exact design reproduces
// itself: |GAMMA OF INPUT| 1, a loop gain of 1 at angle 0, its S22 PRIME.
TEST(ModelColumns, ExactDesignBuiltWithItsOwnPartsStillOscillatesAtTheEdge) {
  const run::Grid grid = example_grid();
  int checked = 0;
  for (std::uint64_t i = 0; i < grid.size(); i += 7) {
    const design::GridPoint where = grid.at(i);
    const exact::Inputs in = where.exact_inputs();
    const exact::Result r = exact::design(in);
    if (r.outcome != exact::Outcome::oscillates || !(r.c2_pf > 0) || !(r.l_nh > 0)) continue;
    const exact::Built b = exact::with_parts(in, r, r.l_nh, r.c2_pf);
    ASSERT_TRUE(b.valid);
    EXPECT_NEAR(b.gamma_input_series_mag, 1.0, 1e-9) << i;
    EXPECT_NEAR(std::abs(b.loop_gain), 1.0, 1e-9) << i;
    EXPECT_NEAR(std::arg(b.loop_gain), 0.0, 1e-7) << i;
    EXPECT_NEAR(std::abs(b.s22_prime_series - r.s22_prime), 0.0, 1e-7 * std::abs(r.s22_prime)) << i;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST(ModelColumns, ClassicSeriesFromTheClassicLAndC2AndTheFirstOrderSizes) {
  const run::Grid grid = example_grid();
  const design::Settings settings{exact::Series::E96};
  int built = 0, unreliable = 0;
  for (std::uint64_t i = 0; i < grid.size(); ++i) {
    const design::GridPoint where = grid.at(i);
    design::Record record;
    design::find_model("classic")->compute(where, settings, record);
    const design::Point p = design::run_point(where.classic_inputs());
    const Cells cells(record);
    EXPECT_EQ(cells.text("model"), "classic");
    EXPECT_FALSE(cells.present("l_crossing_nh"));
    EXPECT_EQ(cells.number("cb_epsilon"), where.frequency->cb_epsilon);
    EXPECT_EQ(cells.number("cb_delta"), where.frequency->cb_delta);
    const bool beyond = where.frequency->cb_epsilon > design::first_order_limit ||
                        where.frequency->cb_delta > design::first_order_limit;
    EXPECT_EQ(cells.text("first_order_unreliable"), beyond ? "true" : "false");
    unreliable += beyond;
    if (p.outcome == design::Outcome::oscillates && p.l_nh && *p.l_nh > 0) {
      EXPECT_EQ(cells.number("l_series_nh"), exact::nearest_standard(*p.l_nh, exact::Series::E96)) << i;
      EXPECT_EQ(cells.number("c2_series_pf"), exact::nearest_standard(p.c2->value(), exact::Series::E96))
          << i;
      EXPECT_TRUE(cells.present("gamma_input_series_mag") && cells.present("s22_prime_series_deg"));
      ++built;
    } else {
      EXPECT_FALSE(cells.present("l_series_nh")) << i;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(built, 100);
  EXPECT_GT(unreliable, 0);
  EXPECT_LT(unreliable, static_cast<int>(grid.size()));
}

}  // namespace
