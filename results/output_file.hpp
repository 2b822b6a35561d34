#pragma once
// Where results go: standard output, or a file that is complete or absent.
// A file is written as a temporary file beside it and renamed over it only
// once everything is written; until then the target is untouched. A device
// or pipe (/dev/null, a FIFO) is written to directly. A replaced file keeps
// its mode; a new one gets the mode the umask gives.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "run/write_behind.hpp"

namespace results {

class DiskWrites;

// Removes every temporary file not yet committed or discarded. Safe to call
// from a signal handler: it reads fixed storage and calls only unlink.
void remove_temporaries_now() noexcept;

class OutputFile {
 public:
  // "-" is standard output.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Buffered, and written behind the caller in buffers of 1 MB; throws
  // run::OutputError (for a write behind, at a later write or the commit).
  void write(std::string_view bytes);
  // The same for a large piece, handed to the write-behind thread as it is
  // instead of copied; `bytes` is left empty, with some capacity, to fill
  // again.
  void take(std::string& bytes);
  // Flushes; a file is synced and renamed into place. Throws run::OutputError.
  void commit();
  // Removes the temporary file (also done by the destructor unless
  // committed).
  void discard() noexcept;

  bool is_standard_output() const noexcept { return path_ == "-"; }
  const std::string& path() const noexcept { return path_; }

 private:
  void flush();
  run::WriteBehind& behind();
  // Writes all of `bytes` to the descriptor; throws run::OutputError. On
  // one thread at a time: the write-behind thread once it exists.
  void write_all(std::string_view bytes);
  // Reserves disk space ahead of a large file before `next` more bytes.
  void reserve_ahead(std::size_t next);
  [[noreturn]] void fail(const std::string& what, int error_number) const;

  std::string path_;
  std::string temporary_;
  int descriptor_ = -1;
  bool committed_ = false;
  bool direct_ = false;         // a device or pipe, written without a temporary file
  std::uint64_t written_ = 0;   // bytes of the temporary file written so far
  std::uint64_t synced_ = 0;    // of which the disk writes have been asked for
  std::uint64_t reserved_ = 0;  // the file's blocks are reserved up to here
  bool reserving_ = true;       // until the file system declines
  std::string buffer_;
  // Full buffers are written on a thread of their own, and their disk
  // writes started on another.
  std::unique_ptr<run::WriteBehind> behind_;
  std::unique_ptr<DiskWrites> disk_writes_;
};

}  // namespace results
