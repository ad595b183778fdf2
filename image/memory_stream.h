// Byte streams over memory: for the page, which holds what it converts, the tests and the
// fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "image/stream.h"

namespace dsktwin {

// Reads a byte range that the caller keeps alive.
class MemorySource : public ByteSource {
 public:
  // Reads the `size` bytes at `data`.
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Reads the bytes of `bytes`.
  explicit MemorySource(const std::vector<uint8_t>& bytes)
      : MemorySource(bytes.data(), bytes.size()) {}

  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// Collects what is written; with a limit, fails every write that would pass it, as a full disk.
class MemorySink : public ByteSink {
 public:
  MemorySink() = default;
  // Accepts at most `limit` bytes.
  explicit MemorySink(size_t limit) : limit_(limit) {}

  bool Write(const uint8_t* buf, size_t n) override;
  // Everything written so far.
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Takes everything written so far, leaving the sink empty.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  size_t limit_ = SIZE_MAX;
};

}  // namespace dsktwin
