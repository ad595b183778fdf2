// A base that cannot be positioned (a pipe, a FIFO, a terminal), held so that it can be read at
// any position: read on only as far as a run reads it, in memory while it fits, else on into a
// file in the temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/stream.h"
#include "system/buffer.h"

namespace dsktwin {

// How much of such a base is held in memory: more than the largest side of either layout (about
// 16.7 MB) and every side's place that counting the sides looks at, so that a side of any size is
// converted without a copy on the disk.
constexpr size_t kHeldInMemory = size_t{20} << 20;

// A base read from `fd` as far as the reads asked of it reach, never past `limit` bytes: what
// lies past the limit reads as the end.
class HeldBase : public ByteSource {
 public:
  // Holds the base `fd`, whose first `n` bytes are at `head` already; the caller keeps `fd` open.
  HeldBase(int fd, const uint8_t* head, size_t n, uint64_t limit);
  HeldBase(const HeldBase&) = delete;
  HeldBase& operator=(const HeldBase&) = delete;
  ~HeldBase() override;

  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override;
  // Reads the base to its end or to the limit; false when it cannot be read or held.
  bool HoldAll();
  // How many bytes are held so far.
  uint64_t held() const;
  // The temporary folder that failed last where the base could not be held on, else empty.
  const std::string& failed_folder() const { return failed_folder_; }

 private:
  // Reads on until `end` bytes are held, the base ends or the limit is reached; false when it
  // cannot be read or held.
  bool HoldTo(uint64_t end);

  int fd_;
  uint64_t limit_;
  Buffer memory_;         // what is held in memory, while no copy is made
  size_t room_ = 0;       // how much memory_ may hold
  size_t in_memory_ = 0;  // how much it holds
  int copy_ = -1;         // else a nameless file in the temporary folder holding all of it
  uint64_t copied_ = 0;   // how much the copy holds
  bool ended_ = false;    // the base has given all it holds, or the limit is reached
  std::string failed_folder_;
};

}  // namespace dsktwin
