/*
 * Reads one Touchstone file into a Device, the two-port network records and noise records with
 * their settings, comments and warnings. read_device builds a Reader for the file, and its loop
 * takes a line, splits off the comment and hands the content to the version 1 or version 2 rules,
 * chosen by the first line that has content. Option line and keywords must be known before data,
 * because prepare_records freezes them into the layout that both record parsers use. With
 * parallelism, network data is offered to the read-ahead before the line loop goes on. Errors end
 * the reading by throwing ReadError; warnings are collected in the Device.
 */
#include "touchstone/grammar.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "touchstone/lines.hpp"
#include "touchstone/read_ahead.hpp"
#include "touchstone/records.hpp"

namespace touchstone {

// A null pointer or an empty run function means serial reading, which gets a fixed 1 MiB.
// Otherwise the size grows with the number of pieces: 16 pieces give 16 << 19 bytes, or 8 MiB.
std::size_t chunk_bytes_for(const Parallelism* parallelism) {
  // Half a megabyte a piece keeps each task long against its start; the
  // window stays a few tens of megabytes however many threads there are.
  if (!parallelism || !parallelism->run) return std::size_t{1} << 20;
  // The clamp comes before the shift, so the result lies between 4 MiB (8 pieces) and 64 MiB (128
  // pieces) whatever the caller asks for.
  return std::clamp<std::size_t>(parallelism->pieces, 8, 128) << 19;
}

namespace {

// The port count a version 1 file takes from its .sNp name; 2 for any other
// name (standard input included).
long ports_from_name(std::string_view name) {
  // The directory is cut off first, so that a dot in it is not taken for the extension:
  // "runs.s4p/data" has the base "data", no dot, and counts as 2 ports.
  const auto slash = name.find_last_of('/');
  const auto base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return 2;
  const auto ext = base.substr(dot + 1);
  // Three characters are the least that leaves a digit between the s and the p. A plain ".sp"
  // would leave an empty digit string, which all_of accepts and std::stol throws on.
  if (ext.size() < 3 || lower(ext.front()) != 's' || lower(ext.back()) != 'p') return 2;
  const auto digits = ext.substr(1, ext.size() - 2);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 2;
  // Bounding the length keeps std::stol from overflowing. LONG_MAX then stands for "many", which
  // start() turns into words instead of printing the number.
  if (digits.size() > 6) return LONG_MAX;
  return std::stol(std::string(digits));
}

// Expects content that begins with '['. Without a closing bracket it returns the rest of the line,
// so that an error message still has something to quote.
std::string_view keyword_text(std::string_view content) {
  const auto close = content.find(']');
  return close == std::string_view::npos ? content.substr(1) : content.substr(1, close - 1);
}

// The keyword in lower case with single blanks, "" if the line has no ']'.
std::string keyword_name(std::string_view content) {
  // keyword() takes the empty result for a missing bracket. "[]" gives the same result, so it gets
  // the same error.
  if (content.find(']') == std::string_view::npos) return "";
  std::string name;
  // A blank is only remembered here and written before the next character, so a run of blanks
  // becomes one: "[Network   Data]" gives "network data".
  bool blank = false;
  for (const char c : trim(keyword_text(content))) {
    if (is_blank(c)) {
      blank = true;
      continue;
    }
    if (blank && !name.empty()) name += ' ';
    blank = false;
    name += lower(c);
  }
  return name;
}

// State machine for a single file: run() moves the Device out at the end, so a Reader serves once.
// The place in the file is held in in_data_ and in_noise_ for version 1 and in section_ for
// version 2; started_, option_seen_, prepared_ and after_end_ mark steps that are not undone.
class Reader {
 public:
  // network_ and noise_ are built on members of device_, which works because device_ is declared
  // before them. read_ahead_ stays null without a run function, and run() then reads every line
  // itself.
  Reader(Input& input, std::string_view name, const Parallelism* parallelism, std::size_t chunk_bytes)
      : input_(input), network_(device_.name, device_.network), noise_(device_.name, device_.noise) {
    device_.name = std::string(name);
    if (parallelism && parallelism->run)
      read_ahead_ = std::make_unique<ReadAhead>(*parallelism, device_.name, chunk_bytes);
  }

