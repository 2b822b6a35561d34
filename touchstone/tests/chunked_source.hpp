#pragma once
// A text given to the reader a few bytes at a time, as a pipe gives it
// (with now and then nothing at hand), or by place, as a regular file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "touchstone/input.hpp"

namespace touchstone_test {

class ChunkedSource : public touchstone::Source {
 public:
  ChunkedSource(std::string_view text, std::size_t step, bool positioned)
      : text_(text), step_(std::max<std::size_t>(step, 1)), positioned_(positioned) {}

  std::size_t read(char* into, std::size_t size) override {
    const std::size_t count = std::min({size, step_, text_.size() - at_});
    std::memcpy(into, text_.data() + at_, count);
    at_ += count;
    return count;
  }
  bool ready() override { return ++asked_ % 3 != 0; }
  bool positioned() const override { return positioned_; }
  long read_at(char* into, std::size_t size, std::uint64_t offset) override {
    if (offset >= text_.size()) return 0;
    const std::size_t count = std::min({size, step_, text_.size() - static_cast<std::size_t>(offset)});
    std::memcpy(into, text_.data() + offset, count);
    return static_cast<long>(count);
  }
  std::optional<std::uint64_t> size() const override {
    if (!positioned_) return std::nullopt;
    return text_.size();
  }

 private:
  std::string_view text_;
  std::size_t step_;
  bool positioned_;
  std::size_t at_ = 0;
  unsigned asked_ = 0;
};

}  // namespace touchstone_test
