#pragma once
// The read-ahead: the network data in the window cut into pieces at line
// ends, each piece read into records of its own on a caller's thread (with
// the same rules the reading in order applies), the next window read from
// disk meanwhile; then the pieces are taken in file order wherever they
// continue the data exactly as reading their lines in order would have. A
// piece ends at its first line that is not plain network data (a keyword,
// an option line, a fault, the noise data): the reading in order goes on
// from there, so its messages stay its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "touchstone/input.hpp"
#include "touchstone/records.hpp"
#include "touchstone/touchstone.hpp"

namespace touchstone {

class ReadAhead {
 public:
  // `chunk_bytes`: how much of the window is read ahead at a time.
  ReadAhead(const Parallelism& parallelism, const std::string& path, std::size_t chunk_bytes);

  // Reads ahead from the input's position when the lines there have not
  // been read ahead yet and there are enough of them; `data` gives the rules
  // (and takes the records later, into `room`, its vector).
  // `bytes_per_record` estimates how many records the lines hold.
  void start(Input& input, const NetworkData& data, std::vector<NetworkRecord>& room,
             std::size_t bytes_per_record);
  // Takes the pieces that begin at the input's position, as far as they
  // continue `data`, moving the input and `line` (the last line taken) past
  // them.
  void take(Input& input, NetworkData& data, int& line);

 private:
  // Each on cache lines of its own: the tasks write their pieces at the same time.
  struct alignas(64) Piece {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<NetworkRecord> records;  // lines counted from 1 at `begin`
    NetworkData::Mark mark;              // what is taken: up to `stop`
    std::size_t stop = 0;
    int lines = 0;  // lines between begin and stop
  };
  void read_piece(Piece& piece, const NetworkData& rules) const;

  const Parallelism& parallelism_;
  const std::string& path_;
  std::size_t chunk_bytes_;
  std::string_view text_;      // the window the pieces are in
  std::vector<Piece> pieces_;  // kept with their room from one window to the next
  std::size_t made_ = 0;       // pieces of the current chunk
  std::size_t next_ = 0;       // the first piece not yet taken
  std::uint64_t generation_ = 0;
  bool started_ = false;
  std::size_t chunk_end_ = 0;
};

}  // namespace touchstone