  Device run() {
    static constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
    // Five bytes: after a three-byte UTF-8 mark is removed, two are still left for the UTF-16 test
    // below.
    std::string_view head = input_.first_bytes(utf8_bom.size() + 2);
    if (head.substr(0, 3) == utf8_bom) {
      input_.skip(utf8_bom.size());
      head.remove_prefix(utf8_bom.size());
    }
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")
      fail(1, "the file is UTF-16 text; a Touchstone file is ASCII");
    // Each turn first lets the read-ahead take what it can of open network data, then reads one
    // line the ordinary way. That line may be the keyword or the noise line that ends the network
    // data, so the state is tested afresh on every turn.
    for (;;) {
      if (network_data_open()) {
        if (input_.bytes_taken() >= plan_room_at_) plan_room();
        if (read_ahead_) {
          read_ahead_->start(input_, network_, device_.network, bytes_per_record_);
          read_ahead_->take(input_, network_, line_);
        }
      }
      if (!next_line()) break;
      // Comes before the empty-content test and before start(), so that comment lines above the
      // option line or [Version] are kept too. The emptiness test must stand first, since front()
      // needs a character.
      if (content_.empty() || content_.front() == '#' || content_.front() == '[') keep_header_comment();
      if (content_.empty()) continue;
      // Blank and comment lines have been skipped by now, so the first real content decides the
      // version. The same line then goes on to v1_line or v2_line, which parses it in full.
      if (!started_) start();
      if (device_.version == 1) {
        v1_line();
      } else {
        v2_line();
      }
    }
    // finish() still reads device_ and may add a warning, so it has to run before the move.
    finish();
    return std::move(device_);
  }

 private:
  // Whether the lines here are network data, which the read-ahead may have
  // read.
  bool network_data_open() const {
    // False until the first data line or [Network Data] has gone through prepare_records, so the
    // read-ahead starts with the layout and bytes_per_record_ already set.
    if (device_.version == 1) return in_data_ && !in_noise_;
    return section_ == Section::network;
  }

  // ---- lines ----

  bool next_line() {
    std::string_view line;
    const Input::Next next = input_.next_line(line);
    if (next == Input::Next::end) return false;
    // Tested before the increment, because overflow of a signed int is undefined. Counting before
    // the length check below lets that error name the overlong line itself.
    if (line_ == INT_MAX) fail(line_, "too many lines");
    ++line_;
    if (next == Input::Next::too_long) {
      fail(line_, "this line is longer than " + std::to_string(longest_line) +
                      " bytes: not a Touchstone file, or not in lines ended by LF, CR LF or CR");
    }
    const Line split = split_line(line);
    content_ = split.content;
    comment_ = split.comment;
    has_comment_ = split.has_comment;
    return true;
  }

  // Comments are kept only up to the start of the data; in_data_ is not reset afterwards, so those
  // between network and noise data are dropped. One on the [Network Data] line is kept, since
  // keyword() sets in_data_ later. An empty comment is kept as an empty string.
  void keep_header_comment() {
    if (!has_comment_ || in_data_ || after_end_) return;
    std::string_view text = comment_;
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    device_.comments.push_back(comment_as_utf8(text));
  }

  // Being noreturn, it may end a branch that owes a value or a case that has no break, as the
  // header case in v2_line does.
  [[noreturn]] void fail(int line, const std::string& problem) const {
    throw ReadError(device_.name, line, problem);
  }

  // A warning reads like an error's message: "PATH:LINE: text".
  void warn(int line, const std::string& text) {
    // The ReadError is built just for its message and is not thrown, which keeps warnings and
    // errors in one format.
    device_.warnings.emplace_back(ReadError(device_.name, line, text).what());
  }

  LineNumbers content_numbers() const { return {content_, device_.name, line_}; }

  // ---- the start of the file ----

  void start() {
    started_ = true;
    // Only the first keyword being [Version] selects version 2. Its value is checked afterwards in
    // keyword(), when v2_line handles this same line.
    if (content_.front() == '[' && keyword_name(content_) == "version") {
      device_.version = 2;
      return;
    }
    device_.version = 1;
    device_.version_text = "1.0";
    // The name matters for version 1 alone, where the data does not state a port count; version 2
    // states it in [Number of Ports].
    const long ports = ports_from_name(device_.name);
    if (ports != 2) {
      fail(line_, "the name says a " + (ports == LONG_MAX ? std::string("many") : std::to_string(ports)) +
                      "-port file (.s" + (ports == LONG_MAX ? std::string("N") : std::to_string(ports)) +
                      "p); only two-port files can be read");
    }
  }

