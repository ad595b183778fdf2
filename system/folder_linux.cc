// A folder written whole on Linux, every step taken through the descriptors the run opened: the
// folder it goes in, reached by the strictest rule for links; a hidden folder of the run's own
// beside it, 0700, its files 0600, which no other user can reach or steer; the rename or the
// exchange that puts it at its path; and its mode, or an empty folder's identity, once it is there.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/folder.h"
#include "system/identity_linux.h"
#include "system/links_linux.h"
#include "system/temporary_linux.h"
#include "system/temporary_name.h"

namespace dsktwin {

struct PendingFolder {
  int parent_fd = -1;                 // the folder it goes in, open
  int own_fd = -1;                    // the hidden folder, open
  int old_fd = -1;                    // the empty folder at the path, where one stood
  struct stat old = {};               // that folder as the run found it
  std::vector<Attribute> attributes;  // its extended attributes, its ACLs among them
  std::string name;                   // the folder's name in the folder it goes in
  std::string temporary;              // the hidden folder's name there
  std::vector<std::string> written;   // the files made in the hidden folder
  bool committed = false;
};

namespace {

// The mode a folder and a file are made with, before the umask, as mkdir and a plain open make
// them.
constexpr mode_t kFolderMode = 0777;
constexpr mode_t kFileMode = 0666;

// The hidden folder's mode until it takes its path: its owner's alone.
constexpr mode_t kHiddenMode = 0700;

// The default ACL a folder passes to what is made in it.
constexpr char kDefaultAcl[] = "system.posix_acl_default";

// Whether the folder open as `fd` holds nothing; false also where it cannot be read.
bool IsEmpty(int fd) {
  const int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    return false;
  }
  bool empty = true;
  errno = 0;
  for (dirent* entry = readdir(dir); entry != nullptr && empty; entry = readdir(dir))
    empty = strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0;
  const bool read = errno == 0;
  closedir(dir);
  return empty && read;
}

// Removes every file of the folder open as `fd`, which this run made, through that descriptor.
void RemoveFiles(int fd, const std::vector<std::string>& names) {
  for (const std::string& name : names) unlinkat(fd, name.c_str(), 0);
}

// Whether the entry `name` of `parent` is still the folder `fd`.
bool StillNames(int parent, const std::string& name, int fd) {
  struct stat entry, open_folder;
  return fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open_folder) == 0 && SameFile(entry, open_folder);
}

// Makes the hidden folder in `folder->parent_fd` and opens it, checked to be the run's own and
// empty, so that no folder another user put in its place is written into.
bool MakeHidden(PendingFolder* folder) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string candidate =
        "." + folder->name + TemporaryName(static_cast<unsigned long>(getpid()), attempt);
    if (mkdirat(folder->parent_fd, candidate.c_str(), kHiddenMode) == 0) {
      folder->temporary = candidate;
      break;
    }
    if (errno != EEXIST) return false;
  }
  if (folder->temporary.empty()) return false;
  const int fd = openat(folder->parent_fd, folder->temporary.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && fchmod(fd, kHiddenMode) == 0 &&
      IsEmpty(fd)) {
    folder->own_fd = fd;
    return true;
  }
  // What stands at the name is not known to be the run's: it is left as it is.
  if (fd >= 0) CloseFile(fd);
  return false;
}

