#include "image/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace dsktwin {

bool MemorySource::Seek(uint64_t offset) {
  position_ = offset;
  return true;
}

bool MemorySource::Read(uint8_t* buf, size_t n, size_t* got) {
  const uint64_t left = position_ < size_ ? size_ - position_ : 0;
  *got = static_cast<size_t>(std::min<uint64_t>(n, left));
  if (*got > 0) memcpy(buf, data_ + position_, *got);
  position_ += *got;
  return true;
}

bool MemorySource::Size(uint64_t* size) {
  *size = size_;
  return true;
}

bool MemorySink::Write(const uint8_t* buf, size_t n) {
  if (n > limit_ - bytes_.size()) return false;
  bytes_.insert(bytes_.end(), buf, buf + n);
  return true;
}

bool MemorySink::Rewrite(uint64_t offset, uint8_t byte) {
  if (offset >= bytes_.size()) return false;
  bytes_[offset] = byte;
  return true;
}

}  // namespace dsktwin