  // ---- the option line ----

  void option_line() {
    // A later option line is not parsed at all, so mistakes in it are not reported.
    if (option_seen_) {
      // Later option lines are ignored, as the format asks; a warning says so
      // because a second, different one often means two files pasted together.
      warn(line_, "a later option line is ignored (the one on line " + std::to_string(option_line_no_) +
                      " applies)");
      return;
    }
    option_seen_ = true;
    option_line_no_ = line_;
    device_.option_line = std::string(trim(content_));

    // Optionals tell a field that was given from one left out: only given fields replace the
    // defaults in options_ further down.
    std::optional<Unit> unit;
    std::optional<char> parameter;
    std::optional<Format> format;
    std::optional<double> r;
    const char* p = content_.data() + 1;
    const char* end = content_.data() + content_.size();
    // Repeating a field with the same value is accepted, and a different value fails: "MHZ mhz"
    // passes, "MHZ GHZ" does not.
    auto set = [this](auto& field, auto value, const char* what, std::string_view token) {
      if (field && *field != value)
        fail(line_, std::string("the option line gives two ") + what + " (" + shown(token) + ")");
      field = value;
    };
    for (;;) {
      p = skip_blanks(p, end);
      if (p == end) break;
      const std::string_view token = token_at(p, end);
      p += token.size();
      // The whole token is compared, so R and its value need a blank between them: "R50" is an
      // unknown field.
      const std::string word = lowered(token);
      if (word == "hz") {
        set(unit, Unit::hz, "frequency units", token);
      } else if (word == "khz") {
        set(unit, Unit::khz, "frequency units", token);
      } else if (word == "mhz") {
        set(unit, Unit::mhz, "frequency units", token);
      } else if (word == "ghz") {
        set(unit, Unit::ghz, "frequency units", token);
      } else if (word == "s" || word == "y" || word == "z" || word == "h" || word == "g") {
        set(parameter, static_cast<char>(word[0] - 'a' + 'A'), "parameters", token);
      } else if (word == "ma") {
        set(format, Format::ma, "formats", token);
      } else if (word == "db") {
        set(format, Format::db, "formats", token);
      } else if (word == "ri") {
        set(format, Format::ri, "formats", token);
      } else if (word == "r") {
        p = skip_blanks(p, end);
        if (p == end) fail(line_, "R in the option line needs a reference resistance");
        // Taken before read_number moves p past the value, so that both messages below can quote
        // the text.
        const std::string_view value_token = token_at(p, end);
        double value;
        if (read_number(p, end, value) != NumberStatus::ok) {
          fail(line_, "the reference resistance " + shown(value_token) +
                          " is not a real number (complex references are not supported)");
        }
        // Written as a negation so that NaN is refused along with zero and negative values.
        if (!(value > 0)) fail(line_, "the reference resistance must be positive, not " + shown(value_token));
        set(r, value, "reference resistances", value_token);
      } else {
        fail(line_, "unknown option line field " + shown(token) +
                        " (expected HZ, KHZ, MHZ, GHZ, S, Y, Z, H, G, MA, DB, RI or R value)");
      }
    }
    if (unit) options_.unit = *unit;
    if (parameter) options_.parameter = *parameter;
    if (format) options_.format = *format;
    if (r) options_.r = *r;
    device_.parameter = options_.parameter;
    // The single R serves both ports. In version 2, prepare_records replaces the pair if
    // [Reference] was given.
    device_.reference_ohms[0] = device_.reference_ohms[1] = options_.r;
  }

  // ---- version 1 ----

