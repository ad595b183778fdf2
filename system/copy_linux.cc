#include "system/copy_linux.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "system/buffer.h"
#include "system/files.h"

namespace dsktwin {
namespace {

// The kernel is asked for at most this much at a time.
constexpr off_t kMaxMove = off_t{1} << 30;

// Where the kernel cannot copy, the bytes pass through memory in pieces of this size.
constexpr size_t kCopyPiece = 256 * 1024;

}  // namespace

bool CopyStart(int from, int to, off_t length) {
  off_t at = 0;
  // Between files of one file system, and of many others, the bytes never pass through here.
  while (at < length) {
    loff_t in = at, out = at;
    const ssize_t k = copy_file_range(from, &in, to, &out,
                                      static_cast<size_t>(std::min(length - at, kMaxMove)), 0);
    if (k <= 0) break;
    at += k;
  }
  if (at == length) return true;
  const Buffer piece = AllocateBuffer(kCopyPiece);
  if (!piece) return false;
  while (at < length) {
    const size_t want = static_cast<size_t>(std::min<off_t>(length - at, kCopyPiece));
    size_t got = 0;
    if (!ReadAt(from, static_cast<uint64_t>(at), piece.get(), want, &got) || got != want ||
        pwrite(to, piece.get(), got, at) != static_cast<ssize_t>(got))
      return false;
    at += static_cast<off_t>(got);
  }
  return true;
}

}  // namespace dsktwin
