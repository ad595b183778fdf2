// The byte streams that the conversions read from and write to, so that the same code runs on
// files and on memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dsktwin {

// A base file: read forwards from a position that can be set.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Moves the read position to `offset` bytes from the start; past the end is allowed.
  virtual bool Seek(uint64_t offset) = 0;
  // The current read position.
  virtual uint64_t Position() const = 0;
  // Reads up to `n` bytes; fewer only at the end of the input. False on a read error.
  virtual bool Read(uint8_t* buf, size_t n, size_t* got) = 0;
  // The total length of the input; false when it cannot be told.
  virtual bool Size(uint64_t* size) = 0;
};

// An output file: written in order, with one byte already written that may be changed later.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends `n` bytes. False on a write error.
  virtual bool Write(const uint8_t* buf, size_t n) = 0;
  // Replaces the byte at `offset`, which has been written already. False on a write error.
  virtual bool Rewrite(uint64_t offset, uint8_t byte) = 0;
  // Appends up to `n` bytes read from `source`, for a sink that can take them without a copy in
  // between; returns how many. Stops early at the end of the source or on any failure, which
  // the caller then meets by reading and writing the rest itself.
  virtual uint64_t Transfer(ByteSource& source, uint64_t n) {
    (void)source;
    (void)n;
    return 0;
  }
};

}  // namespace dsktwin
