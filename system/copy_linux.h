// Copying the start of one open file to another on Linux.
#pragma once

#include <sys/types.h>

namespace dsktwin {

// Copies the first `length` bytes of `from` to the same offsets of `to`, neither file's position
// moved: in the kernel where it can, else through memory; false on a failure.
bool CopyStart(int from, int to, off_t length);

}  // namespace dsktwin
