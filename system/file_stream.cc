#include "system/file_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "system/buffer.h"
#include "system/files.h"

namespace dsktwin {
namespace {

// The output is written in pieces of this size, each at a multiple of it, as a plain copy
// writes; the blocks' odd lengths then cost no partly written pages.
constexpr size_t kBufferSize = 256 * 1024;

// The largest offset every system's file calls take.
constexpr uint64_t kMaxOffset = INT64_MAX;

}  // namespace

bool FileSource::ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  // Past the largest offset lies nothing: the end of any file comes before it.
  return offset > kMaxOffset || dsktwin::ReadAt(fd_, offset, buf, n, got);
}

FileSink::FileSink(int fd, OutputFile* output)
    : fd_(fd),
      output_(output),
      buffer_(AllocateBuffer(kBufferSize)),
      holes_(output != nullptr && output->TakesHoles()) {}

bool FileSink::Write(const uint8_t* buf, size_t n) {
  if (!buffer_) return false;
  while (n > 0) {
    const size_t k = std::min(n, kBufferSize - buffered_);
    memcpy(buffer_.get() + buffered_, buf, k);
    buffered_ += k;
    buf += k;
    n -= k;
    if (buffered_ == kBufferSize && !Flush()) return false;
  }
  return true;
}

uint64_t FileSink::Transfer(ByteSource& source, uint64_t offset, uint64_t n) {
  uint64_t moved = 0;
  if (!buffer_) return 0;
  while (moved < n) {
    if (buffered_ == kBufferSize && !Flush()) break;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n - moved, kBufferSize - buffered_));
    size_t got = 0;
    if (!source.ReadAt(offset + moved, buffer_.get() + buffered_, want, &got)) break;
    buffered_ += got;
    moved += got;
    if (got < want) break;
  }
  return moved;
}

bool FileSink::Flush() {
  if (!buffer_) return false;
  // A whole buffer of zeros, as the long zero tail of a file joined into, stays a hole, as a
  // sparse copy leaves it.
  if (holes_ && buffered_ == kBufferSize &&
      std::all_of(buffer_.get(), buffer_.get() + buffered_, [](uint8_t b) { return b == 0; }) &&
      SkipAhead(fd_, buffered_)) {
    flushed_ += buffered_;
    buffered_ = 0;
    hole_at_end_ = true;
    return true;
  }
  // A full file system may give way to another, which takes what was written before.
  while (!WriteAll(fd_, buffer_.get(), buffered_))
    if (output_ == nullptr || !output_->MakeRoom(flushed_)) return false;
  if (buffered_ > 0) hole_at_end_ = false;
  flushed_ += buffered_;
  buffered_ = 0;
  return true;
}

bool FileSink::Finish() { return Flush() && (!hole_at_end_ || SetLength(fd_, flushed_)); }

}  // namespace dsktwin
