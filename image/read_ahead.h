// A base read through a window of its bytes: the many small reads a run makes near each other
// (the identification string's places, each file's header, its data) cost few reads of the base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "image/layouts.h"
#include "image/stream.h"

namespace dsktwin {

// A window starts at a multiple of this, and is first this long: a read far from the last one
// takes no more than a page of what follows it.
constexpr size_t kReadAheadFirst = size_t{4} << 10;
// Reads that follow each other double the window up to this, and the first read at the base's
// start takes it at once: a file of up to two FDS sides costs one read, and the largest side no
// more than one window more than its own reads.
constexpr size_t kReadAheadMost = size_t{128} << 10;
static_assert(kReadAheadMost % kReadAheadFirst == 0, "windows double from the first");
static_assert(kReadAheadMost > kFdsHeaderLength + 2 * kSideLength, "two FDS sides and their end");

// `base` read through a window, which reads that do not fit in it pass by.
class ReadAhead : public ByteSource {
 public:
  explicit ReadAhead(ByteSource& base) : base_(base) {}
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override;

 private:
  ByteSource& base_;
  std::unique_ptr<uint8_t, void (*)(void*)> window_{nullptr, free};  // allocated at the first read
  bool unheld_ = false;  // no memory for the window: reads go to the base
  uint64_t start_ = 0;   // where the window was read
  size_t size_ = 0;      // how much was asked of the base for it
  size_t grown_ = 0;     // the size the next window that follows it doubles
  size_t held_ = 0;      // how much of that the base held
  bool read_ = false;    // the window holds a read
};

}  // namespace dsktwin
