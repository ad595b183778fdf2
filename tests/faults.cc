// Faults the tests cannot make otherwise, put into the tool by LD_PRELOAD and chosen by
// DSKTWIN_FAULT:
//   no-nameless-file  a nameless file is refused with EINVAL, as some file systems refuse it
//   no-large-memory   every allocation of 64 KiB or more fails, as under a tight memory limit
//   attributes-eio    listing a file's extended attributes fails with EIO
//   attributes-none   a file system without extended attributes: listing and removing them
//                     fail with ENOTSUP
//   read-eio-64k      a read by position that starts from 64 KiB to 96 KiB into a file fails
//                     with EIO, as a failing disk reports a bad stretch
//   short-io          reads by position give at most 997 bytes a call, and copies in the kernel
//                     at most 4097, as a network file system or a signal may cut them short
//   no-kernel-copy    a copy in the kernel copies nothing and says so with 0, as for files whose
//                     length the kernel does not know
//   no-noreplace      a rename that must not replace is refused with EINVAL, as file systems
//                     without RENAME_NOREPLACE refuse it; with no-nameless-file too
//   no-chmod          changing a file's mode fails with EIO
//   no-exchange       a rename that exchanges two names is refused with EINVAL, as file systems
//                     without RENAME_EXCHANGE refuse it
//   no-seek-data      looking for data or holes in a file fails with EINVAL, as on file systems
//                     that do not tell where their holes are
//   no-punch-hole     punching a hole fails with EOPNOTSUPP, as on file systems without holes
//   pipe-read-eio     a read from a pipe fails with EIO once 4 KiB of pipes have been read, as a
//                     terminal reports a hang-up
//   pipe-read-eio-late  a read from a pipe fails with EIO once, when 21 MiB of pipes have been
//                     read, past what the tool holds of one in memory, and reads go on after it
//   no-splice         moving bytes from a pipe in the kernel fails with EINVAL, as for a pipe
//                     whose file system does not take it, so that they are read and written
//   fill-exchanged    the first rename that exchanges two names puts a file named "late" into
//                     the folder it moves to the first name, as another user who writes into an
//                     empty folder just as it is replaced
//   no-locks          an advisory lock is refused with ENOLCK, as on file systems without locks
//   no-set-attribute  setting an extended attribute fails with EIO, as when the file system
//                     refuses it after the names were listed
//   flags-einval      asking for a file's flags fails with EINVAL, as on file systems without
//                     them
//   attribute-shrinks an extended attribute read gives a byte less than its size said, as
//                     when another process changes it between the two calls
//   fsync-eio         putting a file on disk fails with EIO, as a failing disk reports it
//   pwrite-linked-eio a write by position to a file of more than one link fails with EIO, as a
//                     failing disk reports it: an output written in place
//   fsync-linked-eio  the same, for a file of more than one link alone: an output written in
//                     place, whose image was put on disk beside it first
//   fsync-folder-eio  the same, for a folder alone: a rename or a folder's files made durable
// Several, apart by commas, are all put in.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool FaultIs(const char* name) {
  const char* fault = getenv("DSKTWIN_FAULT");
  const size_t length = strlen(name);
  for (const char* at = fault; at != nullptr && *at != '\0';) {
    const char* comma = strchr(at, ',');
    const size_t n = comma != nullptr ? static_cast<size_t>(comma - at) : strlen(at);
    if (n == length && strncmp(at, name, n) == 0) return true;
    at = comma != nullptr ? comma + 1 : nullptr;
  }
  return false;
}

// The smallest allocation that fails under no-large-memory.
constexpr size_t kLargeAllocation = 64 * 1024;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode an open call passes after its flags, where they create a file.
mode_t ModeOf(int flags, va_list args) {
  const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return creates ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  if (FaultIs("read-eio-64k") && offset >= 64 * 1024 && offset < 96 * 1024) {
    errno = EIO;
    return -1;
  }
  if (FaultIs("short-io") && n > 997) n = 997;
  using PRead = ssize_t (*)(int, void*, size_t, off_t);
  static const PRead next = Next<PRead>("pread");
  return next(fd, buf, n, offset);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t offset) { return pread(fd, buf, n, offset); }

ssize_t read(int fd, void* buf, size_t n) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read next = Next<Read>("read");
  static size_t from_pipes = 0;
  struct stat st;
  const bool early = FaultIs("pipe-read-eio"), late = FaultIs("pipe-read-eio-late");
  const bool pipe = (early || late) && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  static bool failed_late = false;
  if (pipe && ((early && from_pipes >= 4096) ||
               (late && !failed_late && from_pipes >= (size_t{21} << 20)))) {
    failed_late = late;
    errno = EIO;
    return -1;
  }
  const ssize_t got = next(fd, buf, n);
  if (pipe && got > 0) from_pipes += static_cast<size_t>(got);
  return got;
}

