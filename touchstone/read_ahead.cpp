/*
 * Cuts the lines ahead of the input position into pieces, has the caller's runner read them at the
 * same time, and joins the results in file order. start() chooses a chunk of the window and fills
 * pieces_; take() then appends those that begin exactly where the input stands. Piece offsets are
 * valid in one window only, so the input's generation decides whether they may still be used.
 * Whatever a piece could not read stays ahead of the input position, for the reading in order.
 */
#include "touchstone/read_ahead.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "touchstone/memory.hpp"

namespace touchstone {

namespace {

// After the first LF at or after `from` in [from, end), or `end`.
std::size_t after_lf(std::string_view text, std::size_t from, std::size_t end) {
  if (from >= end) return end;
  const void* lf = std::memchr(text.data() + from, '\n', end - from);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1 : end;
}

}  // namespace

ReadAhead::ReadAhead(const Parallelism& parallelism, const std::string& path, std::size_t chunk_bytes)
    : parallelism_(parallelism), path_(path), chunk_bytes_(std::max<std::size_t>(chunk_bytes, 1)) {}

void ReadAhead::start(Input& input, const NetworkData& data, std::vector<NetworkRecord>& room,
                      std::size_t bytes_per_record) {
  const std::size_t begin = input.position();
  if (started_ && input.generation() == generation_ && begin < chunk_end_) return;
  started_ = true;
  generation_ = input.generation();
  next_ = made_ = 0;
  text_ = input.window();
  const std::size_t whole_end = input.whole_lines_end();
  if (whole_end == begin) {
    // No LF in the rest of this window (lines ended by CR alone, or a part
    // of a line): nothing to read ahead until the next window.
    chunk_end_ = text_.size();
    return;
  }
  const std::size_t end =
      whole_end - begin > chunk_bytes_ ? after_lf(text_, begin + chunk_bytes_, whole_end) : whole_end;
  chunk_end_ = end;
  // With made_ still 0, take() finds nothing and these lines are read in order. chunk_end_ is
  // already set, so later calls return early until the position has passed this chunk.
  if (!parallelism_.run || end - begin < std::max<std::size_t>(parallelism_.minimum_bytes, 1)) return;

  const std::size_t count = std::max<std::size_t>(parallelism_.pieces, 1);
  for (std::size_t at = begin, i = 1; i <= count && at < end; ++i) {
    // Of 1000 bytes in 4 pieces the cuts aim at 250, 500 and 750, each moved past the next LF. If
    // a long line pushes the first cut to 601, max() starts the second search there, so pieces
    // never overlap.
    const std::size_t piece_end =
        i < count ? after_lf(text_, std::max(at, begin + (end - begin) / count * i), end) : end;
    if (made_ == pieces_.size()) pieces_.emplace_back();
    Piece& piece = pieces_[made_++];
    piece.begin = at;
    piece.end = piece_end;
    at = piece_end;
  }
  const std::size_t reads = input.prefetch_tasks(count);

  // The records are copied into fresh room, faulted in page by page as
  // they arrive; the tasks fault in their part of it beforehand, which
  // takes that work off the reading in order.
  const std::size_t expected = (end - begin) / std::max<std::size_t>(bytes_per_record, 1) + 1;
  const std::size_t free_records = room.capacity() - room.size();
  auto* const free_room = reinterpret_cast<char*>(room.data() + room.size());
  const std::size_t room_bytes = std::min(expected, free_records) * sizeof(NetworkRecord);
  const std::size_t made = made_;
  // The lambda refers to locals of this call, so run must not return before its tasks have ended.
  // Each piece task writes only its own Piece.
  parallelism_.run(reads + made, [&](std::size_t task) {
    if (task < reads) return input.prefetch(task);
    const std::size_t i = task - reads;
    const std::size_t part = room_bytes / made;
    prefault(free_room + part * i, i + 1 == made ? room_bytes - part * i : part);
    Piece& piece = pieces_[i];
    piece.records.reserve((piece.end - piece.begin) / std::max<std::size_t>(bytes_per_record, 1) + 16);
    read_piece(piece, data);
  });
}

void ReadAhead::read_piece(Piece& piece, const NetworkData& rules) const {
  piece.records.clear();
  NetworkData data(path_, piece.records);
  data.begin_like(rules);
  piece.mark = data.mark();
  piece.stop = piece.begin;
  piece.lines = 0;
  const bool v1 = rules.layout().version == 1;
  LineSplitter lines(text_.substr(0, piece.end), piece.begin);
  std::string_view text;
  for (int count = 1; lines.next(text, true); ++count) {
    if (text.size() > longest_line) return;
    const Line line = split_line(text);
    if (!line.content.empty()) {
      if (line.content.front() == '#' || line.content.front() == '[') return;
      LineNumbers numbers(line.content, path_, count);
      try {
        double noise_frequency;
        if (v1) {
          if (!data.v1_line(numbers, count, noise_frequency)) return;
        } else {
          data.v2_line(numbers, count);
        }
      } catch (const ReadError&) {
        // The error is dropped because its line number counts from the start of the piece.
        // piece.stop still lies before the faulty record, so the reading in order meets the fault
        // again and reports it with the right line.
        return;
      }
    }
    if (!data.in_record()) {
      piece.mark = data.mark();
      piece.stop = lines.position();
      piece.lines = count;
    }
  }
}

void ReadAhead::take(Input& input, NetworkData& data, int& line) {
  if (input.generation() != generation_) next_ = made_;  // pieces of a window that is gone
  while (next_ < made_ && pieces_[next_].begin <= input.position()) {
    const Piece& piece = pieces_[next_++];
    // append() changes the data, so it is tested last. A piece refused here is not tried again, as
    // next_ has already moved on.
    if (piece.begin == input.position() && piece.lines < INT_MAX - line &&
        data.append(piece.records, piece.mark, line)) {
      line += piece.lines;
      input.move_to(piece.stop);
    }
  }
}

}  // namespace touchstone
