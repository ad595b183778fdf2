#include "image/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace dsktwin {

bool ReadAhead::ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  if (!window_ && !unheld_) {
    // Where memory is short, the run goes on without the window, only slower: malloc, which
    // gives null rather than ending the run as the tool's new-handler does.
    window_.reset(static_cast<uint8_t*>(malloc(kReadAheadWindow)));
    unheld_ = !window_;
  }
  if (n >= kReadAheadAlign || unheld_) return base_.ReadAt(offset, buf, n, got);
  // A window the base filled whole holds what lies inside it; one it ended within holds too
  // that nothing lies past that end.
  const bool ended = read_ && held_ < kReadAheadWindow;
  const bool inside = read_ && offset >= start_ &&
                      (offset + n <= start_ + held_ || (ended && offset + n > start_ + held_));
  if (!inside) {
    read_ = false;
    start_ = offset - offset % kReadAheadAlign;
    if (!base_.ReadAt(start_, window_.get(), kReadAheadWindow, &held_)) return false;
    read_ = true;
  }
  if (offset >= start_ + held_) return true;
  *got = static_cast<size_t>(std::min<uint64_t>(n, start_ + held_ - offset));
  memcpy(buf, window_.get() + (offset - start_), *got);
  return true;
}

}  // namespace dsktwin
