#include "system/held_base.h"

#include <algorithm>
#include <cstring>

#include "system/files.h"

namespace dsktwin {
namespace {

// A read asked of the base reads on at least this far, so that many small reads make few calls.
constexpr size_t kReadOn = 64 * 1024;

}  // namespace

HeldBase::HeldBase(int fd, const uint8_t* head, size_t n, uint64_t limit)
    : fd_(fd), limit_(std::max<uint64_t>(limit, n)) {
  // A larger pipe lets its writer go on while this run reads.
  GrowPipe(fd);
  room_ = static_cast<size_t>(std::min<uint64_t>(limit_, kHeldInMemory));
  room_ = std::max(room_, n);
  memory_ = AllocateBuffer(room_);
  if (memory_) {
    PreferLargePages(memory_.get(), room_);
    memcpy(memory_.get(), head, n);
    in_memory_ = n;
  } else {
    // Without memory for it, the head goes to the temporary folder with the rest at once.
    copy_ = CopyToTemporary(fd, head, n, limit_, &failed_folder_);
    ended_ = true;
    if (copy_ >= 0 && !FileLength(copy_, &copied_)) copied_ = 0;
  }
}

HeldBase::~HeldBase() {
  if (copy_ >= 0) CloseFile(copy_);
}

uint64_t HeldBase::held() const { return copy_ >= 0 ? copied_ : in_memory_; }

bool HeldBase::HoldTo(uint64_t end) {
  end = std::min(end, limit_);
  if (copy_ >= 0 || !memory_) return copy_ >= 0;
  if (ended_ || in_memory_ >= end) return true;
  if (end <= room_) {
    const size_t want =
        std::min(room_ - in_memory_, std::max(static_cast<size_t>(end - in_memory_), kReadOn));
    size_t got = 0;
    if (!ReadHead(fd_, memory_.get() + in_memory_, want, &got)) return false;
    in_memory_ += got;
    ended_ = got < want || in_memory_ >= limit_;
    return true;
  }
  // Past what memory holds: what was read goes on with the rest, to the end or the limit.
  size_t got = 0;
  if (!ReadHead(fd_, memory_.get() + in_memory_, room_ - in_memory_, &got)) return false;
  in_memory_ += got;
  if (in_memory_ < room_ || in_memory_ >= limit_) {
    ended_ = true;
    return true;
  }
  copy_ = CopyToTemporary(fd_, memory_.get(), in_memory_, limit_, &failed_folder_);
  memory_.reset();
  ended_ = true;
  if (copy_ < 0) return false;
  return FileLength(copy_, &copied_);
}

bool HeldBase::HoldAll() { return HoldTo(limit_); }

bool HeldBase::ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  if (!HoldTo(offset + n)) return false;
  if (copy_ >= 0) return dsktwin::ReadAt(copy_, offset, buf, n, got);
  if (!memory_) return false;
  if (offset >= in_memory_) return true;
  *got = static_cast<size_t>(std::min<uint64_t>(n, in_memory_ - offset));
  memcpy(buf, memory_.get() + offset, *got);
  return true;
}

}  // namespace dsktwin