off_t lseek(int fd, off_t offset, int whence) {
  if (FaultIs("no-seek-data") && (whence == SEEK_DATA || whence == SEEK_HOLE)) {
    errno = EINVAL;
    return -1;
  }
  using Seek = off_t (*)(int, off_t, int);
  static const Seek next = Next<Seek>("lseek");
  return next(fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

ssize_t copy_file_range(int from, loff_t* from_offset, int to, loff_t* to_offset, size_t n,
                        unsigned flags) {
  if (FaultIs("no-kernel-copy")) return 0;
  if (FaultIs("short-io") && n > 4097) n = 4097;
  using CopyFileRange = ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned);
  static const CopyFileRange next = Next<CopyFileRange>("copy_file_range");
  return next(from, from_offset, to, to_offset, n, flags);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
  using Get = ssize_t (*)(int, const char*, void*, size_t);
  static const Get next = Next<Get>("fgetxattr");
  const ssize_t got = next(fd, name, value, size);
  return got > 0 && size > 0 && FaultIs("attribute-shrinks") ? got - 1 : got;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if ((request == FS_IOC_GETFLAGS || request == FS_IOC_FSGETXATTR) && FaultIs("flags-einval")) {
    errno = EINVAL;
    return -1;
  }
  using Ioctl = int (*)(int, unsigned long, ...);
  static const Ioctl next = Next<Ioctl>("ioctl");
  return next(fd, request, argument);
}

int fchmod(int fd, mode_t mode) {
  if (FaultIs("no-chmod")) {
    errno = EIO;
    return -1;
  }
  using FChmod = int (*)(int, mode_t);
  static const FChmod next = Next<FChmod>("fchmod");
  return next(fd, mode);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  if (((flags & RENAME_NOREPLACE) != 0 && FaultIs("no-noreplace")) ||
      ((flags & RENAME_EXCHANGE) != 0 && FaultIs("no-exchange"))) {
    errno = EINVAL;
    return -1;
  }
  using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
  static const RenameAt2 next = Next<RenameAt2>("renameat2");
  const int renamed = next(from_folder, from, to_folder, to, flags);
  static bool filled = false;
  if (renamed == 0 && (flags & RENAME_EXCHANGE) != 0 && FaultIs("fill-exchanged") && !filled) {
    filled = true;
    const std::string late = std::string(from) + "/late";
    const int fd = openat(from_folder, late.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  return renamed;
}

ssize_t splice(int in, loff_t* in_offset, int out, loff_t* out_offset, size_t n, unsigned flags) {
  if (FaultIs("no-splice")) {
    errno = EINVAL;
    return -1;
  }
  using Splice = ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned);
  static const Splice next = Next<Splice>("splice");
  return next(in, in_offset, out, out_offset, n, flags);
}

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && FaultIs("no-nameless-file")) {
    errno = EINVAL;
    return -1;
  }
  using OpenAt = int (*)(int, const char*, int, ...);
  static const OpenAt next = Next<OpenAt>("openat");
  return next(folder, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return openat(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return openat(AT_FDCWD, path, flags, mode);
}

ssize_t flistxattr(int fd, char* list, size_t size) {
  if (FaultIs("attributes-eio") || FaultIs("attributes-none")) {
    errno = FaultIs("attributes-eio") ? EIO : ENOTSUP;
    return -1;
  }
  using List = ssize_t (*)(int, char*, size_t);
  static const List next = Next<List>("flistxattr");
  return next(fd, list, size);
}

int fremovexattr(int fd, const char* name) {
  if (FaultIs("attributes-none")) {
    errno = ENOTSUP;
    return -1;
  }
  using Remove = int (*)(int, const char*);
  static const Remove next = Next<Remove>("fremovexattr");
  return next(fd, name);
}

int openat64(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  va_list args;
  va_start(args, flags);
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  return openat(folder, path, flags, mode);
}

int flock(int fd, int operation) {
  if (FaultIs("no-locks")) {
    errno = ENOLCK;
    return -1;
  }
  using Flock = int (*)(int, int);
  static const Flock next = Next<Flock>("flock");
  return next(fd, operation);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (FaultIs("no-set-attribute")) {
    errno = EIO;
    return -1;
  }
  using FSetXattr = int (*)(int, const char*, const void*, size_t, int);
  static const FSetXattr next = Next<FSetXattr>("fsetxattr");
  return next(fd, name, value, size, flags);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  if ((mode & FALLOC_FL_PUNCH_HOLE) != 0 && FaultIs("no-punch-hole")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using FAllocate = int (*)(int, int, off_t, off_t);
  static const FAllocate next = Next<FAllocate>("fallocate");
  return next(fd, mode, offset, length);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  struct stat st;
  if (FaultIs("pwrite-linked-eio") && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_nlink > 1) {
    errno = EIO;
    return -1;
  }
  using Write = ssize_t (*)(int, const void*, size_t, off_t);
  static const Write next = Next<Write>("pwrite");
  return next(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) {
  return pwrite(fd, buf, n, offset);
}

int fsync(int fd) {
  struct stat st;
  if (FaultIs("fsync-eio") ||
      (FaultIs("fsync-linked-eio") && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
       st.st_nlink > 1) ||
      (FaultIs("fsync-folder-eio") && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))) {
    errno = EIO;
    return -1;
  }
  using Sync = int (*)(int);
  static const Sync next = Next<Sync>("fsync");
  return next(fd);
}

// The C library's own allocator, reached without dlsym, which may allocate itself.
void* __libc_malloc(size_t size);

void* malloc(size_t size) {
  if (size >= kLargeAllocation && FaultIs("no-large-memory")) return nullptr;
  return __libc_malloc(size);
}

}  // extern "C"
