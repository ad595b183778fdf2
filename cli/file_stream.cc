#include "cli/file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace dsktwin {
namespace {

// The output buffer holds this much; larger writes go to the file directly.
constexpr size_t kBufferSize = 64 * 1024;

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
  if (n > kBufferSize - buffered_) {
    if (!Flush()) return false;
    if (n >= kBufferSize) {
      if (!WriteAll(fd_, buf, n)) return false;
      flushed_ += n;
      return true;
    }
  }
  memcpy(buffer_.get() + buffered_, buf, n);
  buffered_ += n;
  return true;
}

bool FileSink::Rewrite(uint64_t offset, uint8_t byte) {
  if (offset >= flushed_) {
    if (offset - flushed_ >= buffered_) return false;
    buffer_[offset - flushed_] = byte;
    return true;
  }
  while (true) {
    const ssize_t k = pwrite(fd_, &byte, 1, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    return k == 1;
  }
}

bool FileSink::Flush() {
  if (!WriteAll(fd_, buffer_.get(), buffered_)) return false;
  flushed_ += buffered_;
  buffered_ = 0;
  return true;
}

}  // namespace dsktwin
