/*
 * Moves image bytes through file descriptors: FileSource reads at a position it keeps itself, and
 * FileSink gathers output in one buffer. In the sink, flushed_ counts the bytes already handed to
 * the descriptor and buffered_ those waiting, so their sum is the offset of the next byte. A last
 * partial piece stays in the buffer until Flush is called.
 */
#include "cli/file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace dsktwin {
namespace {

// The output is written in pieces of this size, each at a multiple of it, as a plain copy
// writes; the blocks' odd lengths then cost no partly written pages.
constexpr size_t kBufferSize = 256 * 1024;

// Keeps each system call well within what it can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

bool WriteAll(int fd, const uint8_t* buf, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, buf, n < kMaxCall ? n : kMaxCall);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    buf += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

bool FileSource::Seek(uint64_t offset) {
  // A larger offset would turn negative as the signed off_t that pread takes.
  if (offset > static_cast<uint64_t>(LLONG_MAX)) return false;
  position_ = offset;
  return true;
}

bool FileSource::Read(uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    const size_t want = n - *got < kMaxCall ? n - *got : kMaxCall;
    const ssize_t k = pread(fd_, buf + *got, want, static_cast<off_t>(position_));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    // The end of the file is no failure: the result is true with *got below n.
    if (k == 0) break;
    *got += static_cast<size_t>(k);
    position_ += static_cast<uint64_t>(k);
  }
  return true;
}

bool FileSource::Size(uint64_t* size) {
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

FileSink::FileSink(int fd) : fd_(fd), buffer_(new uint8_t[kBufferSize]) {}

bool FileSink::Write(const uint8_t* buf, size_t n) {
  while (n > 0) {
    // After a Transfer that filled the buffer, k is 0 here; the flush below makes room and the
    // loop goes on.
    const size_t k = std::min(n, kBufferSize - buffered_);
    memcpy(buffer_.get() + buffered_, buf, k);
    buffered_ += k;
    buf += k;
    n -= k;
    if (buffered_ == kBufferSize && !Flush()) return false;
  }
  return true;
}

bool FileSink::Rewrite(uint64_t offset, uint8_t byte) {
  if (offset >= flushed_) {
    // With flushed_ at 262144 and buffered_ at 100, offset 262150 changes buffer_[6], while 262244
    // is not yet written and is refused.
    if (offset - flushed_ >= buffered_) return false;
    buffer_[offset - flushed_] = byte;
    return true;
  }
  while (true) {
    // pwrite leaves the descriptor's own offset alone, so later flushes still continue at the end;
    // a pipe cannot seek, so there this fails.
    const ssize_t k = pwrite(fd_, &byte, 1, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    return k == 1;
  }
}

uint64_t FileSink::Transfer(ByteSource& source, uint64_t n) {
  uint64_t moved = 0;
  while (moved < n) {
    if (buffered_ == kBufferSize && !Flush()) break;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n - moved, kBufferSize - buffered_));
    size_t got = 0;
    // Reads straight into the free part of the buffer, sparing a copy; a failed read adds nothing
    // to the counts.
    if (!source.Read(buffer_.get() + buffered_, want, &got)) break;
    buffered_ += got;
    moved += got;
    if (got < want) break;
  }
  return moved;
}

bool FileSink::Flush() {
  if (!WriteAll(fd_, buffer_.get(), buffered_)) return false;
  flushed_ += buffered_;
  buffered_ = 0;
  return true;
}

}  // namespace dsktwin
