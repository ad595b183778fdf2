#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/output_file.h"
#include "cli/platform.h"

namespace dsktwin {
namespace {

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

}  // namespace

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

  const std::string prefix = FolderPrefix(path_);
  fd_ = OpenNameless(prefix.empty() ? "." : prefix);
  nameless_ = fd_ >= 0;
  if (!nameless_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  const auto create = [this](const std::string& temp) {
    fd_ = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ >= 0;
  };
  if (!nameless_ && !MakeTempName(create)) return false;
  // A replaced file keeps its permissions, as it would when written in place.
  if (exists) (void)fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool OutputFile::NameNameless() {
  if (!nameless_) return true;
  const std::string self = kOwnDescriptors + std::to_string(fd_);
  const auto link = [&self](const std::string& temp) {
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  if (!MakeTempName(link)) return false;
  nameless_ = false;
  return true;
}

}  // namespace dsktwin
