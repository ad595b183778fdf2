#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/platform.h"

namespace dsktwin {
namespace {

// Keeps each system call well within what it can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

}  // namespace

int OpenForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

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

bool WriteByteAt(int fd, uint64_t offset, uint8_t byte) {
  while (true) {
    const ssize_t k = pwrite(fd, &byte, 1, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    return k == 1;
  }
}

bool FileSize(int fd, uint64_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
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
