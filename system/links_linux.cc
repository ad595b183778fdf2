#include "system/links_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace dsktwin {
namespace {

// The most links followed along a path, as the kernel follows them.
constexpr int kMaxLinks = 40;

// Whether the folder `folder` is sticky and anyone may write it, as /tmp is: there another user
// may have put what a run finds.
bool SharedSticky(const struct stat& folder) {
  return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// Whether the link `link` in the folder `folder` may be followed, by the kernel's strictest rule
// whatever the system's setting: in a sticky folder that anyone may write, only a link of the
// user's own or of the folder's owner, so that no other user's link leads a run elsewhere.
bool MayFollow(int folder, const struct stat& link) {
  struct stat dir;
  if (fstat(folder, &dir) != 0) return false;
  return !SharedSticky(dir) || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

// Replaces the descriptor `*fd` by `next`.
void Replace(int* fd, int next) {
  if (*fd >= 0 && *fd != AT_FDCWD) close(*fd);
  *fd = next;
}

// The folder a walk of `path` starts from: the root for an absolute path, else the working one.
int StartOf(const std::string& path) {
  return open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Reads the target of the link `fd` (an O_PATH descriptor of it), found as `st`, if the folder
// `folder` lets it be followed and `*hops` has not passed the most links; false otherwise.
bool ReadFollowed(int folder, int fd, const struct stat& st, int* hops, std::string* target) {
  if (++*hops > kMaxLinks) {
    errno = ELOOP;
    return false;
  }
  if (!MayFollow(folder, st)) {
    errno = EPERM;
    return false;
  }
  target->assign(PATH_MAX, '\0');
  const ssize_t n = readlinkat(fd, "", &(*target)[0], PATH_MAX);
  if (n <= 0) return false;
  target->resize(static_cast<size_t>(n));
  return true;
}

// Moves `*folder` down every name of `path`, each a folder, each link met followed by the rule
// (its target walked in turn); the link read is the very one checked, never another put in its
// place meanwhile. False, with `*folder` still open on where it stopped, where it cannot go on.
bool Descend(int* folder, const std::string& path, int* hops) {
  if (!path.empty() && path[0] == '/') {
    const int root = StartOf(path);
    if (root < 0) return false;
    Replace(folder, root);
  }
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    const int next = openat(*folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (next < 0) return false;
    if (fstat(next, &st) != 0) {
      close(next);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      std::string target;
      const bool read = ReadFollowed(*folder, next, st, hops, &target);
      close(next);
      if (!read || !Descend(folder, target, hops)) return false;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(next);
      errno = ENOTDIR;
      return false;
    }
    Replace(folder, next);
  }
  return true;
}

}  // namespace

int OpenFolderPath(const std::string& path) {
  int folder = StartOf(path);
  int hops = 0;
  if (folder >= 0 && Descend(&folder, path, &hops)) return folder;
  Replace(&folder, -1);
  return -1;
}

bool OpenParentOf(const std::string& path, int* folder, std::string* name) {
  Replace(folder, -1);
  if (path.empty() || path.back() == '/') return false;
  const size_t slash = path.rfind('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  *folder = StartOf(path);
  int hops = 0;
  if (*folder >= 0 &&
      Descend(folder, slash == std::string::npos ? "" : path.substr(0, slash + 1), &hops))
    return true;
  Replace(folder, -1);
  return false;
}

bool FollowLinks(int* folder, std::string* name) {
  for (int hops = 0;;) {
    const int fd = openat(*folder, name->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat st;
    const bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISLNK(st.st_mode)) {
      close(fd);
      return stated;
    }
    std::string link;
    const bool read = ReadFollowed(*folder, fd, st, &hops, &link);
    close(fd);
    if (!read) return false;
    const size_t slash = link.rfind('/');
    *name = slash == std::string::npos ? link : link.substr(slash + 1);
    if (name->empty() ||
        (slash != std::string::npos && !Descend(folder, link.substr(0, slash + 1), &hops)))
      return false;
  }
}

bool IsPlanted(int folder, unsigned owner) {
  struct stat dir;
  if (fstat(folder, &dir) != 0) return true;
  return SharedSticky(dir) && owner != geteuid() && owner != dir.st_uid;
}

}  // namespace dsktwin
