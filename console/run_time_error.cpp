#include "console/run_time_error.hpp"

namespace console {

void raise_console_error(ConsoleErrorClass error_class, std::uint16_t code) {
  const char* class_text = "Operation";
  switch (error_class) {
    case ConsoleErrorClass::operation: class_text = "Operation"; break;
    case ConsoleErrorClass::data_format: class_text = "Data format"; break;
    case ConsoleErrorClass::list_directed: class_text = "List directed"; break;
  }
  // The console input and output are both the unit named "USER".
  throw RunTimeError(std::string(class_text) + " error in file USER", code,
                     static_cast<std::uint16_t>(error_class));
}

}  // namespace console
