#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/folder.h"
#include "system/temporary_linux.h"

namespace dsktwin {

struct PendingFolder {
  int parent_fd = -1;                // the folder it goes in, open
  int own_fd = -1;                   // the hidden folder, open, for a signal to empty it
  std::string path;                  // where the folder goes
  std::string parent;                // the folder it goes in
  std::string temporary;             // the hidden folder its files are written into
  std::vector<std::string> written;  // files written whole, not yet known to be on disk
  bool committed = false;
};

namespace {

// Waits until the file `fd` is on disk, and closes it; false on a failure.
bool SyncAndClose(int fd) {
  const bool synced = fsync(fd) == 0;
  return CloseFile(fd) && synced;
}

// The mode a folder is made with, before the umask.
constexpr mode_t kFolderMode = 0777;

// Whether `path` names nothing or an empty folder, never followed through a link.
bool MissingOrEmpty(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return false;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  bool empty = true;
  errno = 0;
  for (dirent* entry = readdir(dir); entry != nullptr && empty; entry = readdir(dir))
    empty = strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0;
  const bool read = errno == 0;
  closedir(dir);
  return empty && read;
}

// Removes the folder `path` and the files in it, which this run made.
void RemoveMade(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

bool SyncPath(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return CloseFile(fd) && synced;
}

}  // namespace

void DiscardFolder::operator()(PendingFolder* folder) const {
  {
    const SignalsHeld held;
    if (!folder->committed && !folder->temporary.empty()) RemoveMade(folder->temporary);
    Disarm();
  }
  for (int fd : {folder->own_fd, folder->parent_fd})
    if (fd >= 0) CloseFile(fd);
  delete folder;
}

bool NewFolder::Open(const std::string& path, FolderError* why) {
  *why = FolderError::kNotEmpty;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (!MissingOrEmpty(trimmed)) return false;
  *why = FolderError::kCannotCreate;
  std::unique_ptr<PendingFolder, DiscardFolder> pending(new PendingFolder);
  pending->path = trimmed;
  const size_t slash = trimmed.rfind('/');
  pending->parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  std::string temporary = pending->parent + "/." + name + ".dsktwin-XXXXXX";
  pending->parent_fd = open(pending->parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (pending->parent_fd < 0) return false;
  InstallCleanup();
  const SignalsHeld held;
  // Made with mode 0700: only this user can see into it until it takes its path.
  if (mkdtemp(&temporary[0]) == nullptr) return false;
  pending->temporary = temporary;
  pending->own_fd = open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A signal empties it and takes it away; without its descriptor the run cannot go on.
  if (pending->own_fd < 0 ||
      !ArmFolder(pending->parent_fd, temporary.substr(temporary.rfind('/') + 1), pending->own_fd))
    return false;
  pending_ = std::move(pending);
  return true;
}

int NewFolder::Create(const std::string& name) {
  const std::string path = pending_->temporary + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) pending_->written.push_back(path);
  return fd;
}

bool NewFolder::Finish(int fd) {
  // The wait for the disk comes once every file is written, for all of them together: a wait
  // between files would hold up making the next one.
  return CloseFile(fd);
}

bool NewFolder::Commit() {
  PendingFolder& folder = *pending_;
  for (const std::string& path : folder.written) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || !SyncAndClose(fd)) return false;
  }
  // The folder takes the mode a folder made here would have, now that its files are whole.
  const mode_t mask = umask(0);
  umask(mask);
  if (chmod(folder.temporary.c_str(), kFolderMode & ~mask) != 0 || !SyncPath(folder.temporary))
    return false;
  // A rename onto an empty folder replaces it whole; one that another run filled meanwhile is
  // refused by the system, and so is anything else that came to stand there. A signal may not
  // empty the folder once it has its name.
  {
    const SignalsHeld held;
    if (rename(folder.temporary.c_str(), folder.path.c_str()) != 0) return false;
    folder.committed = true;
    Disarm();
  }
  return SyncPath(folder.parent);
}

bool RegularLength(int fd, uint64_t* length) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *length = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace dsktwin
