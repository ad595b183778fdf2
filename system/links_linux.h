// Paths walked on Linux one name at a time from descriptors, every link on the way followed only
// where the strictest rule lets it be, so that no other user's link steers where a run goes.
#pragma once

#include <string>

namespace dsktwin {

// Opens the folder `path` (O_PATH), each link on the way and at its end followed only by that
// rule; -1 where a link may not be followed, a name is no folder or the walk fails.
int OpenFolderPath(const std::string& path);

// Opens the folder that the last name of `path` stands in, into `*folder` (closing any folder
// it held, -1 for none), with that name in
// `*name`, every link on the way followed only by that rule and the last name not followed;
// false where the walk fails or `path` has no last name (it ends in '/'), errno telling why
// (EPERM for a link the rule does not follow, ELOOP for too many links).
bool OpenParentOf(const std::string& path, int* folder, std::string* name);

// Follows links from the entry `*name` of `*folder` to the entry they end at, which they then
// name, `*folder` replaced by its folder; false when a link may not be followed, cannot be read
// or leads through too many others.
bool FollowLinks(int* folder, std::string* name);

// Whether an existing file of `owner` in `folder` is one that the kernel's protected_regular rule
// keeps from being written, applied whatever the system's setting: in a sticky folder that anyone
// may write, a file owned neither by the user nor by the folder's owner.
bool IsPlanted(int folder, unsigned owner);

}  // namespace dsktwin
