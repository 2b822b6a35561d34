/*
 * Throws a console fault as an arithmetic::RunTimeError, so control never returns to the caller.
 */
#include "console/console_error.hpp"

#include "arithmetic/run_time_error.hpp"

namespace console {

void raise_console_error(const arithmetic::Fault& fault) { throw arithmetic::RunTimeError(fault); }

}  // namespace console
