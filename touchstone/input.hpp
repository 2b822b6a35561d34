#pragma once
// The text of a file as the reader sees it: a window of whole lines at a
// time, so that memory stays bounded whatever the input's size, and the
// input is read only as far as the reading has come (a stream that is never
// closed still gets its first error at once).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "touchstone/lines.hpp"
#include "touchstone/memory.hpp"

namespace touchstone {

// Where the bytes come from.
class Source {
 public:
  virtual ~Source() = default;
  // Up to `size` bytes, 0 at the end; waits only when none has come yet.
  // Throws ReadError when the bytes cannot be read.
  virtual std::size_t read(char* into, std::size_t size) = 0;
  // Whether read() would return at once.
  virtual bool ready() { return true; }
  // Whether read_at() gives the bytes by their place (a regular file), so
  // that several can be read at the same time.
  virtual bool positioned() const { return false; }
  // Up to `size` bytes from `offset` (counted from the first byte the
  // source gives), 0 at the end; -1 when they cannot be read (errno says
  // why). Safe to call from several threads at once.
  virtual long read_at(char* into, std::size_t size, std::uint64_t offset);
  // How many bytes the source holds, when it can tell.
  virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
  // Throws the ReadError for a read_at() that failed with `error`.
  [[noreturn]] virtual void cannot_read(int error) const;
};

// A file descriptor: a regular file is read by place, anything else (pipe,
// FIFO, terminal, device) as a stream.
class FileSource : public Source {
 public:
  FileSource(int fd, std::string path);
  std::size_t read(char* into, std::size_t size) override;
  bool ready() override;
  bool positioned() const override { return regular_; }
  long read_at(char* into, std::size_t size, std::uint64_t offset) override;
  std::optional<std::uint64_t> size() const override;
  [[noreturn]] void cannot_read(int error) const override;

 private:
  int fd_;
  std::string path_;
  bool regular_ = false;
  std::uint64_t start_ = 0;  // where the descriptor stood when it was handed over
  std::uint64_t size_ = 0;
};

// The text being read: a whole text in memory, or a source's bytes in a
// window that moves on as the lines are taken.
class Input {
 public:
  // A whole text in memory, read where it is.
  explicit Input(std::string_view whole);
  // The bytes of `source`, `window_bytes` at a time (and one line more where
  // a line needs it).
  Input(Source& source, std::size_t window_bytes);

  enum class Next { line, end, too_long };
  // The next line (without its end, see LineSplitter), reading more when
  // the window holds no whole line; too_long for a line of more than
  // longest_line bytes.
  Next next_line(std::string_view& line);

  // At least `count` bytes at the start of the input, fewer only at its
  // end (before any line is taken).
  std::string_view first_bytes(std::size_t count);
  void skip(std::size_t count);

  // The text in memory; positions are offsets from its start. Each new
  // window (read further, or moved) has a new generation.
  std::string_view window() const { return window_; }
  std::uint64_t generation() const { return generation_; }
  std::size_t position() const { return lines_.position(); }
  void move_to(std::size_t position) { lines_.move_to(position); }
  // Where the whole lines from position() end: after the window's last LF,
  // or the window's end when nothing follows it.
  std::size_t whole_lines_end() const;
  // Bytes before position() since the start, and bytes after it when it
  // can tell.
  std::uint64_t bytes_taken() const;
  std::optional<std::uint64_t> bytes_left() const;

  // Reading the next window while the current one is being read: prefetch
  // tasks for a caller's threads. prefetch_tasks() says how many (0 when the
  // source cannot be read by place, or is read to its end); each
  // prefetch(i) reads its part; the next refill takes what they read.
  std::size_t prefetch_tasks(std::size_t most);
  void prefetch(std::size_t task);

 private:
  struct Buffer {
    Block data;
    std::size_t capacity = 0;
  };
  void refill();
  void fill(std::size_t target);
  bool take_prefetched();
  void set_window(const char* data, std::size_t size, std::size_t position);

  std::string_view window_;
  std::uint64_t generation_ = 0;
  LineSplitter lines_;
  bool whole_ = false;  // the window is the whole text
  Source* source_ = nullptr;
  std::size_t window_bytes_ = 0;
  std::size_t fill_bytes_ = 0;  // what the next refill reads
  bool large_ = false;          // the source holds more than a window
  Buffer buffer_;
  bool at_end_ = false;       // the source has given everything
  std::uint64_t offset_ = 0;  // bytes taken from the source

  // The next window read ahead: its bytes go to next_ from next_at_, the
  // unread tail of this window is put before them when it is taken.
  Buffer next_;
  std::size_t next_at_ = 0;
  std::size_t next_wanted_ = 0;
  std::vector<long> next_got_;  // bytes each task read, -1 for a failed read
  bool next_pending_ = false;
};

}  // namespace touchstone
