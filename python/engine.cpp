// rfstage._engine: the compiled half of the Python module. It reads devices
// (run::read_device, or arrays through device_from_arrays), runs a design
// grid on the CLI's worker pool (run::run_grid) with the GIL released, and
// hands the cells back as NumPy arrays read through the column table. The
// package rfstage (rfstage/__init__.py) turns them into a DataFrame.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "arithmetic/real.hpp"
#include "design/model.hpp"
#include "design/number_text.hpp"
#include "python/column_arrays.hpp"
#include "python/device_arrays.hpp"
#include "results/columns.hpp"
#include "results/verification_writers.hpp"
#include "run/errors.hpp"
#include "run/frequencies.hpp"
#include "run/grid.hpp"
#include "run/runner.hpp"
#include "run/verification.hpp"

#ifndef RFSTAGE_VERSION
#error "RFSTAGE_VERSION must be defined by the build"
#endif

namespace py = pybind11;

namespace pymodule {

namespace {

using DeviceHandle = std::shared_ptr<touchstone::Device>;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Complexes = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// The exception classes of rfstage/_errors.py. Held for the life of the
// process: they must outlive every call, and releasing them at exit would
// run after the interpreter is gone.
PyObject* usage_error_type = nullptr;
PyObject* device_error_type = nullptr;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// --- The settings of a run, with the CLI's messages ---------------------

const design::Model& model_named(const std::string& name) {
  if (const design::Model* model = design::find_model(lowered(name))) return *model;
  std::string names;
  for (const design::Model* model : design::models())
    names += (names.empty() ? "" : " or ") + std::string(model->name());
  throw run::UsageError("--model: '" + name + "' is not " + names);
}

std::optional<exact::Series> series_named(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  for (const exact::Series series : {exact::Series::E12, exact::Series::E24, exact::Series::E96})
    if (lowered(std::string(design::series_name(series))) == lowered(*name)) return series;
  throw run::UsageError("--series: '" + *name + "' is not E12, E24 or E96");
}

// What a run asks of every point beyond the model's design, from the
// keyword arguments of rfstage.design that design::Settings holds (None
// for one not given). A setting added to design::Settings is one more
// argument of design() and one more line here; its columns then come
// through the column table by themselves.
design::Settings settings_of(const py::dict& given) {
  design::Settings settings;
  for (const auto& [key, value] : given) {
    const auto name = key.cast<std::string>();
    if (name == "series")
      settings.series =
          series_named(value.is_none() ? std::nullopt : std::optional(value.cast<std::string>()));
    else if (name == "margin")
      settings.margin = value.cast<double>();
    else if (name == "verify")
      settings.verify = value.cast<bool>();
    else
      throw run::UsageError("unknown setting '" + name + "'");
  }
  return settings;
}

unsigned thread_count(const std::optional<long long>& jobs) {
  if (!jobs) return std::max(std::thread::hardware_concurrency(), 1u);
  // The CLI's bounds and words (its option parser checks --jobs).
  if (*jobs < 1 || *jobs > 4096)
    throw run::UsageError("--jobs: Value " + std::to_string(*jobs) + " not in range 1 to 4096");
  return static_cast<unsigned>(*jobs);
}

// Numbers given as doubles, not typed: each is its own nearest double and
// the value the exact model takes; the classic model takes its single. A
// number that cannot be typed (NaN, an infinity) or does not fit a single
// is refused as the CLI refuses its text.
std::vector<run::TypedValue> typed_values(const Doubles& given, const std::string& option) {
  constexpr const char* hint = "give a number, a sequence of numbers or a NumPy array of them";
  if (given.ndim() != 1) throw run::UsageError(option + ": the values must be one-dimensional");
  if (given.size() == 0) throw run::UsageError(option + ": no value given", hint);
  std::vector<run::TypedValue> values;
  values.reserve(static_cast<std::size_t>(given.size()));
  const double* data = given.data();
  for (py::ssize_t i = 0; i < given.size(); ++i) {
    const double value = data[i];
    const auto refuse = [&](const char* problem) {
      std::string message = option;
      message.append(": '").append(design::shortest(value)).append("' ").append(problem);
      throw run::UsageError(message, hint);
    };
    if (!std::isfinite(value)) refuse("is not a number");
    const std::optional<arithmetic::Real> single = arithmetic::nearest_real_of(value);
    if (!single) refuse("is beyond the single-precision range (3.4028235E38)");
    values.push_back({value, *single, value});
  }
  return values;
}

// --- Devices ---------------------------------------------------------------

py::array_t<double> frequencies_of(const touchstone::Device& device, bool hertz) {
  py::array_t<double> result(static_cast<py::ssize_t>(device.network.size()));
  double* out = result.mutable_data();
  for (const touchstone::NetworkRecord& record : device.network)
    *out++ = hertz ? record.frequency_hz : record.frequency_mhz;
  return result;
}

// S at 50 ohms as the exact model takes it: each magnitude and angle the
// device holds as a complex double (touchstone::to_complex).
py::array_t<std::complex<double>> s_of(const touchstone::Device& device) {
  const auto count = static_cast<py::ssize_t>(device.network.size());
  py::array_t<std::complex<double>> result({count, py::ssize_t{2}, py::ssize_t{2}});
  std::complex<double>* out = result.mutable_data();
  for (const touchstone::NetworkRecord& record : device.network)
    for (const touchstone::Polar* value : {&record.s11, &record.s12, &record.s21, &record.s22})
      *out++ = touchstone::to_complex(*value);
  return result;
}

DeviceHandle read_touchstone(const std::string& path, const std::optional<long long>& jobs) {
  const unsigned threads = thread_count(jobs);
  py::gil_scoped_release release;
  return std::make_shared<touchstone::Device>(run::read_device(path, threads));
}

DeviceHandle from_arrays(const std::string& name, const Doubles& frequencies, const std::string& unit,
                         const Complexes& s, const Doubles& reference_ohms) {
  const py::ssize_t count = frequencies.size();
  if (frequencies.ndim() != 1) throw run::UsageError("the frequencies must be one-dimensional");
  if (s.ndim() != 3 || s.shape(0) != count || s.shape(1) != 2 || s.shape(2) != 2)
    throw run::UsageError("S must have the shape (n, 2, 2) of a two-port at the n frequencies");
  if (reference_ohms.ndim() != 2 || reference_ohms.shape(0) != count || reference_ohms.shape(1) != 2)
    throw run::UsageError("the references must have the shape (n, 2): ports 1 and 2 at each frequency");
  DeviceArrays arrays;
  arrays.name = name;
  arrays.frequencies = {frequencies.data(), static_cast<std::size_t>(count)};
  const std::string u = lowered(unit);
  if (u != "hz" && u != "mhz") throw run::UsageError("the unit is Hz or MHz, not '" + unit + "'");
  arrays.unit = u == "hz" ? FrequencyUnit::hz : FrequencyUnit::mhz;
  arrays.s = {s.data(), static_cast<std::size_t>(s.size())};
  arrays.reference_ohms = {reference_ohms.data(), static_cast<std::size_t>(reference_ohms.size())};
  return std::make_shared<touchstone::Device>(device_from_arrays(arrays));
}

// --- A run that Ctrl-C can stop ----------------------------------------------

// Looks at Python's signals from the runner's progress callback, which the
// runner calls on the calling thread (the one holding the GIL before the
// run released it) at least every 100 ms. A KeyboardInterrupt (or whatever
// a signal handler raised) sets the stop flag and is raised once the run
// has ended.
class Interruption {
 public:
  const std::atomic<bool>* flag() const { return &stop_; }