  void v1_line() {
    // Option lines are accepted anywhere, even among the data, where they can only be later ones
    // and so just raise the warning. Anything else that is not a keyword is data and needs the
    // option line first.
    const char first = content_.front();
    if (first == '#') return option_line();
    if (first == '[') {
      fail(line_, "version 2 keyword [" + std::string(keyword_text(content_)) +
                      "] in a version 1 file (a version 2 file begins with [Version])");
    }
    if (!option_seen_) fail(line_, "data before the option line (# <unit> <parameter> <format> R <ohms>)");
    // Called for each data line but effective only on the first, whose length serves as the first
    // guess at the size of a record.
    prepare_records();
    in_data_ = true;
    LineNumbers in = content_numbers();
    if (in_noise_) {
      const double frequency = in.take("the frequency");
      return noise_.v1_line(frequency, in, line_, false, 0);
    }
    double frequency;
    // On false the frequency has already been taken from the line, so it is passed on and noise_
    // reads the rest from the same LineNumbers. With network frequencies 1, 2, 3, a line starting
    // with 1 is the first noise line. A last frequency exists by then, so back() has a record to
    // return.
    if (!network_.v1_line(in, line_, frequency)) {
      // A frequency that does not exceed the last one starts the noise data.
      noise_.v1_line(frequency, in, line_, true, device_.network.back().line);
      // From here on lines go straight to noise_, and network_data_open() turns false, which stops
      // the read-ahead.
      in_noise_ = true;
    }
  }

  // ---- version 2 ----

  enum class Section { header, information, network, noise };

  void v2_line() {
    if (after_end_) fail(line_, "text after [End] (line " + std::to_string(end_line_) + ")");
    const char first = content_.front();
    // Tested before keywords and option lines, so everything in the information block is skipped,
    // even lines that look like either. Only [End Information] leaves it.
    if (section_ == Section::information) {
      if (first == '[' && keyword_name(content_) == "end information") section_ = Section::header;
      return;
    }
    if (first == '[') return keyword();
    if (first == '#') {
      if (section_ != Section::header) fail(line_, "an option line inside the data");
      return option_line();
    }
    switch (section_) {
      case Section::header:
        // A count of 0 or more means the last keyword was [Reference], so a bare line holds more
        // of its values. Otherwise it is data in the wrong place.
        if (reference_count_ >= 0) return reference_values();
        fail(line_, "data before [Network Data]");
      case Section::network: {
        LineNumbers in = content_numbers();
        return network_.v2_line(in, line_);
      }
      case Section::noise: {
        LineNumbers in = content_numbers();
        return noise_.v2_line(in, line_);
      }
      case Section::information: return;
    }
  }

  // Needs a ']' in the line. keyword() makes sure of that through the empty-name check before it
  // asks for an argument.
  std::string argument() const {
    const auto close = content_.find(']');
    return std::string(trim(content_.substr(close + 1)));
  }

  // The number must fill the whole argument: "12.5", "12 x" and "+12" fail, as does one too large
  // for long. Zero passes, and the caller decides whether it makes sense.
  long count_argument(const std::string& keyword) const {
    const std::string text = argument();
    long value = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || next != text.data() + text.size() || value < 0) {
      fail(line_, "[" + keyword + "] needs a whole number, not " + shown(text));
    }
    return value;
  }

  // Lines count from 1, so 0 can stand for "not seen". The stored line number also serves later
  // error messages and the checks for missing keywords.
  void once(int& seen_at) {
    if (seen_at > 0) {
      fail(line_, "[" + std::string(trim(keyword_text(content_))) + "] is repeated (first on line " +
                      std::to_string(seen_at) + ")");
    }
    seen_at = line_;
  }

  // network_at_ stays set after the block has ended, so these keywords are refused between network
  // and noise data as well.
  void before_network_data(const std::string& text) const {
    if (network_at_ != 0) fail(line_, "[" + text + "] must come before [Network Data]");
  }

