// A base read through a window of its bytes: the many small reads a run makes near each other
// (the identification string's places, each file's header, its data) cost one read of the base.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "image/layouts.h"
#include "image/stream.h"

namespace dsktwin {

// Windows start at multiples of this, so that reads a little before one another share one.
constexpr size_t kReadAheadAlign = size_t{64} << 10;
// The window: two alignments, so that any read shorter than one lies in the window it starts,
// and a whole FDS side with the next side's mark in the window its first block starts.
constexpr size_t kReadAheadWindow = 2 * kReadAheadAlign;
static_assert(kReadAheadAlign - 1 + kSideLength + kSideMarkLength <= kReadAheadWindow,
              "a side and the next side's mark lie in one window");

// `base` read through a window, which reads of one alignment or more pass by.
class ReadAhead : public ByteSource {
 public:
  explicit ReadAhead(ByteSource& base) : base_(base) {}
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override;

 private:
  ByteSource& base_;
  std::unique_ptr<uint8_t, void (*)(void*)> window_{nullptr, free};  // what was read at `start_`,
                                                                     // allocated at the first read
  bool unheld_ = false;  // no memory for the window: reads go to the base
  uint64_t start_ = 0;
  size_t held_ = 0;    // how much of the window the base held
  bool read_ = false;  // the window holds a read
};

}  // namespace dsktwin
