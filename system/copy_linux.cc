#include "system/copy_linux.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "system/buffer.h"
#include "system/files.h"

namespace dsktwin {
namespace {

// The kernel is asked for at most this much at a time.
constexpr off_t kMaxMove = off_t{1} << 30;

// Where the kernel cannot copy, the bytes pass through memory in pieces of this size.
constexpr size_t kCopyPiece = 256 * 1024;

// Copies the bytes of `from` in [at, end) to the same offsets of `to`.
bool CopyBetween(int from, int to, off_t at, off_t end) {
  // Between files of one file system, and of many others, the bytes never pass through here.
  while (at < end) {
    loff_t in = at, out = at;
    const ssize_t k =
        copy_file_range(from, &in, to, &out, static_cast<size_t>(std::min(end - at, kMaxMove)), 0);
    if (k <= 0) break;
    at += k;
  }
  if (at == end) return true;
  const Buffer piece = AllocateBuffer(kCopyPiece);
  if (!piece) return false;
  while (at < end) {
    const size_t want = static_cast<size_t>(std::min<off_t>(end - at, kCopyPiece));
    size_t got = 0;
    if (!ReadAt(from, static_cast<uint64_t>(at), piece.get(), want, &got) || got != want ||
        pwrite(to, piece.get(), got, at) != static_cast<ssize_t>(got))
      return false;
    at += static_cast<off_t>(got);
  }
  return true;
}

// Calls `each(start, end, data)` for every run of data and of holes in the first `length` bytes
// of `fd`, in order; a file system that tells of no holes holds data alone. False where `each`
// fails.
template <typename Each>
bool ForEachRun(int fd, off_t length, Each each) {
  for (off_t at = 0; at < length;) {
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0 && errno != ENXIO) return each(at, length, true);
    data = data < 0 ? length : std::min(data, length);
    if (data > at && !each(at, data, false)) return false;
    if (data == length) break;
    off_t hole = lseek(fd, data, SEEK_HOLE);
    hole = hole < 0 ? length : std::min(hole, length);
    if (!each(data, hole, true)) return false;
    at = hole;
  }
  return true;
}

// Zeros the bytes of `to` in [at, end): a hole where the file system makes one, else zeros
// written.
bool ZeroBetween(int to, off_t at, off_t end) {
  if (fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, end - at) == 0) return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  const Buffer zeros = AllocateBuffer(kCopyPiece);
  if (!zeros) return false;
  memset(zeros.get(), 0, kCopyPiece);
  while (at < end) {
    const size_t n = static_cast<size_t>(std::min<off_t>(end - at, kCopyPiece));
    if (pwrite(to, zeros.get(), n, at) != static_cast<ssize_t>(n)) return false;
    at += static_cast<off_t>(n);
  }
  return true;
}

}  // namespace

bool CopyStart(int from, int to, off_t length) { return CopyBetween(from, to, 0, length); }

bool ReserveForData(int from, int to, off_t length) {
  return ForEachRun(from, length, [to](off_t start, off_t end, bool data) {
    return !data || fallocate(to, FALLOC_FL_KEEP_SIZE, start, end - start) == 0 ||
           errno == EOPNOTSUPP || errno == ENOSYS;
  });
}

bool CopyKeepingHoles(int from, int to, off_t length) {
  return ForEachRun(from, length, [from, to](off_t start, off_t end, bool data) {
    return data ? CopyBetween(from, to, start, end) : ZeroBetween(to, start, end);
  });
}

}  // namespace dsktwin
