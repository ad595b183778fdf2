#include "system/temporary_linux.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "system/process.h"
#include "system/temporary_name.h"

namespace dsktwin {
namespace {

// Where a nameless file is found to give it a name.
constexpr char kOwnDescriptors[] = "/proc/self/fd/";

// The signals on which a run removes what it named before it ends.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler must remove before the process ends: one temporary name in a folder,
// and for a folder of its own, the files in it. A handler can reach nothing but static storage,
// so this is the one place the tool keeps state outside a run's own objects.
struct Cleanup {
  volatile sig_atomic_t armed = 0;
  int folder = AT_FDCWD;
  char name[NAME_MAX + 1] = {};
  int contents = -1;        // the armed folder's own descriptor; -1 for a file
  char entries[4096] = {};  // the folder's entries, read a piece at a time
  bool handled = false;     // the handler is installed: at the first name armed, once
};
Cleanup cleanup;

// Removes the files of the folder open as `fd`, with calls that a signal handler may make.
void RemoveContents(int fd) {
  for (long got;
       (got = syscall(SYS_getdents64, fd, cleanup.entries, sizeof(cleanup.entries))) > 0;) {
    for (long at = 0; at < got;) {
      // A getdents64 record: inode (8), offset (8), length (2), type (1), then the name.
      const char* record = cleanup.entries + at;
      unsigned short length = 0;
      memcpy(&length, record + 16, sizeof(length));
      const char* name = record + 19;
      if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) unlinkat(fd, name, 0);
      at += length;
    }
  }
}

}  // namespace

void RemoveArmed() {
  if (!cleanup.armed) return;
  if (cleanup.contents >= 0) RemoveContents(cleanup.contents);
  unlinkat(cleanup.folder, cleanup.name, cleanup.contents >= 0 ? AT_REMOVEDIR : 0);
}

namespace {

void RemoveOnSignal(int signal) {
  RemoveArmed();
  // The handler was set to reset itself: the signal now ends the process as it would have.
  raise(signal);
}

// Tries the tool's temporary names until `make` makes a file under one, which `*name` then
// holds; `make` must never take over an existing file.
template <typename Make>
bool TakeTemporaryName(Make make, std::string* name) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string candidate = TemporaryName(static_cast<unsigned long>(getpid()), attempt);
    if (make(candidate)) {
      *name = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Creates a file of mode kPrivateMode under a new temporary name in `folder`, which `*name` then
// holds, not armed; -1 when none can be made.
int CreateNamed(int folder, std::string* name) {
  int fd = -1;
  const auto create = [folder, &fd](const std::string& candidate) {
    fd = openat(folder, candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kPrivateMode);
    return fd >= 0;
  };
  return TakeTemporaryName(create, name) ? fd : -1;
}

// The system's temporary folder, tried after TMPDIR.
constexpr char kSystemTemporary[] = "/tmp";

}  // namespace

std::vector<std::string> TemporaryFolders() {
  std::vector<std::string> folders;
  const char* tmpdir = getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') folders.push_back(tmpdir);
  if (folders.empty() || folders[0] != kSystemTemporary) folders.push_back(kSystemTemporary);
  return folders;
}

namespace {

// Installs the handler that removes an armed name on each cleanup signal, once; a signal the
// caller ignores stays ignored. The signals are held meanwhile, so that one that comes between
// installing and giving an ignored signal back is dropped, as the caller asked.
void InstallCleanup() {
  if (cleanup.handled) return;
  cleanup.handled = true;
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = RemoveOnSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kCleanupSignals) {
    struct sigaction old;
    if (sigaction(signal, &action, &old) == 0 && old.sa_handler == SIG_IGN)
      sigaction(signal, &old, nullptr);
  }
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kCleanupSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

bool Arm(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return false;
  InstallCleanup();
  cleanup.folder = folder;
  memcpy(cleanup.name, name.c_str(), name.size() + 1);
  cleanup.contents = -1;
  cleanup.armed = 1;
  return true;
}

bool ArmFolder(int parent, const std::string& name, int contents) {
  if (!Arm(parent, name)) return false;
  cleanup.contents = contents;
  return true;
}

void Disarm() {
  cleanup.armed = 0;
  cleanup.contents = -1;
}

int OpenNameless(int folder, unsigned mode) {
  const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  if (access((kOwnDescriptors + std::to_string(fd)).c_str(), F_OK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool NameNameless(int fd, int folder, std::string* name) {
  const std::string self = kOwnDescriptors + std::to_string(fd);
  const SignalsHeld held;
  const auto link = [folder, &self](const std::string& candidate) {
    return linkat(AT_FDCWD, self.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  return TakeTemporaryName(link, name) && Arm(folder, *name);
}

int OpenNamed(int folder, std::string* name) {
  const SignalsHeld held;
  const int fd = CreateNamed(folder, name);
  if (fd >= 0) Arm(folder, *name);
  return fd;
}

int OpenUnnamed(int folder) {
  int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
  if (fd >= 0) return fd;
  // Whatever is armed stays armed: the name goes again at once, in the same folder.
  std::string name;
  fd = CreateNamed(folder, &name);
  if (fd >= 0) unlinkat(folder, name.c_str(), 0);
  return fd;
}

void RemoveTemporary(int folder, std::string* name) {
  // Without a name there is nothing a signal could come between.
  if (name->empty()) {
    Disarm();
    return;
  }
  const SignalsHeld held;
  unlinkat(folder, name->c_str(), 0);
  name->clear();
  Disarm();
}

}  // namespace dsktwin
