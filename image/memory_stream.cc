/*
 * Clamps reads to the borrowed range and refuses writes past the limit whole.
 */
#include "image/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace dsktwin {

bool MemorySource::ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  // A read past the end succeeds short: 4 bytes at offset 8 of 10 give 2.
  const uint64_t left = offset < size_ ? size_ - offset : 0;
  *got = static_cast<size_t>(std::min<uint64_t>(n, left));
  if (*got > 0) memcpy(buf, data_ + offset, *got);
  return true;
}

bool MemorySink::Write(const uint8_t* buf, size_t n) {
  // Subtracting avoids the overflow that adding n to the size could cause.
  if (n > limit_ - bytes_.size()) return false;
  bytes_.insert(bytes_.end(), buf, buf + n);
  return true;
}

}  // namespace dsktwin
