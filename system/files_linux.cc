#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/buffer.h"
#include "system/copy_linux.h"
#include "system/files.h"
#include "system/links_linux.h"
#include "system/temporary_linux.h"

namespace dsktwin {
namespace {

// Keeps each system call well within what it can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

// A base that cannot be positioned is copied in pieces of this size where the kernel cannot move
// it, and moved in calls of at most this much where it can.
constexpr size_t kPipePiece = 64 * 1024;
constexpr size_t kSpliceMove = 1 << 20;

// The buffer a pipe base is given, where the system allows it: as much as an ordinary user may
// ask for by default.
constexpr size_t kPipeBuffer = 1 << 20;

}  // namespace

int OpenForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

bool CanPosition(int fd) { return lseek(fd, 0, SEEK_CUR) >= 0; }

namespace {

// A nameless file in `folder` for a copy of a base, open for reading and writing, the folder
// reached by the strictest rule for links; -1 when none can be had.
int OpenCopy(const std::string& folder) {
  const int dir = OpenFolderPath(folder);
  if (dir < 0) return -1;
  const int copy = OpenUnnamed(dir);
  close(dir);
  return copy;
}

// Moves what `fd` gives to `copy` in the kernel, from pipe to file, until its end, until `*left`
// bytes are moved or until it cannot; `*ended` tells whether the end was reached, `*failed`
// whether the copy could not be written.
void Splice(int fd, int copy, uint64_t* left, bool* ended, bool* failed) {
  *ended = *failed = false;
  while (true) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(*left, kSpliceMove));
    const ssize_t k = want == 0 ? 0 : splice(fd, nullptr, copy, nullptr, want, SPLICE_F_MOVE);
    if (k > 0) {
      *left -= static_cast<uint64_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    *ended = k == 0;
    *failed = k < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EROFS);
    return;
  }
}

// The length of the open file `fd`; -1 when the system cannot tell.
off_t LengthOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Makes a copy in the next folder of `folders` from `*at`, holding what `*copy` held: `*copy` and
// `*at` then stand for the new one; false when none is left that serves.
bool MoveOn(const std::vector<std::string>& folders, size_t* at, int* copy) {
  const off_t length = *copy < 0 ? 0 : LengthOf(*copy);
  while (length >= 0 && ++*at < folders.size()) {
    const int next = OpenCopy(folders[*at]);
    if (next < 0) continue;
    // What follows goes on from the end of what was copied.
    if (CopyStart(*copy, next, length) && lseek(next, length, SEEK_SET) == length) {
      if (*copy >= 0) close(*copy);
      *copy = next;
      return true;
    }
    close(next);
  }
  return false;
}

}  // namespace

void PreferLargePages(uint8_t* bytes, size_t n) {
  // The advice is taken in whole pages within the buffer.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + n) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void GrowPipe(int fd) { fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kPipeBuffer)); }

bool ReadHead(int fd, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    const ssize_t k = read(fd, buf + *got, n - *got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) break;
    *got += static_cast<size_t>(k);
  }
  return true;
}

int CopyToTemporary(int fd, const uint8_t* head, size_t n, uint64_t limit,
                    std::string* failed_folder) {
  failed_folder->clear();
  // TMPDIR, and where it does not serve, the system's temporary folder.
  const std::vector<std::string> folders = TemporaryFolders();
  size_t at = 0;
  // The piece first: without memory for it, no copy is begun.
  const Buffer piece = AllocateBuffer(kPipePiece);
  if (!piece) return -1;
  int copy = OpenCopy(folders[0]);
  if (copy < 0 && !MoveOn(folders, &at, &copy)) {
    *failed_folder = folders.back();
    return -1;
  }
  // Bytes read from `fd` that the copy does not hold yet: the head first, then a piece at a time.
  const uint8_t* waiting = head;
  size_t pending = n;
  // What may still be copied after the head: past the limit, nothing is read.
  uint64_t left = limit > n ? limit - n : 0;
  bool ended = false, by_reading = false;
  while (!ended) {
    const off_t before = LengthOf(copy);
    if (pending > 0 && !WriteAll(copy, waiting, pending)) {
      // What the full folder took goes on with the rest.
      const off_t wrote = LengthOf(copy) - before;
      if (wrote < 0 || !MoveOn(folders, &at, &copy)) break;
      waiting += wrote;
      pending -= static_cast<size_t>(wrote);
      continue;
    }
    pending = 0;
    // The kernel moves the rest where it can; where it cannot, it is read and written here.
    if (!by_reading) {
      bool failed = false;
      Splice(fd, copy, &left, &ended, &failed);
      by_reading = !failed;
      if (failed && !MoveOn(folders, &at, &copy)) break;
      continue;
    }
    const ssize_t k = left == 0 ? 0
                                : read(fd, piece.get(),
                                       static_cast<size_t>(std::min<uint64_t>(left, kPipePiece)));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      close(copy);
      return -1;
    }
    ended = k == 0;
    left -= static_cast<uint64_t>(k);
    waiting = piece.get();
    pending = static_cast<size_t>(k);
  }
  if (ended) return copy;
  // Every folder after the one that failed was tried in turn; the last failed too.
  *failed_folder = folders.back();
  close(copy);
  return -1;
}

bool FileLength(int fd, uint64_t* length) {
  const off_t n = LengthOf(fd);
  *length = n < 0 ? 0 : static_cast<uint64_t>(n);
  return n >= 0;
}

bool CloseFile(int fd) { return close(fd) == 0; }

FileId IdOfPath(const char* path) {
  struct stat named;
  if (stat(path, &named) != 0) return FileId();
  return {true, static_cast<uint64_t>(named.st_dev), static_cast<uint64_t>(named.st_ino)};
}

FileId IdOfOpen(int fd) {
  struct stat open_file;
  if (fstat(fd, &open_file) != 0) return FileId();
  return {true, static_cast<uint64_t>(open_file.st_dev), static_cast<uint64_t>(open_file.st_ino)};
}

bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    const size_t want = n - *got < kMaxCall ? n - *got : kMaxCall;
    const ssize_t k = pread(fd, buf + *got, want, static_cast<off_t>(offset + *got));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) break;
    *got += static_cast<size_t>(k);
  }
  return true;
}

bool SkipAhead(int fd, uint64_t n) {
  return n <= static_cast<uint64_t>(INT64_MAX) && lseek(fd, static_cast<off_t>(n), SEEK_CUR) >= 0;
}

bool SetLength(int fd, uint64_t length) {
  return length <= static_cast<uint64_t>(INT64_MAX) &&
         ftruncate(fd, static_cast<off_t>(length)) == 0;
}

bool WriteAll(int fd, const uint8_t* buf, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, buf, n < kMaxCall ? n : kMaxCall);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    buf += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace dsktwin
