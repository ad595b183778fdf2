// The output on POSIX systems. A new output is written as a nameless file in its folder and named
// at the end; an existing one is replaced by renaming the new file over it only where nothing but
// the bytes could tell (one link, no extended attributes or ACL, the same owner and group, a
// folder that may be written and is not sticky), and otherwise written in place once the whole
// image stands in a temporary file. Anything else that can be written, a device or a pipe, is
// written directly.
#include <fcntl.h>
#include <linux/falloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/buffer.h"
#include "cli/platform.h"
#include "cli/temporary_name.h"

namespace dsktwin {

// How the image reaches the output path.
enum class Way {
  kDirect,   // a device or a pipe: the image is written to it as it comes
  kRename,   // a new file, or one replaceable unseen: the image is renamed into place
  kInPlace,  // an existing file that must stay the same file: the image is copied over it
};

struct PendingOutput {
  Way way = Way::kDirect;
  int image = -1;         // where the image is written: the output or a temporary file
  int existing = -1;      // kInPlace: the output file, open for writing
  int folder = -1;        // the output's folder
  std::string name;       // the output's last name, in its folder
  bool nameless = false;  // kRename: `image` has no name yet
  bool existed = false;   // kRename: an old file stands at the output path
  std::string temporary;  // kRename: the temporary name in the folder, once it has one
  std::string created;    // kInPlace: the path of a link's target that this run created
};

namespace {

// Where a nameless file is found to give it a name.
constexpr char kOwnDescriptors[] = "/proc/self/fd/";

// Where the image waits when the output's folder takes no temporary file and TMPDIR names none.
constexpr char kTemporaryFolder[] = "/tmp";

// The image is copied over an existing file in pieces of this size.
constexpr size_t kCopyPiece = 256 * 1024;

// The signals on which a run removes what it named before it ends.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What a signal handler must remove before the process ends: a temporary name in a folder, and a
// file this run created at the end of a link. A handler can reach nothing but static storage, so
// this is the one place the tool keeps state outside a run's own objects.
enum Pending { kTemporaryName, kCreatedTarget, kPendingKinds };
struct Cleanup {
  volatile sig_atomic_t armed[kPendingKinds] = {};
  int folder[kPendingKinds] = {AT_FDCWD, AT_FDCWD};
  char path[kPendingKinds][PATH_MAX + 1] = {};
};
Cleanup cleanup;

void RemoveOnSignal(int signal) {
  for (int kind = 0; kind < kPendingKinds; ++kind)
    if (cleanup.armed[kind]) unlinkat(cleanup.folder[kind], cleanup.path[kind], 0);
  // The handler was set to reset itself: the signal now ends the process as it would have.
  raise(signal);
}

// Blocks the cleanup signals while it lives, so that a name and its cleanup come and go together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Makes a signal remove `path` in `folder`; false when the path does not fit.
bool Arm(Pending kind, int folder, const std::string& path) {
  if (path.size() > PATH_MAX) return false;
  cleanup.folder[kind] = folder;
  memcpy(cleanup.path[kind], path.c_str(), path.size() + 1);
  cleanup.armed[kind] = 1;
  return true;
}

void Disarm(Pending kind) { cleanup.armed[kind] = 0; }

void InstallCleanup() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = RemoveOnSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kCleanupSignals) {
    struct sigaction old;
    // A signal the caller ignores stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(signal, &action, nullptr);
  }
}

bool Close(int* fd) {
  const bool ok = *fd < 0 || close(*fd) == 0;
  *fd = -1;
  return ok;
}