  void check() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check_ < interval) return;
    last_check_ = now;
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      raised_ = std::make_unique<py::error_already_set>();
      stop_.store(true);
    }
  }

  // After a run that was stopped: raises what stopped it.
  [[noreturn]] void raise() {
    if (raised_) {
      raised_->restore();
      throw py::error_already_set();
    }
    throw std::runtime_error("the run stopped early");
  }

 private:
  // Often enough for a person at Ctrl-C, seldom enough not to contend
  // for the GIL.
  static constexpr std::chrono::milliseconds interval{50};
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point last_check_{};
  std::unique_ptr<py::error_already_set> raised_;
};

const char* kind_name(results::CellKind kind) {
  switch (kind) {
    case results::CellKind::number: return "number";
    case results::CellKind::text: return "text";
    case results::CellKind::boolean: return "boolean";
  }
  return "text";
}

// The device is a Device, or a path read here once the arguments have been
// checked, in the CLI's order: the settings, the element values, the
// frequencies, then the file. Returns the block of numbers (a column a
// row), the columns in order (name, kind, the row of a number column or the
// array of another, a text column's distinct texts), and the file's
// warnings.
py::tuple run_design(const std::variant<DeviceHandle, std::string>& device,
                     const std::map<std::string, Doubles>& elements, const std::optional<Doubles>& freq,
                     const std::string& model_name, const py::dict& settings_given,
                     const std::optional<long long>& jobs) {
  const design::Model& model = model_named(model_name);
  const design::Settings settings = settings_of(settings_given);
  run::check_settings(model, settings);
  const unsigned threads = thread_count(jobs);

  run::ElementValues values;
  for (const design::ElementInfo& element : design::elements) {
    const auto e = static_cast<std::size_t>(element.element);
    const std::string option = "--" + std::string(element.name);
    const auto found = elements.find(std::string(element.name));
    if (found == elements.end()) throw run::UsageError(option + " is required");
    values[e] = typed_values(found->second, option);
    run::check_part_values(element, values[e], option);
  }
  std::optional<std::vector<run::TypedValue>> freqs;
  if (freq) freqs = typed_values(*freq, "--freq");
  DeviceHandle read;
  if (const std::string* path = std::get_if<std::string>(&device)) {
    const py::gil_scoped_release release;
    read = std::make_shared<touchstone::Device>(run::read_device(*path, threads));
  }
  const touchstone::Device& used = read ? *read : *std::get<DeviceHandle>(device);
  const run::Grid grid(run::frequency_points(used, freqs), std::move(values));
  // The whole band, for --verify and the buildable choice of --series.
  const std::vector<startup::DeviceSample> band = run::band_for_checks(used, settings, threads);
  // The whole frame must be addressable; NumPy says so itself for a frame
  // that merely does not fit the memory there is.
  const std::vector<const results::Column*> columns = results::run_columns(model, settings);
  if (grid.size() > static_cast<std::uint64_t>(PTRDIFF_MAX) / (sizeof(double) * columns.size()))
    throw run::UsageError(
        "the grid has " + std::to_string(grid.size()) + " points, more than a DataFrame holds",
        "use fewer values, or the CLI, which writes the points to a file as they come");
  const auto points = static_cast<py::ssize_t>(grid.size());

  // Every array is made before the run, at the run's length, so that the
  // workers write into them with the GIL released. The numbers share one
  // block, a column a row, which becomes the DataFrame's block of float64
  // columns as it is (pandas would copy separate arrays into one).
  const auto number_count =
      static_cast<py::ssize_t>(std::count_if(columns.begin(), columns.end(), [](const results::Column* c) {
        return c->kind == results::CellKind::number;
      }));
  py::array_t<double> numbers({number_count, points});
  std::vector<py::object> payloads;  // by column: the row of the block, or the column's own array
  std::vector<ColumnArray> sinks;
  py::ssize_t row = 0;
  for (const results::Column* column : columns) {
    ColumnArray sink;
    sink.column = column;
    switch (column->kind) {
      case results::CellKind::number: {
        sink.numbers = numbers.mutable_data(row, 0);
        payloads.emplace_back(py::int_(row++));
        break;
      }
      case results::CellKind::boolean: {
        py::array_t<std::int8_t> array(points);
        sink.flags = array.mutable_data();
        payloads.emplace_back(std::move(array));
        break;
      }
      case results::CellKind::text: {
        py::array_t<std::int32_t> array(points);
        sink.codes = array.mutable_data();
        payloads.emplace_back(std::move(array));
        break;
      }
    }
    sinks.push_back(sink);
  }
  ColumnArrays store(std::move(sinks));

  Interruption interruption;
  bool completed = false;
  {
    const py::gil_scoped_release release;
    run::RunnerSettings run_settings;
    run_settings.model = &model;
    run_settings.design = settings;
    run_settings.band = band;
    run_settings.threads = threads;
    run_settings.stop = interruption.flag();
    run_settings.progress = [&interruption](std::uint64_t) { interruption.check(); };
    // Numbers and flags on the worker that computed the point, texts in
    // order on this thread (their codes depend on what came before).
    run_settings.render = [&store](const design::Record& record, std::string&) {
      store.store_values(record);
    };
    completed = run::run_grid(grid, run_settings, [&store](const design::Record& record, std::string_view) {
      store.store_texts(record);
    });
  }
  if (!completed) interruption.raise();

  py::list result;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const results::Column& column = *columns[c];
    py::object texts = py::none();
    if (column.kind == results::CellKind::text) {
      py::list distinct;
      for (const std::string& text : store.texts(c)) distinct.append(py::str(text));
      texts = distinct;
    }
    result.append(
        py::make_tuple(py::str(std::string(column.name)), kind_name(column.kind), payloads[c], texts));
  }
  return py::make_tuple(numbers, result, read ? read->warnings : std::vector<std::string>{});
}

