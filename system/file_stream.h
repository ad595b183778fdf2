// Byte streams over open file descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/stream.h"
#include "system/buffer.h"
#include "system/output_file.h"

namespace dsktwin {

// Reads a base file by position, so nothing but the bytes asked for is read.
class FileSource : public ByteSource {
 public:
  // Reads `fd`, which the caller keeps open.
  explicit FileSource(int fd) : fd_(fd) {}

  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override;

 private:
  int fd_;
};

// Writes an output through a buffer, so the many two-byte trailers cost no system call each.
class FileSink : public ByteSink {
 public:
  // Writes `fd`, which the caller keeps open and closes, the image of `output` where one is
  // given, which may make room for it elsewhere; without memory for the buffer every write
  // fails.
  explicit FileSink(int fd, OutputFile* output = nullptr);

  bool Write(const uint8_t* buf, size_t n) override;
  // Reads straight into the buffer, so file data is copied once on its way through.
  uint64_t Transfer(ByteSource& source, uint64_t offset, uint64_t n) override;
  // Writes out what the buffer holds and makes the output as long as all that was written; false
  // on a write error.
  bool Finish();

 private:
  // Writes out what the buffer holds, a whole buffer of zeros as a hole where the output takes
  // holes; false on a write error.
  bool Flush();

  int fd_;
  OutputFile* output_;  // the output whose image this is, or null
  Buffer buffer_;
  size_t buffered_ = 0;
  uint64_t flushed_ = 0;      // bytes written out before the buffer's
  bool holes_;                // whole buffers of zeros may be left as holes
  bool hole_at_end_ = false;  // the last bytes written out were a hole, which sets no length
};

}  // namespace dsktwin