  // Every version 2 keyword: what it sets, and where it may stand.
  void keyword() {
    const std::string name = keyword_name(content_);
    const std::string text(trim(keyword_text(content_)));
    if (name.empty()) fail(line_, "a keyword needs its closing ']'");
    // Any keyword ends the values of [Reference], so there must be two by now. The count goes back
    // to -1 before the dispatch, because [Reference] itself sets it to 0 below.
    if (reference_count_ >= 0 && reference_count_ < 2) reference_incomplete();
    reference_count_ = -1;
    // Runs before the new keyword is looked at, so [Noise Data] and [End] alike find the block
    // before them complete and counted.
    if (section_ == Section::network || section_ == Section::noise) end_data_block();

    if (name == "version") {
      once(version_at_);
      const std::string value = argument();
      if (value != "2.0" && value != "2.1")
        fail(line_, "unsupported version " + shown(value) + " (2.0 and 2.1 are read)");
      device_.version_text = value;
    } else if (name == "number of ports") {
      before_network_data(text);
      once(ports_at_);
      const long ports = count_argument(text);
      if (ports != 2)
        fail(line_, "a " + std::to_string(ports) + "-port file; only two-port files can be read");
    } else if (name == "two-port data order") {
      before_network_data(text);
      once(order_at_);
      const std::string value = argument();
      if (value == "12_21") {
        order_12_21_ = true;
      } else if (value != "21_12") {
        fail(line_, "[Two-Port Data Order] must be 12_21 or 21_12, not " + shown(value));
      }
    } else if (name == "number of frequencies") {
      before_network_data(text);
      once(frequencies_at_);
      frequencies_expected_ = count_argument(text);
      if (frequencies_expected_ == 0) fail(line_, "[Number of Frequencies] is 0: no network data");
      // The count and its line go to network_ before any data, since [Number of Frequencies] may
      // not follow [Network Data]. end_data_block compares the count again at the end.
      network_.limit(frequencies_expected_, frequencies_at_);
    } else if (name == "number of noise frequencies") {
      before_network_data(text);
      once(noise_frequencies_at_);
      noise_expected_ = count_argument(text);
      noise_.limit(noise_expected_, noise_frequencies_at_);
    } else if (name == "reference") {
      before_network_data(text);
      once(reference_at_);
      // Opens the list. Values may be on this line, on the following ones or on both: "[Reference]
      // 50" followed by a line "75" gives 50 and 75.
      reference_count_ = 0;
      const std::string value = argument();
      if (!value.empty()) reference_values(value);
    } else if (name == "matrix format") {
      before_network_data(text);
      once(matrix_format_at_);
      const std::string value = lowered(argument());
      if (value == "full") {
        matrix_format_ = MatrixFormat::full;
      } else if (value == "lower") {
        matrix_format_ = MatrixFormat::lower;
      } else if (value == "upper") {
        matrix_format_ = MatrixFormat::upper;
      } else {
        fail(line_, "[Matrix Format] must be Full, Lower or Upper, not " + shown(argument()));
      }
    } else if (name == "mixed-mode order") {
      fail(line_, "[Mixed-Mode Order] is not for a single-ended two-port");
    } else if (name == "begin information") {
      before_network_data(text);
      section_ = Section::information;
      information_at_ = line_;
    } else if (name == "network data") {
      once(network_at_);
      // The keywords checked here may come in any order among themselves, so their presence can be
      // tested only now, the last point before the layout is fixed.
      if (!option_seen_) fail(line_, "[Network Data] before the option line");
      if (ports_at_ == 0) fail(line_, "[Number of Ports] is missing before [Network Data]");
      if (order_at_ == 0)
        fail(line_, "[Two-Port Data Order] is missing before [Network Data] (a two-port needs it)");
      if (frequencies_at_ == 0) fail(line_, "[Number of Frequencies] is missing before [Network Data]");
      if (!argument().empty()) fail(line_, "text after [Network Data] on its line");
      // Must follow the checks above, because it fixes the layout from the options and keywords;
      // nothing set later would reach the records.
      prepare_records();
      section_ = Section::network;
      in_data_ = true;
    } else if (name == "noise data") {
      once(noise_at_);
      if (network_at_ == 0) fail(line_, "[Noise Data] before [Network Data]");
      if (noise_frequencies_at_ == 0) fail(line_, "[Noise Data] without [Number of Noise Frequencies]");
      if (!argument().empty()) fail(line_, "text after [Noise Data] on its line");
      // The section must change after end_data_block has closed the network data, which has
      // happened above by the time the dispatch gets here.
      section_ = Section::noise;
      in_noise_ = true;
    } else if (name == "end") {
      if (network_at_ == 0) fail(line_, "[End] before [Network Data]");
      if (!argument().empty()) fail(line_, "text after [End]");
      after_end_ = true;
      end_line_ = line_;
    } else {
      fail(line_, "unknown keyword [" + text + "]");
    }
  }

