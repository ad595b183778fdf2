// A source of bytes in memory whose reads fail past a point, for the tests of failed reads.
#pragma once

#include <cstdint>

#include "image/memory_stream.h"
#include "tests/builders.h"

namespace dsktwin {

// Reads like the bytes it is given, which must outlive it, but any read that reaches past
// `fail_at` bytes fails.
class FailingSource : public MemorySource {
 public:
  FailingSource(const Bytes& bytes, uint64_t fail_at) : MemorySource(bytes), fail_at_(fail_at) {}
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override {
    if (offset + n > fail_at_) return false;
    return MemorySource::ReadAt(offset, buf, n, got);
  }

 private:
  uint64_t fail_at_;
};

}  // namespace dsktwin
