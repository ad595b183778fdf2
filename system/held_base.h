// A base that cannot be positioned (a pipe, a FIFO, a terminal), held so that it can be read at
// any position: in memory where it is short enough, else in a file in the temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "system/buffer.h"

namespace dsktwin {

// How much of such a base is held in memory: more than the largest side of either layout (about
// 16.7 MB), so that a side of any size is converted without a copy on the disk.
constexpr size_t kHeldInMemory = size_t{20} << 20;

// A base held for reading at any position.
struct HeldBase {
  Buffer bytes;       // all of it, where it fits in memory; else null
  size_t length = 0;  // how much `bytes` holds
  int fd = -1;        // else a nameless file in the temporary folder holding it, open for reading
};

// Reads the base `fd`, whose first `n` bytes are at `head` already, until its end or until
// `limit` bytes are held: in memory while they fit kHeldInMemory, else on into a nameless file
// in the temporary folder (see CopyToTemporary). False when it cannot be read or held,
// `*failed_folder` naming the temporary folder that failed last, or empty.
bool HoldBase(int fd, const uint8_t* head, size_t n, uint64_t limit, HeldBase* held,
              std::string* failed_folder);

}  // namespace dsktwin
