// The byte streams that the walk and the conversions read from and write to, so that the same
// code runs on files and on memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dsktwin {

// A base file, read at any position.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `n` bytes at `offset`; fewer only at the end of the input. False on a read error.
  virtual bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) = 0;
};

// An output, written strictly in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends `n` bytes. False on a write error.
  virtual bool Write(const uint8_t* buf, size_t n) = 0;
  // Appends up to `n` bytes read from `source` at `offset`, for a sink that can take them without
  // a copy in between; returns how many. Stops early at the end of the source or on any failure,
  // which the caller then meets by reading and writing the rest itself.
  virtual uint64_t Transfer(ByteSource& source, uint64_t offset, uint64_t n) {
    (void)source;
    (void)offset;
    (void)n;
    return 0;
  }
};

}  // namespace dsktwin
