#include "image/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace dsktwin {

bool ReadAhead::ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  if (!window_ && !unheld_) {
    // Where memory is short, the run goes on without the window, only slower: malloc, which
    // gives null rather than ending the run as the tool's new-handler does.
    window_.reset(static_cast<uint8_t*>(malloc(kReadAheadMost)));
    unheld_ = !window_;
  }
  if (unheld_) return base_.ReadAt(offset, buf, n, got);
  // A window the base filled whole holds what lies inside it; one it ended within holds too
  // that nothing lies past that end.
  const bool ended = read_ && held_ < size_;
  const bool inside = read_ && offset >= start_ &&
                      (offset + n <= start_ + held_ || (ended && offset + n > start_ + held_));
  if (!inside) {
    // A read just past the window doubles it; any other starts again from the first size, but
    // the run's first, at the base's start, which takes the largest at once (a typical file in
    // one call) and grows on as a first window would, so that reads far apart stay small.
    const bool follows = read_ && offset >= start_ && offset - start_ <= 2 * uint64_t{grown_};
    const bool opening = !read_ && offset < kReadAheadFirst;
    const size_t size = follows   ? std::min(2 * grown_, kReadAheadMost)
                        : opening ? kReadAheadMost
                                  : kReadAheadFirst;
    const uint64_t start = offset - offset % kReadAheadFirst;
    if (offset + n > start + size) return base_.ReadAt(offset, buf, n, got);
    read_ = false;
    start_ = start;
    size_ = size;
    grown_ = opening ? kReadAheadFirst : size;
    if (!base_.ReadAt(start_, window_.get(), size_, &held_)) return false;
    read_ = true;
  }
  if (offset >= start_ + held_) return true;
  *got = static_cast<size_t>(std::min<uint64_t>(n, start_ + held_ - offset));
  memcpy(buf, window_.get() + (offset - start_), *got);
  return true;
}

}  // namespace dsktwin
