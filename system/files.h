// What the tool needs of the system's files, on Linux and on Windows. An open file is a
// descriptor; a path is bytes as given on Linux and UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dsktwin {

// Opens `path` for reading; -1 when it cannot be opened.
int OpenForReading(const char* path);

// Whether `fd` can be read at any position: not a pipe, a FIFO or a terminal.
bool CanPosition(int fd);

// A nameless file in the temporary folder (on Linux TMPDIR, and /tmp where TMPDIR is
// unset or does not serve) holding the `n` bytes at `head`, read from `fd` already, and then all
// that `fd` gives until its end or until the copy holds `limit` bytes, open for reading; -1 when
// it cannot be made or filled, with `*failed_folder` naming the temporary folder that failed last,
// or empty where `fd` did.
int CopyToTemporary(int fd, const uint8_t* head, size_t n, uint64_t limit,
                    std::string* failed_folder);

// Asks that the `n` bytes at `bytes`, a large buffer about to be filled, stand in large pages
// where the system has them, so that filling them takes fewer page faults.
void PreferLargePages(uint8_t* bytes, size_t n);

// Asks for a larger buffer for the pipe `fd`, where the system has one, so that its writer waits
// less; nothing for what is no pipe.
void GrowPipe(int fd);

// Reads from `fd` until `n` bytes are in `buf` or it ends, `*got` telling how many came; false on
// a read error.
bool ReadHead(int fd, uint8_t* buf, size_t n, size_t* got);

// What stands at a path.
enum class PathKind {
  kMissing,  // nothing
  kRegular,  // a regular file
  kOther,    // a device, a pipe, a folder or the like
};

// Tells in `*length` how long the open file `fd` is; false when the system cannot tell.
bool FileLength(int fd, uint64_t* length);

// Closes `fd`; false when the system reports a failure.
bool CloseFile(int fd);

// What tells one file from another: the device it is on and its number there.
struct FileId {
  bool known = false;  // false where the system could not tell, as for a path that names nothing
  uint64_t device = 0;
  uint64_t number = 0;
};

// The descriptors of standard output and standard error, on either system.
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// The file `path` names, by whatever path or link.
FileId IdOfPath(const char* path);

// The file, pipe or device open as `fd`.
FileId IdOfOpen(int fd);

// Whether both are known and are one file.
inline bool SameId(const FileId& a, const FileId& b) {
  return a.known && b.known && a.device == b.device && a.number == b.number;
}

// Whether `path` names the open file `fd`, by whatever path or link.
inline bool IsSameFile(int fd, const char* path) { return SameId(IdOfOpen(fd), IdOfPath(path)); }

// Reads up to `n` bytes at `offset`; fewer only at the end of the file. False on a read error.
bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got);

// Writes all `n` bytes at the file's position; false on a write error.
bool WriteAll(int fd, const uint8_t* buf, size_t n);

// Moves the position of `fd` `n` bytes on, so that what is not written there is a hole that
// reads as zeros; false where it cannot.
bool SkipAhead(int fd, uint64_t n);

// Makes the file `fd` `length` bytes long, zeros where it grows; false on a failure.
bool SetLength(int fd, uint64_t length);

}  // namespace dsktwin
