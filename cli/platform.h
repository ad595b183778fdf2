// What the tool needs of the system's files, on POSIX systems and on Windows. An open file is a
// descriptor; a path is bytes as given on POSIX systems and UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dsktwin {

// Opens `path` for reading; -1 when it cannot be opened.
int OpenForReading(const char* path);

// Whether `fd` can be read at any position: not a pipe, a FIFO or a terminal.
bool CanPosition(int fd);

// A nameless file in the system's temporary folder holding all that `fd` gives until its end, open
// for reading; -1 when it cannot be made or filled.
int CopyToTemporary(int fd);

// What stands at a path.
enum class PathKind {
  kMissing,  // nothing
  kRegular,  // a regular file
  kOther,    // a device, a pipe, a folder or the like
};

// Tells in `*kind` what stands at `path` and, for a regular file, opens it for reading into `*fd`;
// false when something stands there that cannot be told or read.
bool OpenIfRegular(const char* path, PathKind* kind, int* fd);

// Closes `fd`; false when the system reports a failure.
bool CloseFile(int fd);

// Whether `path` names the open file `fd`, by whatever path or link.
bool IsSameFile(int fd, const char* path);

// Reads up to `n` bytes at `offset`; fewer only at the end of the file. False on a read error.
bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got);

// Writes all `n` bytes at the file's position; false on a write error.
bool WriteAll(int fd, const uint8_t* buf, size_t n);

// What stands before the last name of `path`: its folder with the separator, a drive, or
// nothing.
std::string FolderPrefix(const std::string& path);

// A number that tells this process from others running at the same time.
unsigned long ProcessId();

// Moves the file `from` to `to`, replacing what `to` held; false on failure.
bool RenameOver(const std::string& from, const std::string& to);

// Removes the file `path`, if it can.
void RemoveFile(const std::string& path);

#ifdef _WIN32
// `text`, in Windows code page `code_page`, as UTF-16.
std::wstring WideFrom(const std::string& text, unsigned code_page);

// `wide` in Windows code page `code_page`; what it cannot hold becomes the page's default.
std::string NarrowTo(const std::wstring& wide, unsigned code_page);
#endif

}  // namespace dsktwin
