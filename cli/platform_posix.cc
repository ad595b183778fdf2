#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/platform.h"

namespace dsktwin {
namespace {

// Keeps each system call well within what it can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

// Where a base that cannot be positioned is copied when TMPDIR names no folder.
constexpr char kTemporaryFolder[] = "/tmp";

// A base that cannot be positioned is copied in pieces of this size.
constexpr size_t kPipePiece = 64 * 1024;

}  // namespace

int OpenForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

bool CanPosition(int fd) { return lseek(fd, 0, SEEK_CUR) >= 0; }

int CopyToTemporary(int fd) {
  const char* folder = getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = kTemporaryFolder;
  int copy = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0) {
    // Where the folder holds no nameless file, a named one loses its name at once.
    std::string name = std::string(folder) + "/dsktwin-XXXXXX";
    copy = mkostemp(&name[0], O_CLOEXEC);
    if (copy < 0) return -1;
    unlink(name.c_str());
  }
  const std::unique_ptr<uint8_t[]> piece(new uint8_t[kPipePiece]);
  while (true) {
    const ssize_t k = read(fd, piece.get(), kPipePiece);
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) return copy;
    if (k < 0 || !WriteAll(copy, piece.get(), static_cast<size_t>(k))) break;
  }
  close(copy);
  return -1;
}

bool OpenIfRegular(const char* path, PathKind* kind, int* fd) {
  *fd = -1;
  *kind = PathKind::kMissing;
  // Not blocking, so that a FIFO without a writer is told, not waited for.
  const int opened = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return errno == ENOENT;
  struct stat st;
  if (fstat(opened, &st) != 0) {
    close(opened);
    return false;
  }
  *kind = S_ISREG(st.st_mode) ? PathKind::kRegular : PathKind::kOther;
  if (*kind == PathKind::kRegular) {
    *fd = opened;
  } else {
    close(opened);
  }
  return true;
}

bool CloseFile(int fd) { return close(fd) == 0; }

bool IsSameFile(int fd, const char* path) {
  struct stat open_file, named;
  if (fstat(fd, &open_file) != 0 || stat(path, &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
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

std::string FolderPrefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace dsktwin