// --- rfstage.verify ----------------------------------------------------------

startup::Distribution distribution_named(const std::string& name) {
  if (lowered(name) == "uniform") return startup::Distribution::uniform;
  if (lowered(name) == "normal") return startup::Distribution::normal;
  throw run::UsageError("--distribution: '" + name + "' is not uniform or normal");
}

// The stage verified as the CLI's verify does: the JSON document it
// writes, the verdict, every trial's parts and result as arrays (None
// without trials), and the file's warnings.
py::tuple run_verify(const std::variant<DeviceHandle, std::string>& device,
                     const std::map<std::string, double>& parts, const std::optional<double>& f0,
                     const std::optional<std::map<std::string, double>>& tolerance, long long trials,
                     unsigned long long seed, const std::string& distribution, double capture,
                     const std::optional<Doubles>& tune_ct, const std::optional<long long>& jobs) {
  const unsigned threads = thread_count(jobs);
  run::VerificationRequest request;
  startup::Stage& stage = request.stage;
  for (const run::PartInfo& part : run::stage_parts) stage.*part.value = parts.at(part.name);
  request.f0_mhz = f0;
  if (tolerance) {
    startup::TrialSettings settings;
    for (const auto& [name, value] : *tolerance) {
      const run::PartInfo* part = run::find_stage_part(name);
      if (part == nullptr)
        throw run::UsageError("--tolerance: '" + name + "' is not a part",
                              "the parts are re, c1, l, ct, rl and c2");
      settings.tolerance.*(part->tolerance) = value;
    }
    if (trials < 1) throw run::UsageError("--trials: from 1 to 10000000 trials");
    settings.trials = static_cast<std::size_t>(trials);
    settings.seed = seed;
    settings.distribution = distribution_named(distribution);
    settings.capture = capture;
    request.trial_settings = settings;
  }
  if (tune_ct) request.tune_ct_pf.assign(tune_ct->data(), tune_ct->data() + tune_ct->size());

  DeviceHandle read;
  if (const std::string* path = std::get_if<std::string>(&device)) {
    const py::gil_scoped_release release;
    read = std::make_shared<touchstone::Device>(run::read_device(*path, threads));
  }
  const touchstone::Device& used = read ? *read : *std::get<DeviceHandle>(device);
  const std::vector<startup::DeviceSample> band = run::band_of(used, threads);
  results::VerificationReport report;
  report.device = used.name;
  report.version = RFSTAGE_VERSION;
  Interruption interruption;
  {
    const py::gil_scoped_release release;
    report.found = run::verify_stage(band, request, threads, interruption.flag(),
                                     [&interruption] { interruption.check(); });
  }
  if (interruption.flag()->load()) interruption.raise();

  py::object samples = py::none();
  if (report.found.tolerance) {
    const std::vector<startup::Trial>& all = report.found.tolerance->trials;
    const auto n = static_cast<py::ssize_t>(all.size());
    py::dict arrays;
    const std::pair<const char*, double startup::Stage::*> columns[] = {
        {"re_ohm", &startup::Stage::re_ohm}, {"c1_pf", &startup::Stage::c1_pf},
        {"l_nh", &startup::Stage::l_nh},     {"ct_pf", &startup::Stage::ct_pf},
        {"c2_pf", &startup::Stage::c2_pf},   {"rl_ohm", &startup::Stage::rl_ohm}};
    py::array_t<std::int64_t> trial(n);
    for (py::ssize_t i = 0; i < n; ++i) trial.mutable_data()[i] = i;
    arrays["trial"] = trial;
    for (const auto& [name, member] : columns) {
      py::array_t<double> values(n);
      for (py::ssize_t i = 0; i < n; ++i)
        values.mutable_data()[i] = all[static_cast<std::size_t>(i)].stage.*member;
      arrays[name] = values;
    }
    py::array_t<bool> starts(n);
    py::array_t<double> f_osc(n), loop_mag(n);
    for (py::ssize_t i = 0; i < n; ++i) {
      const startup::Trial& t = all[static_cast<std::size_t>(i)];
      starts.mutable_data()[i] = t.starts;
      f_osc.mutable_data()[i] = t.starts ? t.f_osc_mhz : std::numeric_limits<double>::quiet_NaN();
      loop_mag.mutable_data()[i] = t.starts ? t.loop_mag : std::numeric_limits<double>::quiet_NaN();
    }
    arrays["starts"] = starts;
    arrays["f_osc_mhz"] = f_osc;
    arrays["loop_mag"] = loop_mag;
    samples = arrays;
  }
  return py::make_tuple(results::verification_json(report), results::verdict(report), samples,
                        read ? read->warnings : std::vector<std::string>{});
}

