#include "results/output_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "run/errors.hpp"

namespace results {

namespace {

// Buffers of this size go to the write-behind thread: large enough that the
// hand-over costs nothing beside the copy, small enough to keep memory flat.
constexpr std::size_t flush_size = 1 << 20;
// Pieces this large are handed over without a copy: at 15 threads, copying
// the chunks of a JSON run into the buffers took half the time of the
// thread that hands the points over.
constexpr std::size_t take_size = 64 << 10;
// How much of a results file is written before its disk writes start.
constexpr std::uint64_t sync_size = 8 << 20;
// Space reserved ahead of a large results file, once it passes sync_size:
// writes into reserved blocks skip the file system's allocation, which
// made one thread's buffered writes about a third slower.
constexpr std::uint64_t reserve_size = 64 << 20;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary files of this process, in fixed storage so that a signal
// handler can remove them: a slot is in use while its flag is set, and the
// path is written before the flag. Output files are opened on one thread.
constexpr std::size_t max_temporaries = 8;
constexpr std::size_t max_path = 4096;
struct TemporarySlot {
  std::atomic<bool> used{false};
  char path[max_path];
};
std::array<TemporarySlot, max_temporaries> temporaries;

void register_temporary(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= max_path) return;
  for (TemporarySlot& slot : temporaries) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path, length + 1);
    slot.used.store(true);
    return;
  }
}

void unregister_temporary(const char* path) {
  for (TemporarySlot& slot : temporaries)
    if (slot.used.load() && std::strcmp(slot.path, path) == 0) slot.used.store(false);
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

void remove_temporaries_now() noexcept {
  for (TemporarySlot& slot : temporaries)
    if (slot.used.load()) ::unlink(slot.path);
}

// Starts the disk writes of a file up to where it is written, on a thread
// of its own: submitting them took a fifth of the write-behind thread,
// which at 15 threads was the busiest of a JSON run. Where no thread can be
// had, it starts them at once on the caller's thread.
class DiskWrites {
 public:
  explicit DiskWrites(int descriptor) : descriptor_(descriptor) {
    try {
      thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  // Returns once no disk write is being started: the descriptor may close.
  ~DiskWrites() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  DiskWrites(const DiskWrites&) = delete;
  DiskWrites& operator=(const DiskWrites&) = delete;

  // The file is written up to `end`; never waits.
  void written_to(std::uint64_t end) {
    if (!thread_.joinable()) {
      start(started_, end);
      started_ = end;
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      written_ = end;
    }
    changed_.notify_one();
  }

 private:
  // Only a hint: fsync reports the errors.
  void start(std::uint64_t from, std::uint64_t to) const {
    ::sync_file_range(descriptor_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
  }

  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return stopping_ || written_ > started_; });
      if (stopping_) return;
      const std::uint64_t from = started_, to = written_;
      lock.unlock();
      start(from, to);
      lock.lock();
      started_ = to;
    }
  }

  const int descriptor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t written_ = 0;  // the file is written up to here
  std::uint64_t started_ = 0;  // and its disk writes are started up to here
  bool stopping_ = false;
  std::thread thread_;
};

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  buffer_.reserve(flush_size * 2);
  if (is_standard_output()) {
    descriptor_ = STDOUT_FILENO;
    return;
  }
  // A device or a pipe (/dev/null, a FIFO) is written to as it is: renaming
  // a file over it would replace it, and it holds no half file anyway.
  struct stat existing {};
  const bool exists = ::stat(path_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor_ < 0) fail("cannot open it", errno);
    direct_ = true;
    return;
  }
  // A hidden name beside the target, so that the rename stays within one
  // file system.
  std::string pattern = directory_of(path_) + "/." + base_name_of(path_) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  descriptor_ = ::mkstemp(name.data());
  if (descriptor_ < 0) fail("cannot create a temporary file beside it", errno);
  temporary_ = name.data();
  register_temporary(temporary_.c_str());
  // mkstemp makes the file private: a replaced file keeps its own mode, a
  // new one gets the mode of a new file.
  ::fchmod(descriptor_, exists ? existing.st_mode & 07777 : 0666 & ~current_umask());
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

void OutputFile::write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() < flush_size) return;
  behind().push(buffer_);
}

run::WriteBehind& OutputFile::behind() {
  // Started with the first full buffer: a small output needs no thread.
  if (!behind_)
    behind_ = std::make_unique<run::WriteBehind>([this](std::string_view full) { write_all(full); });
  return *behind_;
}

void OutputFile::take(std::string& bytes) {
  if (bytes.size() < take_size) {
    write(bytes);
    bytes.clear();
    return;
  }
  if (!buffer_.empty()) behind().push(buffer_);  // what came before it
  behind().push(bytes);
}

void OutputFile::flush() {
  if (behind_) {
    behind_->push(buffer_);
    behind_->drain();
  } else {
    write_all(buffer_);
  }
  buffer_.clear();
}

void OutputFile::write_all(std::string_view bytes) {
  const bool results_file = !direct_ && !is_standard_output();
  if (results_file) reserve_ahead(bytes.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard output: wait until it takes more.
      pollfd ready{descriptor_, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    fail("cannot write", errno);
  }
  if (!results_file) return;
  // Starts the disk writes of what was written without waiting for them,
  // so that the disk works while the run goes on and the commit's fsync
  // finds little left to do. A few megabytes at a time: each call is a trip
  // into the block layer.
  written_ += bytes.size();
  if (written_ - synced_ < sync_size) return;
  if (!disk_writes_) disk_writes_ = std::make_unique<DiskWrites>(descriptor_);
  disk_writes_->written_to(written_);
  synced_ = written_;
}

void OutputFile::reserve_ahead(std::size_t next) {
  if (written_ + next < sync_size || written_ + next <= reserved_ || !reserving_) return;
  // Beyond the end, so that the file's size stays what was written. A file
  // system that cannot reserve, or a full disk, just goes without.
  if (::fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(written_),
                  static_cast<off_t>(reserve_size)) != 0) {
    reserving_ = false;
    return;
  }
  reserved_ = written_ + reserve_size;
}

void OutputFile::commit() {
  flush();
  if (is_standard_output()) {
    committed_ = true;
    return;
  }
  if (direct_) {
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    committed_ = true;
    if (closed != 0) fail("cannot write", errno);
    return;
  }
  disk_writes_.reset();
  // Gives back the reserved space beyond the end.
  if (reserved_ > written_ && ::ftruncate(descriptor_, static_cast<off_t>(written_)) != 0)
    fail("cannot write", errno);
  if (::fsync(descriptor_) != 0) fail("cannot write", errno);
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) fail("cannot write", errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot replace it", errno);
  unregister_temporary(temporary_.c_str());
  committed_ = true;
}

void OutputFile::discard() noexcept {
  behind_.reset();  // nothing more is written
  disk_writes_.reset();
  if (direct_ && descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (is_standard_output() || temporary_.empty()) return;
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  ::unlink(temporary_.c_str());
  unregister_temporary(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::fail(const std::string& what, int error_number) const {
  const std::string name = is_standard_output() ? std::string("standard output") : path_;
  if (error_number == EPIPE) throw run::ClosedPipe(name + ": " + what + ": " + std::strerror(error_number));
  throw run::OutputError(name + ": " + what + ": " + std::strerror(error_number));
}

}  // namespace results
