// The identity an existing output keeps when a new file takes its place on Linux: owner and
// group, extended attributes and the ACL among them, file flags and extended flags.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace dsktwin {

// One extended attribute of the old file, carried to the new one.
struct Attribute {
  std::string name;
  std::string value;
};

// The extended attribute that a write to a file takes away, so it is given back after one.
constexpr char kCapability[] = "security.capability";

// The ACL that a new file may take from its folder's default one.
constexpr char kAccessAcl[] = "system.posix_acl_access";

// Whether two stats tell of the same file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What `mode` becomes under the user's mask, as a new file or folder made with it takes it.
mode_t UnderUmask(mode_t mode);

// Whether the user may give a file of its own the group `group`.
bool InGroup(gid_t group);

// The names of the extended attributes of `fd`; false when they cannot be listed. A file system
// without them gives none.
bool ListAttributes(int fd, std::vector<std::string>* names);

// Reads the value of each named attribute of `fd` into `*attributes`; false on a failure.
bool ReadAttributes(int fd, const std::vector<std::string>& names,
                    std::vector<Attribute>* attributes);

// Whether `attributes` hold one named `name`.
bool HasAttribute(const std::vector<Attribute>& attributes, const char* name);

// Sets the attribute `name` of `fd` as `attributes` hold it, if they hold it.
bool SetAttribute(int fd, const std::vector<Attribute>& attributes, const char* name);

// Gives the empty new file `image` what the old file `existing`, found as `old` with its
// `attributes`, carries but its mode, which waits for the last write: its owner and group,
// extended attributes, ACL (and none from the folder that the old file lacked) and flags; false
// when any of it cannot be given.
bool CarryIdentity(int image, int existing, const struct stat& old,
                   const std::vector<Attribute>& attributes);

}  // namespace dsktwin
