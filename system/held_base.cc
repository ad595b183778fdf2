#include "system/held_base.h"

#include <algorithm>
#include <cstring>

#include "system/files.h"

namespace dsktwin {

bool HoldBase(int fd, const uint8_t* head, size_t n, uint64_t limit, HeldBase* held,
              std::string* failed_folder) {
  failed_folder->clear();
  // A larger pipe lets its writer go on while this run reads.
  GrowPipe(fd);
  const size_t room = static_cast<size_t>(std::min<uint64_t>(limit, kHeldInMemory));
  held->bytes = AllocateBuffer(std::max(room, n));
  if (held->bytes) {
    PreferLargePages(held->bytes.get(), room);
    memcpy(held->bytes.get(), head, n);
    size_t got = 0;
    if (n < room && !ReadHead(fd, held->bytes.get() + n, room - n, &got)) return false;
    held->length = n + got;
    // It ended within the room, or the run reads no further.
    if (held->length < room || held->length >= limit) return true;
  }
  // Too long to hold in memory, or no memory for it: what was read goes on with the rest.
  const uint8_t* start = held->bytes ? held->bytes.get() : head;
  const size_t read = held->bytes ? held->length : n;
  held->fd = CopyToTemporary(fd, start, read, limit, failed_folder);
  held->bytes.reset();
  held->length = 0;
  return held->fd >= 0;
}

}  // namespace dsktwin
