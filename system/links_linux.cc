#include "system/links_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace dsktwin {
namespace {

// The most links followed from the output path, as the kernel follows them.
constexpr int kMaxLinks = 40;

// Whether the link `link` in the folder `folder` may be followed, by the kernel's strictest rule
// whatever the system's setting: in a sticky folder that anyone may write, only a link of the
// user's own or of the folder's owner, so that no other user's link leads a run elsewhere.
bool MayFollow(int folder, const struct stat& link) {
  struct stat dir;
  if (fstat(folder, &dir) != 0) return false;
  return (dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || link.st_uid == geteuid() ||
         link.st_uid == dir.st_uid;
}

}  // namespace

// Follows links from the entry `*name` of `*folder` to the entry they end at, which they then
// name, `*folder` replaced by its folder; false when a link may not be followed, cannot be read
// or leads through too many others.
bool FollowLinks(int* folder, std::string* name) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st;
    if (fstatat(*folder, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (hop == kMaxLinks || !MayFollow(*folder, st)) return false;
    char target[PATH_MAX + 1];
    const ssize_t n = readlinkat(*folder, name->c_str(), target, PATH_MAX);
    if (n <= 0) return false;
    const std::string link(target, static_cast<size_t>(n));
    const size_t slash = link.rfind('/');
    *name = slash == std::string::npos ? link : link.substr(slash + 1);
    if (name->empty()) return false;
    const std::string dir = slash == std::string::npos ? "." : link.substr(0, slash + 1);
    const int next = openat(*folder, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return false;
    close(*folder);
    *folder = next;
  }
  return false;
}

}  // namespace dsktwin
