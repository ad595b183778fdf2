#include "system/identity_linux.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace dsktwin {
namespace {

// The file flags (`chattr`) a new file takes from the old one: those an owner may set and, where
// the file system has them, no copy on write, no compression, data journalling, direct access
// and project inheritance. Each is set while the new file is empty, as no copy on write must be.
constexpr int kCarriedFlags = FS_FL_USER_MODIFIABLE | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL |
                              FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

// The extended flags (FS_IOC_FSGETXATTR) a new file takes from the old one: all that may be set,
// not the bit that only tells of extended attributes.
constexpr uint32_t kCarriedXflags = ~uint32_t{FS_XFLAG_HASATTR};

// Whether the file system keeps no flags of the kind a failed flag call `error` asked for.
bool NoFlagsHere(int error) { return error == ENOTTY || error == ENOTSUP || error == EINVAL; }

// Gives the new file `fd` the file flags of the old file `existing`, as far as `kCarriedFlags`
// reaches; false when they cannot all be given.
bool CarryFileFlags(int fd, int existing) {
  int old_flags = 0, new_flags = 0;
  if (ioctl(existing, FS_IOC_GETFLAGS, &old_flags) != 0) return NoFlagsHere(errno);
  if (ioctl(fd, FS_IOC_GETFLAGS, &new_flags) != 0) return false;
  if ((old_flags & kCarriedFlags) == (new_flags & kCarriedFlags)) return true;
  int flags = (new_flags & ~kCarriedFlags) | (old_flags & kCarriedFlags);
  // The file system may take the call and keep only some of the flags: what it kept tells.
  return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && ioctl(fd, FS_IOC_GETFLAGS, &new_flags) == 0 &&
         (old_flags & kCarriedFlags) == (new_flags & kCarriedFlags);
}

// Whether two sets of extended flags and the sizes and project that go with them are the same.
bool SameXattr(const struct fsxattr& a, const struct fsxattr& b) {
  return (a.fsx_xflags & kCarriedXflags) == (b.fsx_xflags & kCarriedXflags) &&
         a.fsx_extsize == b.fsx_extsize && a.fsx_projid == b.fsx_projid &&
         a.fsx_cowextsize == b.fsx_cowextsize;
}

// Gives the new file `fd` the extended flags, allocation sizes and project of the old file
// `existing`; false when they cannot all be given.
bool CarryExtendedFlags(int fd, int existing) {
  struct fsxattr old_x = {}, new_x = {};
  if (ioctl(existing, FS_IOC_FSGETXATTR, &old_x) != 0) return NoFlagsHere(errno);
  if (ioctl(fd, FS_IOC_FSGETXATTR, &new_x) != 0) return false;
  if (SameXattr(old_x, new_x)) return true;
  struct fsxattr wanted = new_x;
  wanted.fsx_xflags = (new_x.fsx_xflags & ~kCarriedXflags) | (old_x.fsx_xflags & kCarriedXflags);
  wanted.fsx_extsize = old_x.fsx_extsize;
  wanted.fsx_projid = old_x.fsx_projid;
  wanted.fsx_cowextsize = old_x.fsx_cowextsize;
  return ioctl(fd, FS_IOC_FSSETXATTR, &wanted) == 0 && ioctl(fd, FS_IOC_FSGETXATTR, &new_x) == 0 &&
         SameXattr(old_x, new_x);
}

}  // namespace

mode_t UnderUmask(mode_t mode) {
  // The mask can only be read by setting it: it is set straight back.
  const mode_t mask = umask(0);
  umask(mask);
  return mode & ~mask;
}

// Whether the user may give a file of its own the group `group`.
bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  const int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.end();
}

// The names of the extended attributes of `fd`; false when they cannot be listed. A file system
// without them gives none.
bool ListAttributes(int fd, std::vector<std::string>* names) {
  ssize_t size = flistxattr(fd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
  std::string list(static_cast<size_t>(size), '\0');
  if (size > 0) size = flistxattr(fd, &list[0], list.size());
  if (size < 0) return false;
  list.resize(static_cast<size_t>(size));
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\0', at);
    if (end == std::string::npos) break;
    names->push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return true;
}

// Reads the value of each named attribute of `fd` into `*attributes`; false on a failure.
bool ReadAttributes(int fd, const std::vector<std::string>& names,
                    std::vector<Attribute>* attributes) {
  for (const std::string& name : names) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    std::string value(static_cast<size_t>(size), '\0');
    if (size > 0 && fgetxattr(fd, name.c_str(), &value[0], value.size()) != size) return false;
    attributes->push_back({name, value});
  }
  return true;
}

bool HasAttribute(const std::vector<Attribute>& attributes, const char* name) {
  return std::any_of(attributes.begin(), attributes.end(),
                     [name](const Attribute& a) { return a.name == name; });
}

// Sets the attribute `name` of `fd` as `attributes` hold it, if they hold it.
bool SetAttribute(int fd, const std::vector<Attribute>& attributes, const char* name) {
  for (const Attribute& a : attributes)
    if (a.name == name) return fsetxattr(fd, name, a.value.data(), a.value.size(), 0) == 0;
  return true;
}

bool CarryIdentity(int image, int existing, const struct stat& old,
                   const std::vector<Attribute>& attributes) {
  struct stat fresh;
  if (fstat(image, &fresh) != 0) return false;
  if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
      fchown(image, old.st_uid, old.st_gid) != 0)
    return false;
  for (const Attribute& a : attributes)
    if (fsetxattr(image, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0) return false;
  if (!HasAttribute(attributes, kAccessAcl) && fremovexattr(image, kAccessAcl) != 0 &&
      errno != ENODATA && errno != ENOTSUP)
    return false;
  return CarryFileFlags(image, existing) && CarryExtendedFlags(image, existing);
}

}  // namespace dsktwin
