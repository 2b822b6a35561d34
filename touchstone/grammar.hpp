#pragma once
// The file grammar: the start of a file, the option line, version 1 lines,
// version 2 keywords and sections, and what must hold at the end. It takes
// the lines of an Input in order and hands the data lines to the records;
// given a Parallelism, it lets the read-ahead read the network data's lines
// first.

#include <cstddef>
#include <string_view>

#include "touchstone/input.hpp"
#include "touchstone/touchstone.hpp"

namespace touchstone {

// How much text the read-ahead takes at a time, and the window that a file
// is read in, for `parallelism` (none: read on the calling thread).
std::size_t chunk_bytes_for(const Parallelism* parallelism);

// Reads the device from `input`. `name` is used in messages ("-" is shown
// as "<stdin>") and, for a version 1 file, gives the port count by its .sNp
// extension. The read-ahead takes `chunk_bytes` at a time.
Device read_device(Input& input, std::string_view name, const Parallelism* parallelism,
                   std::size_t chunk_bytes);

}  // namespace touchstone