// A nameless file in `folder`, open for reading and writing; -1 where the folder cannot hold one,
// or where it could not be named later.
int OpenNameless(int folder) {
  const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (access((kOwnDescriptors + std::to_string(fd)).c_str(), F_OK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Tries the tool's temporary names in `folder` until `make` makes a file under one, which
// `*name` then holds; `make` must never take over an existing file.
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

// A named temporary file in `folder`, armed for removal on a signal; -1 when none can be made.
int OpenNamed(int folder, std::string* name) {
  int fd = -1;
  const SignalsHeld held;
  const auto create = [folder, &fd](const std::string& candidate) {
    fd = openat(folder, candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    return fd >= 0;
  };
  if (!TakeTemporaryName(create, name)) return -1;
  Arm(kTemporaryName, folder, *name);
  return fd;
}

// A temporary file that holds the image until it is copied over the output: nameless in the
// output's folder, else in the system's temporary folder, else named there and unnamed at once.
int OpenScratch(int folder) {
  int fd = OpenNameless(folder);
  if (fd >= 0) return fd;
  const char* temporary = getenv("TMPDIR");
  if (temporary == nullptr || *temporary == '\0') temporary = kTemporaryFolder;
  const int temporary_folder = open(temporary, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (temporary_folder < 0) return -1;
  fd = OpenNameless(temporary_folder);
  if (fd < 0) {
    std::string name;
    fd = OpenNamed(temporary_folder, &name);
    if (fd >= 0) {
      const SignalsHeld held;
      unlinkat(temporary_folder, name.c_str(), 0);
      Disarm(kTemporaryName);
    }
  }
  close(temporary_folder);
  return fd;
}

// Whether a new file renamed over `existing` would show nothing but other bytes: the same owner,
// group and permissions can be given to it, and nothing else of the old file is lost.
bool ReplaceableUnseen(int folder, const std::string& name, int existing) {
  struct stat file, entry, dir;
  if (fstat(existing, &file) != 0 || fstat(folder, &dir) != 0) return false;
  // The path names the file itself, not a link to it, which has an inode of its own.
  if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
      entry.st_dev != file.st_dev || entry.st_ino != file.st_ino)
    return false;
  if (file.st_nlink != 1) return false;
  // Extended attributes, an ACL among them.
  const ssize_t attributes = flistxattr(existing, nullptr, 0);
  if (attributes != 0 && !(attributes < 0 && (errno == ENOTSUP || errno == ENOSYS))) return false;
  // A sticky folder keeps files of others from being renamed over, and one that may not be
  // written takes no new file.
  if ((dir.st_mode & S_ISVTX) != 0 || faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return false;
  const bool own = file.st_uid == geteuid() && file.st_gid == getegid();
  return own || geteuid() == 0;
}

// Gives the new file `fd` the old file's owner, group and permission bits; the set-user-ID and
// set-group-ID bits go only with the owner and group they came with.
bool TakeIdentity(int fd, int existing) {
  struct stat file;
  if (fstat(existing, &file) != 0) return false;
  struct stat fresh;
  if (fstat(fd, &fresh) != 0) return false;
  if ((fresh.st_uid != file.st_uid || fresh.st_gid != file.st_gid) &&
      fchown(fd, file.st_uid, file.st_gid) != 0)
    return false;
  return fchmod(fd, file.st_mode & 07777) == 0;
}

// Opens the image file that is renamed into place at the end: nameless in the output's folder,
// else under a temporary name there; false when neither can be had.
bool OpenRenamed(PendingOutput* out) {
  out->image = OpenNameless(out->folder);
  out->nameless = out->image >= 0;
  if (!out->nameless) out->image = OpenNamed(out->folder, &out->temporary);
  return out->image >= 0;
}

// Closes the image file and removes its temporary name, if it has one.
void DropImage(PendingOutput* out) {
  Close(&out->image);
  const SignalsHeld held;
  if (!out->temporary.empty()) unlinkat(out->folder, out->temporary.c_str(), 0);
  out->temporary.clear();
  Disarm(kTemporaryName);
}

// Opens the image file for an existing regular output: for renaming where nothing but the bytes
// can tell, else for copying over it.
bool PrepareExisting(PendingOutput* out) {
  if (ReplaceableUnseen(out->folder, out->name, out->existing)) {
    if (OpenRenamed(out) && TakeIdentity(out->image, out->existing)) {
      out->way = Way::kRename;
      out->existed = true;
      return Close(&out->existing);
    }
    // Where the identity cannot be given, the old file is written in place after all.
    DropImage(out);
  }
  out->way = Way::kInPlace;
  out->image = OpenScratch(out->folder);
  return out->image >= 0;
}

// The path of the file open as `fd`, as the system tells it.
std::string PathOf(int fd) {
  char path[PATH_MAX + 1];
  const ssize_t n = readlink((kOwnDescriptors + std::to_string(fd)).c_str(), path, PATH_MAX);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Copies the whole image over the existing file: the space is reserved first, so that a full disk
// is found before any old byte changes, and the file is cut to the image's length last.
bool CopyOver(int image, int existing) {
  struct stat st;
  if (fstat(image, &st) != 0) return false;
  const off_t length = st.st_size;
  if (length > 0 && fallocate(existing, FALLOC_FL_KEEP_SIZE, 0, length) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return false;
  const Buffer piece = AllocateBuffer(kCopyPiece);
  if (!piece) return false;
  for (off_t at = 0; at < length;) {
    const size_t want = static_cast<size_t>(std::min<off_t>(length - at, kCopyPiece));
    size_t got = 0;
    // The old file was opened at its start and is written only here, in order.
    if (!ReadAt(image, static_cast<uint64_t>(at), piece.get(), want, &got) || got != want ||
        !WriteAll(existing, piece.get(), got))
      return false;
    at += static_cast<off_t>(got);
  }
  return ftruncate(existing, length) == 0;
}

// Gives the nameless image a temporary name in the output's folder, armed for a signal.
bool NameImage(PendingOutput* out) {
  const std::string self = kOwnDescriptors + std::to_string(out->image);
  const SignalsHeld held;
  const auto link = [out, &self](const std::string& candidate) {
    return linkat(AT_FDCWD, self.c_str(), out->folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  if (!TakeTemporaryName(link, &out->temporary)) return false;
  out->nameless = false;
  return Arm(kTemporaryName, out->folder, out->temporary);
}

bool Commit(PendingOutput* out) {
  switch (out->way) {
    case Way::kDirect:
      return Close(&out->image);
    case Way::kInPlace:
      return CopyOver(out->image, out->existing) && Close(&out->existing);
    case Way::kRename:
      break;
  }
  if (out->nameless && !NameImage(out)) return false;
  if (!Close(&out->image)) return false;
  const SignalsHeld held;
  // Exchanging the names and then removing the old file is the same rename to any reader, but
  // file systems that hurry a file renamed over another one to the disk (ext4) let it be.
  if (out->existed && renameat2(out->folder, out->temporary.c_str(), out->folder, out->name.c_str(),
                                RENAME_EXCHANGE) == 0) {
    struct stat old;
    if (fstatat(out->folder, out->temporary.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && unlinkat(out->folder, out->temporary.c_str(), 0) == 0) {
      out->temporary.clear();
      Disarm(kTemporaryName);
      return true;
    }
    // What stands at the output path now is no file a rename replaces: it goes back.
    renameat2(out->folder, out->temporary.c_str(), out->folder, out->name.c_str(), RENAME_EXCHANGE);
    return false;
  }
  if (renameat(out->folder, out->temporary.c_str(), out->folder, out->name.c_str()) != 0)
    return false;
  out->temporary.clear();
  Disarm(kTemporaryName);
  return true;
}

}  // namespace

PendingOutput* BeginOutput(const std::string& path) {
  InstallCleanup();
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  // Whatever fails from here, what was made goes again.
  const auto discard = [](PendingOutput* pending) { DiscardOutput(pending); };
  std::unique_ptr<PendingOutput, decltype(discard)> out(new PendingOutput, discard);
  out->name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (out->name.empty()) return nullptr;
  out->folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (out->folder < 0) return nullptr;

  // Opened as a plain open would, so the system's rules for links apply.
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    out->way = Way::kDirect;
    out->image = fd;
    return out.release();
  }
  if (fd >= 0) {
    out->existing = fd;
    return PrepareExisting(out.get()) ? out.release() : nullptr;
  }
  if (errno != ENOENT) return nullptr;
  struct stat entry;
  if (fstatat(out->folder, out->name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(entry.st_mode)) {
    // A link to nothing: its target is created, as a plain open for writing creates it, and
    // removed again unless the run succeeds.
    const SignalsHeld held;
    out->existing = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (out->existing >= 0) out->created = PathOf(out->existing);
    if (out->existing < 0 ||
        (!out->created.empty() && !Arm(kCreatedTarget, AT_FDCWD, out->created)))
      return nullptr;
    out->way = Way::kInPlace;
    out->image = OpenScratch(out->folder);
  } else {
    out->way = Way::kRename;
    OpenRenamed(out.get());
  }
  return out->image >= 0 ? out.release() : nullptr;
}

int OutputDescriptor(const PendingOutput* output) { return output->image; }

bool CommitOutput(PendingOutput* output) {
  const bool ok = Commit(output);
  if (ok) {
    output->created.clear();
    Disarm(kCreatedTarget);
  }
  DiscardOutput(output);
  return ok;
}

void DiscardOutput(PendingOutput* output) {
  const std::unique_ptr<PendingOutput> out(output);
  DropImage(out.get());
  Close(&out->existing);
  const SignalsHeld held;
  if (!out->created.empty()) unlink(out->created.c_str());
  Disarm(kCreatedTarget);
  Close(&out->folder);
}

}  // namespace dsktwin
