#pragma once
// The byte streams behind the console: standard input and output of the
// process, or memory (tests and fuzzing run whole sessions in-process).

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte (0 to 255), or -1 once the stream has ended.
  virtual int next_byte() = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all bytes at once or throws ConsoleLost.
  virtual void write(std::string_view bytes) = 0;
};

// Standard input, read through a small buffer of its own.
class StdinSource final : public ByteSource {
 public:
  int next_byte() override;

 private:
  unsigned char buffer_[4096];
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

// Standard output, unbuffered: every write reaches the descriptor at once,
// so a prompt is on the screen before its answer is awaited.
class StdoutSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  int next_byte() override {
    return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++]) : -1;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace console