  // Values of [Reference], on its line or on the lines after it.
  void reference_values() { reference_values(std::string(content_)); }
  // Adds to the values already read, so it can be called once for each line until the next
  // keyword. An empty text adds nothing.
  void reference_values(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
      p = skip_blanks(p, end);
      if (p == end) break;
      const std::string_view token = token_at(p, end);
      double value;
      if (read_number(p, end, value) != NumberStatus::ok) {
        // These characters suggest an imaginary part or a pair, as in "50+j10" or "(50,10)", which
        // deserves a clearer message than "not a number".
        if (token.find_first_of("jJiI(,") != std::string_view::npos) {
          fail(line_, "complex reference " + shown(token) + ": only real references are supported");
        }
        fail(line_, "the reference " + shown(token) + " is not a number");
      }
      // Checked before the store, so the index stays inside the two elements of references_.
      if (reference_count_ >= 2) {
        fail(line_, "[Reference] (line " + std::to_string(reference_at_) +
                        ") has more than 2 values; a two-port needs one per port");
      }
      if (!(value > 0)) fail(line_, "the reference " + shown(token) + " must be positive");
      references_[reference_count_++] = value;
    }
  }

  void reference_incomplete() const {
    fail(line_, "[Reference] (line " + std::to_string(reference_at_) + ") has " +
                    std::to_string(reference_count_) + " value" + (reference_count_ == 1 ? "" : "s") +
                    "; a two-port needs one per port");
  }

  // At the keyword after a data block: the last record must be whole and
  // the count must match.
  void end_data_block() {
    const bool noise = section_ == Section::noise;
    // Tested before the count, so that a block cut off in the middle of a record is reported as
    // that and not as a wrong number of records.
    if (noise ? noise_.in_record() : network_.in_record()) {
      if (noise) noise_.incomplete(line_);
      network_.incomplete(line_);
    }
    const long found = static_cast<long>(noise ? device_.noise.size() : device_.network.size());
    const long expected = noise ? noise_expected_ : frequencies_expected_;
    if (found != expected) {
      fail(line_, std::string("[Number of ") + (noise ? "Noise " : "") + "Frequencies] is " +
                      std::to_string(expected) + " (line " +
                      std::to_string(noise ? noise_frequencies_at_ : frequencies_at_) + ") but the " +
                      (noise ? "noise" : "network") + " data holds " + std::to_string(found) + " record" +
                      (found == 1 ? "" : "s"));
    }
    // Back to the header state, so that the keyword in hand is handled as one outside any data.
    section_ = Section::header;
  }

  // ---- records ----

  // Fixes what the records' numbers mean once the options (and, in version
  // 2, the keywords) are known.
  void prepare_records() {
    if (prepared_) return;
    prepared_ = true;
    // The length of the current line plus its line end, but at least 18. In version 2 the current
    // line is [Network Data] itself, 14 characters, so the estimate starts at 18 until enough
    // records have been read.
    bytes_per_record_ = std::max<std::size_t>(content_.size() + 1, 18);
    data_start_ = input_.bytes_taken();
    // Needs bytes_per_record_ and data_start_, both set just above.
    plan_room();
    // reference_at_ tells whether [Reference] was given; if not, the R of the option line stays.
    // Both values are present, since keyword() refuses to go past an incomplete list.
    if (device_.version == 2 && reference_at_ > 0) {
      device_.reference_ohms[0] = references_[0];
      device_.reference_ohms[1] = references_[1];
    }
    const RecordLayout layout =
        RecordLayout::make(options_, device_.version, device_.reference_ohms, matrix_format_, order_12_21_);
    network_.begin(layout);
    noise_.begin(layout);
  }

  // Room for the records that the rest of a large file holds, with lines
  // as long as those so far (the first one to begin with), so that the
  // records are not copied as the vector grows, which would hold them twice
  // for a while. Planned again as the reading goes on; small files gain
  // nothing from it.
  void plan_room() {
    // The next planning is due after another 4 MiB of input, even if this call returns early.
    plan_room_at_ = input_.bytes_taken() + (std::uint64_t{1} << 22);
    const std::optional<std::uint64_t> rest = input_.bytes_left();
    // No reservation if the remaining length is unknown or at most 1 MiB.
    if (!rest || *rest <= (std::uint64_t{1} << 20)) return;
    const std::uint64_t records = device_.network.size();
    // From 1024 records on, the measured average replaces the first guess. This condition also
    // keeps the division away from zero records.
    if (records >= 1024)
      bytes_per_record_ = std::max<std::uint64_t>((input_.bytes_taken() - data_start_) / records, 14);
    // With 2000 records read, 50,000,000 bytes left and 100 bytes a record, this gives 2000 +
    // 500,000 + 1 = 502,001, and the reserve below asks for 533,376.
    const std::uint64_t wanted = records + *rest / bytes_per_record_ + 1;
    if (wanted <= device_.network.capacity()) return;
    // A little more, for lines that grow shorter.
    network_.reserve(wanted + wanted / 16);
  }