// --- The column table and the models, for the docstrings and read_csv -------

py::list column_table() {
  py::list table;
  for (const results::Column& column : results::all_columns()) {
    const char* filled = "always";
    switch (column.filled) {
      case results::Filled::always: break;
      case results::Filled::model_own: filled = "model"; break;
      case results::Filled::series: filled = "series"; break;
      case results::Filled::verify: filled = "verify"; break;
    }
    py::dict entry;
    entry["name"] = std::string(column.name);
    entry["unit"] = std::string(column.unit);
    entry["meaning"] = std::string(column.meaning);
    entry["kind"] = kind_name(column.kind);
    entry["filled"] = filled;
    table.append(entry);
  }
  return table;
}

py::list model_table() {
  py::list table;
  for (const design::Model* model : design::models()) {
    py::dict entry;
    entry["name"] = std::string(model->name());
    std::vector<std::string> own;
    for (const std::string_view name : model->own_columns()) own.emplace_back(name);
    entry["own_columns"] = own;
    table.append(entry);
  }
  return table;
}

std::vector<std::string> run_column_names(const std::string& model_name, const py::dict& given) {
  const design::Settings settings = settings_of(given);
  std::vector<std::string> names;
  for (const results::Column* column : results::run_columns(model_named(model_name), settings))
    names.emplace_back(column->name);
  return names;
}

