#include "touchstone/input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace touchstone {

namespace {

constexpr std::size_t first_window_bytes = std::size_t{2} << 20;

}  // namespace

long Source::read_at(char*, std::size_t, std::uint64_t) {
  errno = ESPIPE;
  return -1;
}

void Source::cannot_read(int error) const {
  throw ReadError("", 0, std::string("cannot read: ") + std::strerror(error));
}

// ---- a file descriptor ----

FileSource::FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  if (start < 0) return;
  regular_ = true;
  start_ = static_cast<std::uint64_t>(start);
  size_ = static_cast<std::uint64_t>(status.st_size);
}

std::size_t FileSource::read(char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard input has more to come: wait for it.
      pollfd wait{fd_, POLLIN, 0};
      ::poll(&wait, 1, -1);
    } else if (errno != EINTR) {
      cannot_read(errno);
    }
  }
}

bool FileSource::ready() {
  if (regular_) return true;
  pollfd now{fd_, POLLIN, 0};
  return ::poll(&now, 1, 0) > 0;
}

long FileSource::read_at(char* into, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd_, into, size, static_cast<off_t>(start_ + offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::optional<std::uint64_t> FileSource::size() const {
  if (!regular_) return std::nullopt;
  return size_ > start_ ? size_ - start_ : 0;
}

void FileSource::cannot_read(int error) const {
  throw ReadError(path_, 0, std::string("cannot read: ") + std::strerror(error));
}

// ---- the window ----

Input::Input(std::string_view whole) : whole_(true) { set_window(whole.data(), whole.size(), 0); }

Input::Input(Source& source, std::size_t window_bytes)
    : source_(&source), window_bytes_(std::max<std::size_t>(window_bytes, 1)) {
  // The first window is read before the read-ahead can read on other
  // threads: a small one gets them started sooner.
  fill_bytes_ = std::min(window_bytes_, first_window_bytes);
  large_ = source.size().value_or(0) > window_bytes_;
  // Room for a window and the longest line with its CR LF beyond it.
  buffer_.capacity = window_bytes_ + longest_line + 2;
  buffer_.data = allocate_block(buffer_.capacity, large_);
  set_window(buffer_.data.get(), 0, 0);
}

void Input::set_window(const char* data, std::size_t size, std::size_t position) {
  window_ = std::string_view(data, size);
  lines_.reset(window_, position);
  ++generation_;
}

Input::Next Input::next_line(std::string_view& line) {
  for (;;) {
    if (lines_.next(line, whole_ || at_end_)) return line.size() > longest_line ? Next::too_long : Next::line;
    if (whole_ || at_end_) return Next::end;
    // A line at least this long has no place in the window.
    if (window_.size() - position() > longest_line + 1) return Next::too_long;
    refill();
  }
}

std::string_view Input::first_bytes(std::size_t count) {
  while (window_.size() < count && !whole_ && !at_end_) refill();
  return window_.substr(0, count);
}

void Input::skip(std::size_t count) { lines_.move_to(position() + count); }

std::size_t Input::whole_lines_end() const {
  if (whole_ || at_end_) return window_.size();
  const std::size_t from = position();
  const void* lf = ::memrchr(window_.data() + from, '\n', window_.size() - from);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - window_.data()) + 1 : from;
}

std::uint64_t Input::bytes_taken() const {
  if (whole_) return position();
  return offset_ - (window_.size() - position());
}

std::optional<std::uint64_t> Input::bytes_left() const {
  const std::uint64_t unread = window_.size() - position();
  if (whole_ || at_end_) return unread;
  const std::optional<std::uint64_t> size = source_->size();
  if (!size) return std::nullopt;
  return unread + (*size > offset_ ? *size - offset_ : 0);
}

void Input::refill() {
  if (next_pending_ && take_prefetched()) return;
  const std::size_t unread = window_.size() - position();
  std::memmove(buffer_.data.get(), window_.data() + position(), unread);
  set_window(buffer_.data.get(), unread, 0);
  fill(unread + fill_bytes_);
  fill_bytes_ = window_bytes_;
}

// Reads at least once (waiting if it must) and then for as long as bytes
// are at hand, until the window holds `target` bytes or the source ends.
void Input::fill(std::size_t target) {
  char* const data = buffer_.data.get();
  std::size_t size = window_.size();
  target = std::min(target, buffer_.capacity);
  const bool positioned = source_->positioned();
  for (bool first = true; size < target; first = false) {
    if (!first && !positioned && !source_->ready()) break;
    std::size_t got;
    if (positioned) {
      const long read = source_->read_at(data + size, target - size, offset_);
      if (read < 0) source_->cannot_read(errno);
      got = static_cast<std::size_t>(read);
    } else {
      got = source_->read(data + size, target - size);
    }
    if (got == 0) {
      at_end_ = true;
      break;
    }
    size += got;
    offset_ += got;
  }
  set_window(data, size, position());
}

std::size_t Input::prefetch_tasks(std::size_t most) {
  if (whole_ || at_end_ || next_pending_ || most == 0 || !source_->positioned()) return 0;
  // What is left after the window's last whole line goes before the bytes
  // read ahead when the reading gets there.
  const std::size_t tail = window_.size() - whole_lines_end();
  if (!next_.data) {
    next_.capacity = buffer_.capacity;
    next_.data = allocate_block(next_.capacity, large_);
  }
  if (tail >= next_.capacity) return 0;
  next_at_ = tail;
  next_wanted_ = std::min(window_bytes_, next_.capacity - tail);
  // Parts of 64 KiB or more: fewer reads for a small window.
  const std::size_t count = std::clamp<std::size_t>(next_wanted_ >> 16, 1, most);
  next_got_.assign(count, 0);
  next_pending_ = true;
  return count;
}

void Input::prefetch(std::size_t task) {
  const std::size_t count = next_got_.size();
  const std::size_t part = next_wanted_ / count;
  const std::size_t begin = part * task;
  const std::size_t end = task + 1 == count ? next_wanted_ : begin + part;
  std::size_t at = begin;
  while (at < end) {
    const long got = source_->read_at(next_.data.get() + next_at_ + at, end - at, offset_ + at);
    if (got < 0) {
      next_got_[task] = -1;  // read again, and the error told, when the reading gets here
      return;
    }
    if (got == 0) break;
    at += static_cast<std::size_t>(got);
  }
  next_got_[task] = static_cast<long>(at - begin);
}

bool Input::take_prefetched() {
  next_pending_ = false;
  const std::size_t unread = window_.size() - position();
  if (unread > next_at_) return false;  // cannot be put before them: read again
  const std::size_t count = next_got_.size();
  const std::size_t part = next_wanted_ / count;
  std::size_t valid = 0;
  for (std::size_t task = 0; task < count; ++task) {
    const long got = next_got_[task];
    if (got < 0) break;
    valid += static_cast<std::size_t>(got);
    const std::size_t wanted = task + 1 == count ? next_wanted_ - part * task : part;
    if (static_cast<std::size_t>(got) < wanted) break;  // the end, or a short read: go on from here
  }
  char* const start = next_.data.get() + next_at_ - unread;
  std::memcpy(start, window_.data() + position(), unread);
  std::swap(buffer_, next_);
  offset_ += valid;
  // The window now starts inside the buffer; the next refill moves it.
  set_window(start, unread + valid, 0);
  return true;
}

}  // namespace touchstone