  // ---- the end ----

  void finish() {
    // Gives memory back only when the estimate was well off: for 1000 records, when the capacity
    // is above 1000 + 250 + 64 = 1314. The sixteenth that plan_room adds stays below this limit.
    if (device_.network.capacity() > device_.network.size() + device_.network.size() / 4 + 64) {
      device_.network.shrink_to_fit();
    }
    if (!started_) fail(std::max(line_, 1), "no option line and no network data");
    if (device_.version == 2) {
      // Checked before the missing [End], because an unclosed information block swallows [End] too
      // and is the real cause.
      if (section_ == Section::information) {
        fail(information_at_, "[Begin Information] has no [End Information]");
      }
      if (!after_end_) fail(line_, "[End] is missing");
      if (reference_count_ >= 0 && reference_count_ < 2) reference_incomplete();
      // Tests the line of the keyword, not its count, so a declared count of 0 needs a [Noise
      // Data] block as well.
      if (noise_frequencies_at_ > 0 && noise_at_ == 0) {
        fail(end_line_, "[Number of Noise Frequencies] (line " + std::to_string(noise_frequencies_at_) +
                            ") without [Noise Data]");
      }
    } else {
      if (!option_seen_) fail(line_, "no option line and no network data");
      // Comes before the unfinished-record check, so that one-port data gets this explanation and
      // not a complaint about an incomplete record.
      if (network_.every_line_holds_three()) {
        fail(network_.first_line(),
             "every data line holds 3 numbers, as in a one-port file (frequency and S11); a two-port "
             "record has 9: one-port data under a two-port name?");
      }
      // Version 1 has no closing keyword, so a record cut off by the end of the file can be
      // noticed only here; in version 2 end_data_block does this.
      if (network_.in_record()) network_.incomplete(line_);
      if (device_.network.empty()) fail(line_, "no network data");
    }
    if (network_.s12_s22_zero()) {
      warn(0, "S12 and S22 are zero at every frequency: a one-port measurement written as a two-port?");
    }
  }

  // Held by reference, so the Input must outlive the Reader.
  Input& input_;
  std::unique_ptr<ReadAhead> read_ahead_;
  int line_ = 0;
  // A view, replaced by each next_line(); text needed for longer is copied, as option_line does
  // for the Device.
  std::string_view content_;
  std::string_view comment_;
  bool has_comment_ = false;

  // Must stay above network_ and noise_, which are constructed from its members.
  Device device_;
  Options options_;
  NetworkData network_;
  NoiseData noise_;
  std::size_t bytes_per_record_ = 18;  // bytes of the file for a record, as far as known
  std::uint64_t data_start_ = 0;       // where the network data starts
  std::uint64_t plan_room_at_ = 0;
  bool started_ = false;
  bool option_seen_ = false;
  int option_line_no_ = 0;
  bool in_data_ = false;
  bool in_noise_ = false;
  bool after_end_ = false;
  int end_line_ = 0;
  bool prepared_ = false;

  // Version 2 keywords: the line each was seen on, 0 if not yet.
  Section section_ = Section::header;
  int version_at_ = 0, ports_at_ = 0, order_at_ = 0, frequencies_at_ = 0, noise_frequencies_at_ = 0;
  int reference_at_ = 0, matrix_format_at_ = 0, network_at_ = 0, noise_at_ = 0, information_at_ = 0;
  bool order_12_21_ = false;
  long frequencies_expected_ = 0;
  long noise_expected_ = 0;
  int reference_count_ = -1;  // values of [Reference] read so far; -1 outside it
  double references_[2] = {50.0, 50.0};
  MatrixFormat matrix_format_ = MatrixFormat::full;
};

}  // namespace

// The chunk size has an effect only when parallelism has a run function. The Reader lives for this
// call alone, so no state passes from one file to the next.
Device read_device(Input& input, std::string_view name, const Parallelism* parallelism,
                   std::size_t chunk_bytes) {
  return Reader(input, name, parallelism, chunk_bytes).run();
}

}  // namespace touchstone
