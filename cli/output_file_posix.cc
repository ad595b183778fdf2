#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cli/output_file.h"

namespace dsktwin {
namespace {

// How many temporary names to try before giving up on the folder.
constexpr int kTempAttempts = 100;

// Where a nameless file is found to give it a name.
constexpr char kOwnDescriptors[] = "/proc/self/fd/";

// A symbolic link is followed, so that the image replaces the file it points to.
std::string ResolveLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result = resolved;
  free(resolved);
  return result;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A nameless file leaves nothing behind when the process is killed; it needs a file system that
// holds such files and a way to name them later.
int OpenNameless(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (access((kOwnDescriptors + std::to_string(fd)).c_str(), F_OK) != 0) {
    close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
}

// Tries temporary names in `folder` until `make` succeeds with one, which goes to `*name`. The
// process id and a counter make the names; `make` must never take over an existing file.
template <typename Make>
bool MakeTempName(const std::string& folder, Make make, std::string* name) {
  const std::string stem = folder + "/.dsktwin-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string temp = stem + std::to_string(attempt) + ".tmp";
    if (make(temp)) {
      *name = std::move(temp);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
  path_ = ResolveLink(path);
  struct stat st;
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISDIR(st.st_mode)) return false;
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ >= 0;
  }
  if (exists && faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) return false;

  fd_ = OpenNameless(FolderOf(path_));
  nameless_ = fd_ >= 0;
  if (!nameless_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  const auto create = [this](const std::string& temp) {
    fd_ = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ >= 0;
  };
  if (!nameless_ && !MakeTempName(FolderOf(path_), create, &temp_path_)) return false;
  // A replaced file keeps its permissions, as it would when written in place.
  if (exists) (void)fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool OutputFile::Commit() {
  const std::string self = kOwnDescriptors + std::to_string(fd_);
  const auto link = [&self](const std::string& temp) {
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  if (nameless_ && !MakeTempName(FolderOf(path_), link, &temp_path_)) {
    Discard();
    return false;
  }
  nameless_ = false;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    Discard();
    return false;
  }
  if (temp_path_.empty()) return true;
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) {
    Discard();
    return false;
  }
  temp_path_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

}  // namespace dsktwin
