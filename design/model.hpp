#pragma once
// A model computes design points: one implementation per model behind this
// interface, each filling a Record from a GridPoint. Outputs never ask which
// model they have; they read the Record and the columns the model names as
// its own.
//
// Adding a model: its engine in a folder of its own, a class here that
// fills the Record from it, and one line in models() (model.cpp).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "design/record.hpp"

namespace design {

// What a run asks of every point beyond the model's design.
struct Settings {
  std::optional<exact::Series> series;  // --series: build with the nearest standard L and C2
  // --margin: the |GAMMA OF INPUT| the design asks for (the exact model; 1
  // in the classic one).
  double margin = 1.0;
  // --verify: the band scan of each oscillating point's built stage (done
  // after the model, by the run: run/verification.hpp).
  bool verify = false;
};

class Model {
 public:
  virtual ~Model() = default;

  // The value of the `model` column and of --model.
  virtual std::string_view name() const = 0;
  // One line for a person at the head of the table; empty for none.
  virtual std::string_view description() const = 0;
  // The columns only this model fills, in column-table order.
  virtual std::span<const std::string_view> own_columns() const = 0;
  // How the inputs columns are written (a single's digits or a double's).
  virtual Digits input_digits() const = 0;
  // Lines for a person about the run's frequencies (the head of the
  // table); none by default.
  virtual std::vector<std::string> notes(std::span<const FrequencyPoint> frequencies) const;

  // Fills `record` anew for the point. Runs on worker threads: it reads
  // only its arguments.
  virtual void compute(const GridPoint& where, const Settings& settings, Record& record) const = 0;

 protected:
  // Starts the record anew with the point's place and inputs, in the
  // model's input digits.
  void begin_record(const GridPoint& where, Record& record) const;
};

// Every model, the design mode's default first.
std::span<const Model* const> models();
// The model of that name, or null.
const Model* find_model(std::string_view name);
const Model& default_model();

// The classic model's own: beyond this value of cb_epsilon or cb_delta the
// first-order conversion is called unreliable. Chosen from
// tools/compare_models (random realistic devices, two spreads): the median
// |S'| error of the classic model passes 1 dB between 0.1 and 0.15 (0.91 dB
// in [0.1, 0.125), 1.17 dB in [0.125, 0.15) for the narrow spread; the wide
// one passes it near 0.175).
inline constexpr double first_order_limit = 0.125;
// NaN (S -> h singular) counts as unreliable too.
bool first_order_unreliable(const FrequencyPoint& frequency);

// The stage built with standard parts, into the record's series columns.
void fill_series(const exact::Built& built, exact::Series series, Record& record);
// "E12", "E24", "E96".
std::string_view series_name(exact::Series series);

}  // namespace design
