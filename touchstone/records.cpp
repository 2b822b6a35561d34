/*
 * Turns the numbers of data lines into network and noise records with frequencies in hertz and
 * megahertz and reflections referred to 50 ohms. A RecordLayout tells how many values a record has
 * and where each matrix entry stands. Values are gathered across lines until a record is full,
 * except for version 1 noise data, where each line is a record. The finishing step checks the
 * frequency against the record before it, converts the values and appends the result. NetworkData
 * can also append records read separately from a later piece of the text, if they continue its
 * own.
 */
#include "touchstone/records.hpp"

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

#include "touchstone/conversion.hpp"
#include "touchstone/memory.hpp"

namespace touchstone {

namespace {

double hz_per(Unit unit) {
  switch (unit) {
    case Unit::hz: return 1.0;
    case Unit::khz: return 1e3;
    case Unit::mhz: return 1e6;
    case Unit::ghz: return 1e9;
  }
  return 1.0;
}

// Divides by exact powers of ten: 1e-6 has no exact double, so multiplying by it would add a
// second rounding.
double to_mhz(double value, Unit unit) {
  switch (unit) {
    case Unit::hz: return value / 1e6;
    case Unit::khz: return value / 1e3;
    case Unit::mhz: return value;
    case Unit::ghz: return value * 1e3;
  }
  return value;
}

Complex pair_complex(const double* pair, Format format) {
  switch (format) {
    case Format::ma: return to_complex({pair[0], pair[1]});
    case Format::db: return to_complex({std::pow(10.0, pair[0] / 20.0), pair[1]});
    case Format::ri: return {pair[0], pair[1]};
  }
  return {};
}

// Angles given in degrees are kept as written, so 270 stays 270; only the real and imaginary form
// goes through to_polar(), which gives -90 for the same direction.
Polar pair_polar(const double* pair, Format format) {
  switch (format) {
    case Format::ma: return {pair[0], pair[1]};
    case Format::db: return {std::pow(10.0, pair[0] / 20.0), pair[1]};
    case Format::ri: return to_polar({pair[0], pair[1]});
  }
  return {};
}

// In decibels no number means zero exactly, so the test is whether the magnitude underflows:
// -10000 dB is 10 to the power -500, which a double holds as 0.
bool pair_is_zero(const double* pair, Format format) {
  switch (format) {
    case Format::ma: return pair[0] == 0;
    case Format::db: return std::pow(10.0, pair[0] / 20.0) == 0;
    case Format::ri: return pair[0] == 0 && pair[1] == 0;
  }
  return false;
}

// Empty when the conversion has no result or the parameter letter is none of the five. S uses the
// reference of each port, the others the single R: with R = 50, a version 1 Z of 2 is 100 ohms and
// a Y of 2 is 0.04 siemens. In H and G the off-diagonal entries are plain ratios and are not
// scaled.
std::optional<Matrix2> to_s50(const Matrix2& m, const RecordLayout& layout) {
  const double r = layout.options.r;
  const bool v1 = layout.version == 1;
  switch (layout.options.parameter) {
    case 'S': return renormalise_to_50(m, layout.reference_ohms[0], layout.reference_ohms[1]);
    case 'Z':
      // Version 1 normalises Y, Z, H and G by R; version 2 gives ohms and siemens.
      return z_to_s50(v1 ? Matrix2{m.m11 * r, m.m12 * r, m.m21 * r, m.m22 * r} : m);
    case 'Y': return y_to_s50(v1 ? Matrix2{m.m11 / r, m.m12 / r, m.m21 / r, m.m22 / r} : m);
    case 'H': return h_to_s50(v1 ? Matrix2{m.m11 * r, m.m12, m.m21, m.m22 / r} : m);
    case 'G': return g_to_s50(v1 ? Matrix2{m.m11 / r, m.m12, m.m21, m.m22 * r} : m);
  }
  return std::nullopt;
}

// Frequencies that increase in the file's unit could still overflow in
// hertz or meet in megahertz after the conversion; users of the device rely
// on both increasing.
template <typename Record>
std::optional<std::string> frequency_fault(double hz, double mhz, const Record* previous) {
  // A finite number can still overflow here: 1e300 GHz would be 1e309 Hz, which is infinite in a
  // double.
  if (!std::isfinite(hz) || !std::isfinite(mhz)) return "a frequency beyond the range of double in hertz";
  if (previous && (hz <= previous->frequency_hz || mhz <= previous->frequency_mhz)) {
    return "frequency " + number_text(mhz) + " MHz is too close to the one before it (line " +
           std::to_string(previous->line) + ") to tell them apart";
  }
  return std::nullopt;
}

}  // namespace

RecordLayout RecordLayout::make(const Options& options, int version, const double (&reference_ohms)[2],
                                MatrixFormat matrix, bool order_12_21) {
  RecordLayout layout;
  layout.options = options;
  layout.version = version;
  layout.reference_ohms[0] = reference_ohms[0];
  layout.reference_ohms[1] = reference_ohms[1];
  // value_of gives the index of the first number of the 11, 12, 21 and 22 pairs, in that order;
  // index 0 is the frequency. In 21_12 order the second pair in the file is 21, so 12 is found at
  // 5 and 21 at 3. A triangular matrix has one off-diagonal pair, and both entries read it from 3.
  if (matrix == MatrixFormat::full) {
    layout.size = 9;
    layout.value_of =
        order_12_21 ? std::array<std::size_t, 4>{1, 3, 5, 7} : std::array<std::size_t, 4>{1, 5, 3, 7};
  } else {
    layout.size = 7;
    layout.value_of = std::array<std::size_t, 4>{1, 3, 3, 5};
  }
  layout.hz_per_unit = hz_per(options.unit);
  // Values already in S at 50 ohms on both ports skip the complex conversion, which would round
  // them and fold their angles.
  layout.direct =
      options.parameter == 'S' && reference_ohms[0] == system_ohms && reference_ohms[1] == system_ohms;
  return layout;
}

// ---- network data ----

bool NetworkData::v1_line(LineNumbers& in, int line, double& noise_frequency) {
  int taken = 0;
  if (open_.count == 0) {
    open_.record_line = line;
    const double frequency = in.take("the frequency");
    if (!records_.empty() && frequency <= last_raw_frequency_) {
      noise_frequency = frequency;
      return false;
    }
    open_.values[open_.count++] = frequency;
    ++taken;
  }
  const int record_start = open_.record_line;
  bool completed = false;
  while (!in.at_end()) {
    if (completed) {
      fail(line, "more values after the 9 of the record that began on line " + std::to_string(record_start) +
                     "; each record starts on a new line");
    }
    open_.values[open_.count++] = in.take("the value");
    ++taken;
    // Only the count is cleared; complete_record() still reads the values and record_line. At most
    // one record can end on a line, since any number after it is a fault.
    if (open_.count == layout_.size) {
      open_.count = 0;
      complete_record();
      completed = true;
    }
  }
  if (first_line_ == 0) first_line_ = line;
  lines_of_three_ = lines_of_three_ && taken == 3;
  return true;
}

void NetworkData::v2_line(LineNumbers& in, int line) {
  open_.line(in, line, records_.size(), [this] { complete_record(); });
}

// Runs the checks first and changes records_, the last frequency and the zero flag only after the
// last of them, so a faulty record leaves these as they were.
void NetworkData::complete_record() {
  const int line = open_.record_line;
  const double* const values = open_.values;
  const double raw_frequency = values[0];
  if (raw_frequency < 0) fail(line, "negative frequency " + number_text(raw_frequency));
  // Compared in the file's own unit, where the numbers are exactly as read; the converted values
  // get their own check below.
  if (!records_.empty() && raw_frequency <= last_raw_frequency_) {
    fail(line, "frequency " + number_text(raw_frequency) + " does not exceed the one before it (line " +
                   std::to_string(records_.back().line) + ")");
  }

  NetworkRecord record{};
  record.frequency_hz = raw_frequency * layout_.hz_per_unit;
  record.frequency_mhz = to_mhz(raw_frequency, layout_.options.unit);
  record.line = line;
  if (const auto fault = frequency_fault(record.frequency_hz, record.frequency_mhz,
                                         records_.empty() ? nullptr : &records_.back()))
    fail(line, *fault);
  const Format format = layout_.options.format;
  const double* n11 = values + layout_.value_of[0];
  const double* n12 = values + layout_.value_of[1];
  const double* n21 = values + layout_.value_of[2];
  const double* n22 = values + layout_.value_of[3];
  if (layout_.direct) {
    record.s11 = pair_polar(n11, format);
    record.s12 = pair_polar(n12, format);
    record.s21 = pair_polar(n21, format);
    record.s22 = pair_polar(n22, format);
    // Finite input can overflow here: 7000 dB is 10 to the power 350.
    for (const Polar* value : {&record.s11, &record.s12, &record.s21, &record.s22}) {
      if (!std::isfinite(value->magnitude)) fail(line, "a magnitude beyond the range of double");
    }
  } else {
    const Matrix2 m{pair_complex(n11, format), pair_complex(n12, format), pair_complex(n21, format),
                    pair_complex(n22, format)};
    const auto s = to_s50(m, layout_);
    if (!s) {
      fail(line, std::string("these ") + layout_.options.parameter +
                     "-parameters have no finite S-parameters at 50 ohms");
    }
    record.s11 = to_polar(s->m11);
    record.s12 = to_polar(s->m12);
    record.s21 = to_polar(s->m21);
    record.s22 = to_polar(s->m22);
  }
  // Judged on the numbers as written, before any conversion to S, and once false it stays false.
  if (s12_s22_zero_ && !(pair_is_zero(n12, format) && pair_is_zero(n22, format))) s12_s22_zero_ = false;
  if (records_.empty()) first_raw_frequency_ = raw_frequency;
  last_raw_frequency_ = raw_frequency;
  records_.push_back(record);
}

void NetworkData::reserve(std::size_t count) {
  records_.reserve(count);
  // reserve() may move the records, so the address is taken after it. Only the unfilled end of the
  // vector is advised.
  advise_huge_pages(records_.data() + records_.size(),
                    (records_.capacity() - records_.size()) * sizeof(NetworkRecord));
}

// On false nothing has been changed, and the caller can read the same lines in order instead. A
// mark without records succeeds, so that a piece of only blank or comment lines can be passed
// over.
bool NetworkData::append(const std::vector<NetworkRecord>& records, const Mark& mark, int line_offset) {
  if (mark.records == 0) return true;
  // An open record would go on into the first line of the piece, which the separate reading took
  // for the start of a new one.
  if (open_.count != 0) return false;
  const NetworkRecord& first = records.front();
  if (!records_.empty()) {
    const NetworkRecord& last = records_.back();
    // The checks of a record against the one before it, which the other
    // reading could not make for its first record.
    if (!(mark.first_raw_frequency > last_raw_frequency_ && first.frequency_hz > last.frequency_hz &&
          first.frequency_mhz > last.frequency_mhz))
      return false;
  }
  // A negative limit means none. Otherwise a piece that would exceed it is refused whole, even if
  // part of it would fit.
  if (open_.limit() >= 0 && records_.size() + mark.records > static_cast<std::size_t>(open_.limit()))
    return false;
  const std::size_t start = records_.size();
  // The vector may hold records beyond the mark; only those up to it are taken.
  records_.insert(records_.end(), records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(mark.records));
  for (std::size_t i = start; i < records_.size(); ++i) records_[i].line += line_offset;
  last_raw_frequency_ = mark.last_raw_frequency;
  s12_s22_zero_ = s12_s22_zero_ && mark.s12_s22_zero;
  lines_of_three_ = lines_of_three_ && mark.lines_of_three;
  return true;
}

// ---- noise data ----

void NoiseData::v1_line(double frequency, LineNumbers& in, int line, bool first, int last_network_line) {
  // The frequency was taken from the line by the caller, so counting starts at 1. Values past the
  // fifth are counted but not stored, which lets the message give the true number.
  int count = 1;
  double values[5] = {frequency, 0, 0, 0, 0};
  while (!in.at_end()) {
    const double value = in.take("the value");
    if (count < 5) values[count] = value;
    ++count;
  }
  if (count != 5) {
    if (first) {
      fail(line, "frequency " + number_text(frequency) + " does not exceed the one before it (line " +
                     std::to_string(last_network_line) +
                     "), so noise data would start here, but this line has " + std::to_string(count) +
                     " values, not 5; network frequencies must strictly increase (a sweep in segments must "
                     "not repeat a frequency)");
    }
    fail(line, "a noise data line needs 5 values (frequency, NFmin, |Gamma opt|, angle, Rn), not " +
                   std::to_string(count));
  }
  add(values, line);
}

void NoiseData::v2_line(LineNumbers& in, int line) {
  open_.line(in, line, records_.size(), [this] { add(open_.values, open_.record_line); });
}

void NoiseData::add(const double* values, int line) {
  const double raw_frequency = values[0];
  if (raw_frequency < 0) fail(line, "negative noise frequency " + number_text(raw_frequency));
  // Only noise records are compared with each other, so noise frequencies may lie within the
  // network's range.
  if (!records_.empty() && raw_frequency <= last_raw_frequency_) {
    fail(line, "noise frequency " + number_text(raw_frequency) + " does not exceed the one before it (line " +
                   std::to_string(records_.back().line) + ")");
  }
  last_raw_frequency_ = raw_frequency;
  const Options& options = layout_.options;
  NoiseRecord record{};
  record.frequency_hz = raw_frequency * layout_.hz_per_unit;
  record.frequency_mhz = to_mhz(raw_frequency, options.unit);
  if (const auto fault = frequency_fault(record.frequency_hz, record.frequency_mhz,
                                         records_.empty() ? nullptr : &records_.back()))
    fail(line, *fault);
  record.nfmin_db = values[1];
  // The noise reflection is a magnitude and angle in every format, referred
  // to the option line's R.
  if (options.r == system_ohms) {
    record.gamma_opt = {values[2], values[3]};
  } else {
    const auto gamma = renormalise_reflection_to_50(to_complex({values[2], values[3]}), options.r);
    if (!gamma) fail(line, "this Gamma opt has no finite value at 50 ohms");
    record.gamma_opt = to_polar(*gamma);
  }
  // Version 1 gives Rn as a multiple of R: 0.4 with R = 50 is 20 ohms. Version 2 values are
  // already in ohms.
  record.rn_ohms = layout_.version == 1 ? values[4] * options.r : values[4];
  record.line = line;
  records_.push_back(record);
}

}  // namespace touchstone