// pybind11's translators take the exception_ptr by value.
void translate(std::exception_ptr failure) {  // NOLINT(performance-unnecessary-value-param)
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const run::UsageError& error) {
    const py::tuple arguments = py::make_tuple(error.what(), error.hint());
    PyErr_SetObject(usage_error_type, arguments.ptr());
  } catch (const run::DeviceError& error) {
    PyErr_SetString(device_error_type, error.what());
  } catch (const std::system_error& error) {
    // Not even one worker thread could be started (a tight ulimit).
    PyErr_SetString(PyExc_RuntimeError,
                    (std::string("cannot start a worker thread: ") + error.what()).c_str());
  }
}

}  // namespace

}  // namespace pymodule

PYBIND11_MODULE(_engine, m) {
  using namespace pymodule;
  m.doc() = "The compiled engine of rfstage; use the package rfstage, not this module.";
  m.attr("version") = RFSTAGE_VERSION;

  const py::module_ errors = py::module_::import("rfstage._errors");
  usage_error_type = py::object(errors.attr("UsageError")).release().ptr();
  device_error_type = py::object(errors.attr("DeviceError")).release().ptr();
  py::register_exception_translator(translate);

  py::class_<touchstone::Device, std::shared_ptr<touchstone::Device>>(
      m, "Device", R"(A two-port device: S-parameters at 50 ohms at increasing frequencies.

Made by rfstage.read_touchstone(path), rfstage.device_from_network(network)
or rfstage.device_from_arrays(frequency_mhz, s); rfstage.design takes it
as it is, so a file read once serves many runs.)")
      .def_property_readonly(
          "name", [](const touchstone::Device& d) { return d.name; },
          "The file's path as given, or the name of a Network or of arrays (used in messages).")
      .def_property_readonly(
          "frequency_mhz", [](const touchstone::Device& d) { return frequencies_of(d, false); },
          "The frequencies in MHz (float64, strictly increasing), as the runs take them.")
      .def_property_readonly(
          "frequency_hz", [](const touchstone::Device& d) { return frequencies_of(d, true); },
          "The frequencies in Hz (float64).")
      .def_property_readonly(
          "s", &s_of, "S at 50 ohms, complex128 of shape (n, 2, 2): s[:, 0, 1] is S12, s[:, 1, 0] S21.")
      .def_property_readonly(
          "warnings", [](const touchstone::Device& d) { return d.warnings; },
          "What the reader noted that did not stop it, each as 'PATH:LINE: text'.")
      .def_property_readonly(
          "comments", [](const touchstone::Device& d) { return d.comments; },
          "The comments before the network data (a file's header).")
      .def_property_readonly(
          "option_line", [](const touchstone::Device& d) { return d.option_line; },
          "The file's option line as written ('' for arrays).")
      .def_property_readonly(
          "reference_ohms",
          [](const touchstone::Device& d) {
            return py::make_tuple(d.reference_ohms[0], d.reference_ohms[1]);
          },
          "The file's references of ports 1 and 2 (its data are converted to 50 ohms).")
      .def("__len__", [](const touchstone::Device& d) { return d.network.size(); })
      .def("__repr__", [](const touchstone::Device& d) {
        return "<rfstage.Device '" + d.name + "': " + std::to_string(d.network.size()) + " frequencies, " +
               design::shortest(d.network.front().frequency_mhz) + " to " +
               design::shortest(d.network.back().frequency_mhz) + " MHz>";
      });

  m.def("read_touchstone", &read_touchstone, py::arg("path"), py::arg("jobs"),
        "Reads a two-port Touchstone file on up to `jobs` threads (None: all); raises DeviceError.");
  m.def("device_from_arrays", &from_arrays, py::arg("name"), py::arg("frequencies"), py::arg("unit"),
        py::arg("s"), py::arg("reference_ohms"),
        "A Device from frequencies in `unit` (Hz or MHz), S (n, 2, 2) and real references (n, 2).");
  m.def("design", &run_design, py::arg("device"), py::arg("elements"), py::arg("freq"), py::arg("model"),
        py::arg("settings"), py::arg("jobs"),
        "Runs a design grid: (numbers, [(column, kind, row or array, texts)] in the CLI's order, warnings).");
  m.def("verify", &run_verify, py::arg("device"), py::arg("parts"), py::arg("f0"), py::arg("tolerance"),
        py::arg("trials"), py::arg("seed"), py::arg("distribution"), py::arg("capture"), py::arg("tune_ct"),
        py::arg("jobs"), "Verifies a built stage: (the CLI's JSON, verdict, samples or None, warnings).");
  m.def("column_table", &column_table, "Every column: name, unit, meaning, kind and when a run fills it.");
  m.def("model_table", &model_table, "Every model, the default first, with the columns only it fills.");
  m.def("run_columns", &run_column_names, py::arg("model"), py::arg("settings"),
        "The names of the columns a run fills, in the CLI's order.");
}