// Finds what stands at the folder's path: nothing, or an empty folder that is opened and whose
// identity is read; false where anything else stands there, `*why` telling what.
bool FindOld(PendingFolder* folder, FolderError* why) {
  *why = FolderError::kNotEmpty;
  struct stat st;
  if (fstatat(folder->parent_fd, folder->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return false;
  folder->old_fd = openat(folder->parent_fd, folder->name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder->old_fd < 0 || fstat(folder->old_fd, &folder->old) != 0 ||
      !SameFile(st, folder->old) || !IsEmpty(folder->old_fd))
    return false;
  // Another user's folder in a shared sticky folder is not taken over, as no file of theirs is
  // written there: its owner would have what the run puts in it.
  *why = FolderError::kCannotCreate;
  std::vector<std::string> names;
  return !IsPlanted(folder->parent_fd, folder->old.st_uid) &&
         ListAttributes(folder->old_fd, &names) &&
         ReadAttributes(folder->old_fd, names, &folder->attributes);
}

// How the hidden folder came to stand at the path.
enum class Placed {
  kNot,        // it did not
  kNamed,      // named there, where nothing stood
  kExchanged,  // exchanged with the empty folder there, which now stands at the hidden name
  kReplaced,   // renamed over the empty folder there, which is gone
};

// Puts the hidden folder at the path: named there where nothing stands, else exchanged with the
// empty folder found there, which must still be that folder and empty.
Placed PutInPlace(PendingFolder* folder) {
  const int parent = folder->parent_fd;
  const char* hidden = folder->temporary.c_str();
  const char* name = folder->name.c_str();
  // Where the file system cannot rename without replacing or exchange names, a plain rename
  // replaces an empty folder at most.
  const auto plain = [&] {
    return errno == EINVAL && renameat(parent, hidden, parent, name) == 0 ? Placed::kReplaced
                                                                          : Placed::kNot;
  };
  if (folder->old_fd < 0)
    return renameat2(parent, hidden, parent, name, RENAME_NOREPLACE) == 0 ? Placed::kNamed
                                                                          : plain();
  if (renameat2(parent, hidden, parent, name, RENAME_EXCHANGE) != 0) return plain();
  // The old folder now stands at the hidden name: the signals' cleanup may not empty it.
  Disarm();
  if (StillNames(parent, folder->temporary, folder->old_fd) && IsEmpty(folder->old_fd))
    return Placed::kExchanged;
  // Another run or user changed the path meanwhile: what stands there goes back.
  if (renameat2(parent, hidden, parent, name, RENAME_EXCHANGE) == 0)
    ArmFolder(parent, folder->temporary, folder->own_fd);
  return Placed::kNot;
}

// Takes back what PutInPlace did where it can: the empty folder back at the path, or the path
// empty again, the run's folder at the hidden name, where a signal or the discard removes it.
void PutBack(PendingFolder* folder, Placed placed) {
  const int parent = folder->parent_fd;
  const char* hidden = folder->temporary.c_str();
  const char* name = folder->name.c_str();
  const bool back =
      (placed == Placed::kExchanged &&
       renameat2(parent, hidden, parent, name, RENAME_EXCHANGE) == 0) ||
      (placed == Placed::kNamed && renameat2(parent, name, parent, hidden, RENAME_NOREPLACE) == 0);
  if (back) ArmFolder(parent, folder->temporary, folder->own_fd);
  // A folder that replaced the empty one, with nothing to go back to, stays: it holds the side.
  folder->committed = !back;
}

// Gives the folder at its path the identity of the empty folder it replaced (owner and group as
// far as the user may give them, extended attributes, ACLs, flags, mode), else the mode a folder
// made there takes; and its files the mode a plain open gives them.
bool OpenUp(PendingFolder* folder, const std::vector<int>& files) {
  bool ok = true;
  const mode_t file_mode = UnderUmask(kFileMode);
  for (int fd : files) ok = fchmod(fd, file_mode) == 0 && ok;
  if (folder->old_fd < 0) return fchmod(folder->own_fd, UnderUmask(kFolderMode)) == 0 && ok;
  struct stat old = folder->old;
  // An ordinary user cannot give a folder away; it stays the user's, with the rest carried.
  if (old.st_uid != geteuid() && geteuid() != 0) old.st_uid = geteuid();
  if (!InGroup(old.st_gid) && geteuid() != 0) old.st_gid = getegid();
  if (!CarryIdentity(folder->own_fd, folder->old_fd, old, folder->attributes)) return false;
  if (!HasAttribute(folder->attributes, kDefaultAcl) &&
      fremovexattr(folder->own_fd, kDefaultAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
    return false;
  return fchmod(folder->own_fd, folder->old.st_mode & 07777) == 0 && ok;
}

}  // namespace

void DiscardFolder::operator()(PendingFolder* folder) const {
  {
    const SignalsHeld held;
    if (!folder->committed && folder->own_fd >= 0) {
      RemoveFiles(folder->own_fd, folder->written);
      if (StillNames(folder->parent_fd, folder->temporary, folder->own_fd))
        unlinkat(folder->parent_fd, folder->temporary.c_str(), AT_REMOVEDIR);
    }
    Disarm();
  }
  for (int fd : {folder->own_fd, folder->old_fd, folder->parent_fd})
    if (fd >= 0) CloseFile(fd);
  delete folder;
}

bool NewFolder::Open(const std::string& path, FolderError* why) {
  *why = FolderError::kCannotCreate;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::unique_ptr<PendingFolder, DiscardFolder> pending(new PendingFolder);
  if (!OpenParentOf(trimmed, &pending->parent_fd, &pending->name)) {
    // A path that leads nowhere, or through a link that may not be followed, is one that cannot
    // be made; the root, one that cannot be searched or one through a file holds what is no
    // empty folder.
    if (trimmed == "/" || (errno != ENOENT && errno != EPERM)) *why = FolderError::kNotEmpty;
    return false;
  }
  if (!FindOld(pending.get(), why)) return false;
  *why = FolderError::kCannotCreate;
  const SignalsHeld held;
  // A signal empties it and takes it away; without its descriptor the run cannot go on.
  if (!MakeHidden(pending.get()) ||
      !ArmFolder(pending->parent_fd, pending->temporary, pending->own_fd))
    return false;
  pending_ = std::move(pending);
  return true;
}

int NewFolder::Create(const std::string& name) {
  const int fd = openat(pending_->own_fd, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) pending_->written.push_back(name);
  return fd;
}

bool NewFolder::Finish(int fd) {
  // The wait for the disk comes once every file is written, for all of them together: a wait
  // between files would hold up making the next one.
  return CloseFile(fd);
}

bool NewFolder::Commit() {
  PendingFolder& folder = *pending_;
  std::vector<int> files;
  const auto close_all = [&files] {
    bool closed = true;
    for (int fd : files) closed = CloseFile(fd) && closed;
    return closed;
  };
  for (const std::string& name : folder.written) {
    const int fd = openat(folder.own_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) files.push_back(fd);
    if (fd < 0 || fsync(fd) != 0) {
      close_all();
      return false;
    }
  }
  if (fsync(folder.own_fd) != 0) {
    close_all();
    return false;
  }
  // Until its files are whole on the disk it is the run's own alone; then, with the signals held,
  // it takes its name and its identity together, and a signal may not empty it once it has its
  // name. The hidden name must still be the run's own folder, and the path must be it once
  // renamed: a name another user changed meanwhile is never told done.
  const SignalsHeld held;
  if (!StillNames(folder.parent_fd, folder.temporary, folder.own_fd)) {
    close_all();
    return false;
  }
  const Placed placed = PutInPlace(&folder);
  if (placed == Placed::kNot) {
    close_all();
    return false;
  }
  Disarm();
  if (!StillNames(folder.parent_fd, folder.name, folder.own_fd)) {
    // What stands at the path is not the run's, and stays; the run's files go through its folder.
    close_all();
    return false;
  }
  if (!OpenUp(&folder, files)) {
    PutBack(&folder, placed);
    close_all();
    return false;
  }
  folder.committed = true;
  // The empty folder it replaced, now at the hidden name, goes.
  if (placed == Placed::kExchanged && StillNames(folder.parent_fd, folder.temporary, folder.old_fd))
    unlinkat(folder.parent_fd, folder.temporary.c_str(), AT_REMOVEDIR);
  // Its name, its identity and the empty folder's removal go to the disk together, on the one
  // file system they share.
  const bool synced = syncfs(folder.own_fd) == 0;
  return close_all() && synced;
}

struct ReadingFolder {
  int fd = -1;  // the folder, open
};

void CloseReadingFolder::operator()(ReadingFolder* folder) const {
  if (folder->fd >= 0) CloseFile(folder->fd);
  delete folder;
}

bool FolderToRead::Open(const std::string& path) {
  folder_.reset(new ReadingFolder);
  folder_->fd = OpenFolderPath(path);
  return folder_->fd >= 0;
}

int FolderToRead::OpenFile(const std::string& name, uint64_t* length) {
  // What the entry is, first, so that no device is opened; then the file opened without waiting
  // for a writer or following a link, and checked to be the very entry seen.
  struct stat entry, opened;
  if (fstatat(folder_->fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(entry.st_mode))
    return -1;
  const int fd =
      openat(folder_->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !SameFile(entry, opened)) {
    close(fd);
    return -1;
  }
  *length = static_cast<uint64_t>(opened.st_size);
  return fd;
}

}  // namespace dsktwin
