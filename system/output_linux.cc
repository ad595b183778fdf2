// The output on Linux, written one of four ways. A device or a pipe takes the image
// directly. A new output is written as a nameless file in its folder and named at the end,
// never over a file that appeared there meanwhile. An existing file is locked for the run, and
// replaced either by renaming a new file with its identity over it, made durable first, or in
// place, once the whole image stands durable under a temporary name that outlives any kill.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "system/copy_linux.h"
#include "system/files.h"
#include "system/identity_linux.h"
#include "system/links_linux.h"
#include "system/output_file.h"
#include "system/replace_way_linux.h"
#include "system/temporary_linux.h"

namespace dsktwin {

// How the image reaches the output path.
enum class Way {
  kDirect,   // a device or a pipe: the image is written to it as it comes
  kNew,      // nothing stood there: a new file is named at the end
  kRename,   // an existing file replaced by a new one with its identity
  kInPlace,  // an existing file that must stay the same file: the image is copied over it
};

// The mode a new file is made with, less the user's mask, as a plain open makes it.
constexpr unsigned kNewFileMode = 0666;

struct PendingOutput {
  Way way = Way::kDirect;
  int image = -1;         // where the image is written: the output or a temporary file
  int image_folder = -1;  // the folder that the image file is made in
  std::string temporary;  // the image file's temporary name there, once it has one
  int existing = -1;      // kRename, kInPlace: the old file, open for writing and locked
  int reader = -1;        // the old file open for reading, once a run asks for it
  int folder = -1;        // the folder of the entry the path ends at, links followed
  std::string name;       // that entry's name
  struct stat old = {};   // the old file as the run found it, or kDirect's device or pipe
  bool found = false;     // `old` holds what stood at the output path
  std::vector<Attribute> attributes;  // its extended attributes, for the new file
  bool overwriting = false;           // kInPlace: old bytes may have changed; the image must stay
  size_t scratch_place = 0;           // kInPlace: where the image waits, 0 for the output's folder
};

namespace {

// How long a run waits for another one that holds the output, and how often it looks.
constexpr long kLockWaitMs = 10000;
constexpr long kLockPollMs = 10;

// How often a run opens the output path again when it was replaced while the run waited.
constexpr int kLockAttempts = 20;

bool Close(int* fd) {
  const bool ok = *fd < 0 || close(*fd) == 0;
  *fd = -1;
  return ok;
}

// Makes what the folder `folder` names durable; false on a failure. A folder that may not be
// read is made durable with its whole file system, through `file`, open on it.
bool SyncFolder(int folder, int file) {
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return syncfs(file) == 0;
  const bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Takes the advisory lock on the open output `fd` that every run writing it takes, waiting a
// while for another run to end; false when it stays held. A file system without locks has none
// to take.
bool LockOutput(int fd) {
  const long give_up = NowMs() + kLockWaitMs;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (NowMs() >= give_up) return false;
    const struct timespec pause = {0, kLockPollMs * 1000000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

// A file that holds the image until it is copied over the old one, in the first place from
// `first` on that takes one: nameless in the output's folder (place 0), else in each temporary
// folder, nameless or else named. `out->image_folder` and `out->scratch_place` then tell where.
int OpenScratch(PendingOutput* out, size_t first) {
  // TMPDIR, and the system's temporary folder where TMPDIR is unset or takes no file.
  const std::vector<std::string> temporaries = TemporaryFolders();
  for (size_t place = first; place <= temporaries.size(); ++place) {
    out->image_folder = place == 0 ? fcntl(out->folder, F_DUPFD_CLOEXEC, 0)
                                   : OpenFolderPath(temporaries[place - 1]);
    if (out->image_folder < 0) continue;
    int fd = OpenNameless(out->image_folder, kPrivateMode);
    if (fd < 0 && place > 0) fd = OpenNamed(out->image_folder, &out->temporary);
    if (fd >= 0) {
      out->scratch_place = place;
      return fd;
    }
    Close(&out->image_folder);
  }
  return -1;
}

// Opens the new file beside the output: nameless of `mode`, which no other user can reach, else
// under a temporary name of the owner's alone.
bool OpenBeside(PendingOutput* out, unsigned mode) {
  out->image_folder = fcntl(out->folder, F_DUPFD_CLOEXEC, 0);
  if (out->image_folder < 0) return false;
  out->image = OpenNameless(out->image_folder, mode);
  if (out->image < 0) out->image = OpenNamed(out->image_folder, &out->temporary);
  return out->image >= 0;
}

// Closes the image file and removes its temporary name, unless it must stay.
void DropImage(PendingOutput* out) {
  Close(&out->image);
  if (out->overwriting) {
    Disarm();
  } else {
    RemoveTemporary(out->image_folder, &out->temporary);
  }
  Close(&out->image_folder);
}

// What the system tells of the old file and its folder, for the choice of a way.
OutputFacts FactsOf(const PendingOutput* out, const std::vector<std::string>& attributes,
                    bool listed) {
  OutputFacts facts;
  facts.links = static_cast<uint32_t>(out->old.st_nlink);
  facts.owner = out->old.st_uid;
  facts.group = out->old.st_gid;
  facts.user = geteuid();
  facts.privileged = facts.user == 0;
  facts.in_group = InGroup(out->old.st_gid);
  facts.folder_writable = faccessat(out->folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
  facts.attributes_listed = listed;
  facts.attributes = attributes;
  return facts;
}

// Opens the image file for an existing regular output: a new file with the old one's identity
// where nothing but the bytes and the inode number can tell, else a scratch file for copying
// over it.
bool PrepareExisting(PendingOutput* out) {
  std::vector<std::string> names;
  const bool listed = ListAttributes(out->existing, &names) &&
                      ReadAttributes(out->existing, names, &out->attributes);
  if (ChooseReplaceWay(FactsOf(out, names, listed)) == ReplaceWay::kRename) {
    if (OpenBeside(out, kPrivateMode) &&
        CarryIdentity(out->image, out->existing, out->old, out->attributes)) {
      out->way = Way::kRename;
      return true;
    }
    // What cannot be carried stays with the old file, which is written in place after all.
    DropImage(out);
  }
  out->way = Way::kInPlace;
  out->image = OpenScratch(out, 0);
  return out->image >= 0;
}

// Reserves in the existing file the space the whole image takes, so that a full disk is found
// before any old byte changes; `*length` is then the image's length.
bool ReserveOver(int image, int existing, off_t* length) {
  struct stat st;
  if (fstat(image, &st) != 0) return false;
  *length = st.st_size;
  return ReserveForData(image, existing, *length);
}

// Copies the whole image over the existing file, its holes kept as holes there, and cuts the file
// to the image's length last.
bool CopyOver(int image, int existing, off_t length) {
  return CopyKeepingHoles(image, existing, length) && ftruncate(existing, length) == 0;
}

// Gives the image file its temporary name, unless it has one.
bool NameImage(PendingOutput* out) {
  return !out->temporary.empty() || NameNameless(out->image, out->image_folder, &out->temporary);
}

// Names the new file at the output path, which must still hold nothing.
bool CommitNew(PendingOutput* out) {
  if (out->temporary.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(out->image);
    return linkat(AT_FDCWD, self.c_str(), out->folder, out->name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  // The mode a plain open would have given it, the mask read only where it is needed.
  if (fchmod(out->image, UnderUmask(kNewFileMode)) != 0) return false;
  const SignalsHeld held;
  if (renameat2(out->folder, out->temporary.c_str(), out->folder, out->name.c_str(),
                RENAME_NOREPLACE) != 0) {
    // A file system that cannot rename without replacing links the name and drops the old one.
    if (errno != EINVAL ||
        linkat(out->folder, out->temporary.c_str(), out->folder, out->name.c_str(), 0) != 0)
      return false;
    unlinkat(out->folder, out->temporary.c_str(), 0);
  }
  out->temporary.clear();
  Disarm();
  return true;
}

// Whether a rename over the output failed for a reason of the system's, not of the output's
// own state: a mount point (a file bind-mounted there), another file system, a refusal.
bool RenameRefused(int error) {
  return error == EBUSY || error == EXDEV || error == EPERM || error == EACCES;
}

// Makes the whole image durable under a name, then copies it over the old file with the cleanup
// signals held, makes that durable and removes the name, durably too.
bool CommitInPlace(PendingOutput* out) {
  if (fsync(out->image) != 0 || !NameImage(out) || !SyncFolder(out->image_folder, out->image))
    return false;
  const SignalsHeld held;
  // Where the old file has no room for the image, no old byte changes, and the image goes.
  off_t length = 0;
  if (!ReserveOver(out->image, out->existing, &length)) return false;
  // From the first old byte changed until the old file holds the image on the disk, the named
  // image is what a user finishes by hand, whatever ends the run.
  Disarm();
  out->overwriting = true;
  if (!CopyOver(out->image, out->existing, length)) return false;
  // What a write took away, where the user may give it back.
  struct stat now;
  SetAttribute(out->existing, out->attributes, kCapability);
  if (fstat(out->existing, &now) == 0 && now.st_mode != out->old.st_mode)
    fchmod(out->existing, out->old.st_mode & 07777);
  if (fsync(out->existing) != 0) return false;
  out->overwriting = false;
  RemoveTemporary(out->image_folder, &out->temporary);
  // Once the run says it is done, a power cut leaves no copy behind.
  return SyncFolder(out->image_folder, out->image);
}

// Makes the new file durable with the old one's mode, then renames it over the old file and makes
// the rename durable. Where the system refuses the rename, the image is copied over the old file
// in place instead.
bool CommitRename(PendingOutput* out) {
  // A write takes capabilities and, from an ordinary user, set-id bits away; both come after.
  if (!SetAttribute(out->image, out->attributes, kCapability) ||
      fchmod(out->image, out->old.st_mode & 07777) != 0 || fsync(out->image) != 0 ||
      !NameImage(out))
    return false;
  {
    const SignalsHeld held;
    if (renameat(out->image_folder, out->temporary.c_str(), out->folder, out->name.c_str()) != 0)
      // The image, given the old file's mode for the rename, waits as a copy: its owner's alone.
      return RenameRefused(errno) && fchmod(out->image, kPrivateMode) == 0 && CommitInPlace(out);
    out->temporary.clear();
    Disarm();
  }
  // The old file, open until the output is done with, stands in that folder's file system.
  return Close(&out->image) && SyncFolder(out->folder, out->existing);
}

bool PlaceImage(PendingOutput* out) {
  switch (out->way) {
    case Way::kDirect:
      return Close(&out->image);
    case Way::kNew:
      return CommitNew(out);
    case Way::kRename:
      return CommitRename(out);
    case Way::kInPlace:
      break;
  }
  return CommitInPlace(out);
}

// Locks the existing regular output `fd` and tells in `*old` what it is now that no other run
// changes it; false when another run holds it or the path was replaced meanwhile, `*busy`
// telling which.
bool LockExisting(const PendingOutput* out, int fd, struct stat* old, bool* busy) {
  *busy = !LockOutput(fd);
  struct stat named;
  return !*busy && fstat(fd, old) == 0 &&
         fstatat(out->folder, out->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(*old, named);
}

}  // namespace

PendingOutput* OutputFile::Begin(const std::string& path, OutputError* why) {
  *why = OutputError::kCannotCreate;
  // Whatever fails from here, what was made goes again.
  std::unique_ptr<PendingOutput, DiscardPending> out(new PendingOutput);
  if (path.empty() || path.back() == '/') return nullptr;

  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    if (attempt == kLockAttempts) return nullptr;
    // The links on the way and at the end are followed here, each only where the strictest rule
    // lets it be, and the entry they end at is opened without following another: a link put
    // there meanwhile is followed again, by the same rule. An entry that is no link is opened
    // at once.
    if (!OpenParentOf(path, &out->folder, &out->name)) return nullptr;
    constexpr int kWriteFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
    fd = openat(out->folder, out->name.c_str(), kWriteFlags);
    if (fd < 0 && errno == ELOOP) {
      if (!FollowLinks(&out->folder, &out->name)) return nullptr;
      fd = openat(out->folder, out->name.c_str(), kWriteFlags);
      if (fd < 0 && errno == ELOOP) continue;
    }
    if (fd < 0) break;
    struct stat st;
    if (fstat(fd, &st) != 0) {
      close(fd);
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      out->way = Way::kDirect;
      out->image = fd;
      out->old = st;
      out->found = true;
      return out.release();
    }
    // Another user's file in a shared sticky folder is not written, as the kernel's
    // protected_regular rule keeps an open that may create from writing it.
    if (IsPlanted(out->folder, st.st_uid)) {
      close(fd);
      return nullptr;
    }
    bool busy = false;
    if (!LockExisting(out.get(), fd, &out->old, &busy)) {
      close(fd);
      fd = -1;
      if (busy) {
        *why = OutputError::kBusy;
        return nullptr;
      }
      continue;
    }
    out->existing = fd;
    out->found = true;
    // The entry the links end at is where a new file is renamed.
    return PrepareExisting(out.get()) ? out.release() : nullptr;
  }
  if (errno != ENOENT) return nullptr;
  // Nothing there, or a link to nothing: the new file is named at the end of the links.
  out->way = Way::kNew;
  // A new file takes the mode the user's mask gives it, once it is named at the output path.
  return OpenBeside(out.get(), kNewFileMode) ? out.release() : nullptr;
}

PendingOutput* OutputFile::BeginStandard() {
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  PendingOutput* out = new PendingOutput;
  out->way = Way::kDirect;
  out->image = fd;
  return out;
}

bool OutputFile::Place(PendingOutput* output) { return PlaceImage(output); }

int OutputFile::Descriptor(const PendingOutput* output) { return output->image; }

bool OutputFile::HoldsFile(const PendingOutput* output, const FileId& file) {
  // What stood there was looked at when it was opened, and locked where it is a regular file.
  const FileId held = {true, static_cast<uint64_t>(output->old.st_dev),
                       static_cast<uint64_t>(output->old.st_ino)};
  return output->found && SameId(file, held);
}

bool OutputFile::ReadOld(PathKind* kind, int* fd) {
  PendingOutput* output = pending_.get();
  *fd = -1;
  *kind = output->way == Way::kDirect ? PathKind::kOther
          : output->way == Way::kNew  ? PathKind::kMissing
                                      : PathKind::kRegular;
  if (*kind != PathKind::kRegular) return true;
  if (output->reader < 0) {
    output->reader = openat(output->folder, output->name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (output->reader < 0 || fstat(output->reader, &st) != 0 || !SameFile(st, output->old)) {
      Close(&output->reader);
      return false;
    }
  }
  *fd = output->reader;
  return true;
}

bool OutputFile::TakesHoles() const { return pending_->way != Way::kDirect; }

bool OutputFile::MakeRoom(uint64_t kept) {
  PendingOutput* output = pending_.get();
  // Only a want of space moves the image, and only a nameless one that waits to be copied over
  // the old file: the old file needs no more room than it has for the bytes it takes.
  if ((errno != ENOSPC && errno != EDQUOT) || output->way != Way::kInPlace ||
      !output->temporary.empty())
    return false;
  const int full_folder = output->image_folder;
  output->image_folder = -1;
  const int fd = OpenScratch(output, output->scratch_place + 1);
  const off_t length = static_cast<off_t>(kept);
  const bool moved = fd >= 0 && CopyStart(output->image, fd, length) &&
                     lseek(fd, length, SEEK_SET) == length &&
                     dup3(fd, output->image, O_CLOEXEC) >= 0;
  if (fd >= 0) close(fd);
  if (!moved) {
    RemoveTemporary(output->image_folder, &output->temporary);
    Close(&output->image_folder);
    output->image_folder = full_folder;
    return false;
  }
  close(full_folder);
  return true;
}

void DiscardPending::operator()(PendingOutput* output) const {
  const std::unique_ptr<PendingOutput> out(output);
  DropImage(out.get());
  Close(&out->reader);
  Close(&out->existing);
  Close(&out->folder);
}

}  // namespace dsktwin
