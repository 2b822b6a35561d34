#pragma once
// Every run-time fault of the classic model and every place the location
// line can name, in one table.
//
// A fault is a message (the words after "? Error: ", trailing blank
// included), a code and a status (0 for none). The location line names the
// program unit and the numbered step inside it that was running; the step
// numbers follow the order in which each stage computes.

#include <cstdint>

namespace arithmetic {

struct Fault {
  const char* message;
  std::uint16_t code;
  std::uint16_t status;
};

namespace fault {
// Arithmetic faults carry no status.
inline constexpr Fault divide_by_zero{"REAL divide by zero ", 2100, 0};
inline constexpr Fault overflow{"REAL math overflow ", 2101, 0};
inline constexpr Fault trig_range{"SIN or COS argument range ", 2102, 0};
inline constexpr Fault sqrt_negative{"SQRT of negative argument ", 2104, 0};
inline constexpr Fault arctan_zero{"ARCTAN argument zero ", 2131, 0};

// Console faults: the status is the error class, whose text opens the
// message; the console input and output are the unit named "USER".
inline constexpr std::uint16_t operation_class = 3;
inline constexpr std::uint16_t data_format_class = 14;
inline constexpr std::uint16_t list_directed_class = 17;
inline constexpr Fault bad_value{"Data format error in file USER", 1236, data_format_class};
inline constexpr Fault line_too_long{"Data format error in file USER", 1273, data_format_class};
inline constexpr Fault bad_repeat_or_text{"List directed error in file USER", 1283, list_directed_class};
inline constexpr Fault two_repeats{"List directed error in file USER", 1282, list_directed_class};
inline constexpr Fault repeat_in_parentheses{"List directed error in file USER", 1281, list_directed_class};
inline constexpr Fault end_of_input{"Operation error in file USER", 1298, operation_class};
}  // namespace fault

// Program units of the location line.
namespace unit {
inline constexpr std::uint16_t dialogue = 0x0001;
inline constexpr std::uint16_t overall_s = 0x0002;
inline constexpr std::uint16_t kfactor = 0x0003;
inline constexpr std::uint16_t lsearch = 0x0004;
inline constexpr std::uint16_t resonate = 0x0005;
inline constexpr std::uint16_t outrefl = 0x0006;
}  // namespace unit

// The numbered steps of each unit.
namespace step {
namespace dialogue {
inline constexpr std::uint16_t header = 1;
inline constexpr std::uint16_t s_parameters = 2;
inline constexpr std::uint16_t frequency = 3;
inline constexpr std::uint16_t tuning_prompts = 4;
inline constexpr std::uint16_t element_prompts = 5;
inline constexpr std::uint16_t overall_s = 6;
inline constexpr std::uint16_t overall_report = 7;
inline constexpr std::uint16_t first_repeat = 8;
inline constexpr std::uint16_t search = 9;
inline constexpr std::uint16_t resonance = 10;
inline constexpr std::uint16_t output_reflection = 11;
inline constexpr std::uint16_t second_repeat = 12;
inline constexpr std::uint16_t end = 13;
}  // namespace dialogue
namespace overall_s {
inline constexpr std::uint16_t phasors = 1;
inline constexpr std::uint16_t s_to_h = 2;
inline constexpr std::uint16_t ce_to_cb = 3;
inline constexpr std::uint16_t add_re = 4;
inline constexpr std::uint16_t h_to_y = 5;
inline constexpr std::uint16_t c1_susceptance = 6;
inline constexpr std::uint16_t add_c1 = 7;
inline constexpr std::uint16_t y_to_s = 8;
}  // namespace overall_s
namespace kfactor {
inline constexpr std::uint16_t magnitudes_11_22 = 1;
inline constexpr std::uint16_t determinant = 2;
inline constexpr std::uint16_t determinant_magnitude = 3;
inline constexpr std::uint16_t magnitudes_21_12 = 4;
inline constexpr std::uint16_t squares = 5;
inline constexpr std::uint16_t numerator = 6;
inline constexpr std::uint16_t denominator = 7;
inline constexpr std::uint16_t quotient = 8;
}  // namespace kfactor
namespace lsearch {
inline constexpr std::uint16_t start = 1;
inline constexpr std::uint16_t reactance = 2;
inline constexpr std::uint16_t load_impedance = 3;
inline constexpr std::uint16_t load_reflection = 4;
inline constexpr std::uint16_t input_reflection = 5;
inline constexpr std::uint16_t success_test = 6;
inline constexpr std::uint16_t parallel_reactance = 7;
inline constexpr std::uint16_t inductor = 8;
inline constexpr std::uint16_t range_test = 9;
inline constexpr std::uint16_t next_trial = 10;
}  // namespace lsearch
namespace resonate {
inline constexpr std::uint16_t report_head = 1;
inline constexpr std::uint16_t input_angle = 2;
inline constexpr std::uint16_t negate_angle = 3;
inline constexpr std::uint16_t capacitor_test = 4;
inline constexpr std::uint16_t radians = 5;
inline constexpr std::uint16_t termination = 6;
inline constexpr std::uint16_t normalised_impedance = 7;
inline constexpr std::uint16_t impedance = 8;
inline constexpr std::uint16_t reactance = 9;
inline constexpr std::uint16_t capacitor = 10;
inline constexpr std::uint16_t report_tail = 11;
}  // namespace resonate
namespace outrefl {
inline constexpr std::uint16_t cross_product = 1;
inline constexpr std::uint16_t numerator = 2;
inline constexpr std::uint16_t input_product = 3;
inline constexpr std::uint16_t quotient = 4;
inline constexpr std::uint16_t sum = 5;
inline constexpr std::uint16_t report = 6;
}  // namespace outrefl
}  // namespace step

}  // namespace arithmetic
