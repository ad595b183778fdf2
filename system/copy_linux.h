// Copying the start of one open file to another on Linux.
#pragma once

#include <sys/types.h>

namespace dsktwin {

// Copies the first `length` bytes of `from` to the same offsets of `to`, neither file's position
// moved: in the kernel where it can, else through memory; false on a failure.
bool CopyStart(int from, int to, off_t length);

// Reserves in `to` the room that the data of the first `length` bytes of `from` take at the same
// offsets, its holes left out, so that a copy of them cannot run out of room; false where the room
// is not there. A file system that cannot reserve needs no reserving.
bool ReserveForData(int from, int to, off_t length);

// Copies the first `length` bytes of `from` over `to` as CopyStart does, but where `from` holds a
// hole, `to` is given one too (or zeros where it cannot hold holes); false on a failure.
bool CopyKeepingHoles(int from, int to, off_t length);

}  // namespace dsktwin
