// What the tool needs of the system's files, on POSIX systems and on Windows. An open file is a
// descriptor; a path is bytes as given on POSIX systems and UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dsktwin {

// Sets the process up for a run: a write past a limit or to a closed pipe fails and is reported,
// instead of ending the process before it can clean up.
void PrepareProcess();

// The command line's arguments, the program's name first: bytes as given on POSIX systems, UTF-8
// on Windows; empty when they cannot be had.
std::vector<std::string> CommandLine(int argc, char** argv);

// Whether `out` is a terminal (on Windows, a console).
bool IsTerminal(FILE* out);

// Whether the terminal `out` shows Unicode: a POSIX terminal whose locale is UTF-8 (LC_ALL, else
// LC_CTYPE, else LANG, judged by its name where it is not installed), or the Windows console.
bool TerminalShowsUnicode(FILE* out);

// Writes one line of UTF-8 text and its line end to the terminal `out`; false on a failure.
bool WriteUnicodeLine(FILE* out, const std::string& utf8);

// The file name `name` as a Shift_JIS line holds it: converted where the name's encoding is known
// to be UTF-8, every character having a Shift_JIS form (else '?' on Windows, where names are
// text), and otherwise its bytes as given.
std::string NameInShiftJis(const char* name);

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

// An output being written: the image goes to its descriptor and reaches the output path only when
// committed. Made by BeginOutput and ended by CommitOutput or DiscardOutput, each of which frees
// it.
struct PendingOutput;

// Prepares to write an image to `path`, opened the way a plain open opens it, links followed by
// the system; null when it cannot be created or written.
PendingOutput* BeginOutput(const std::string& path);

// The descriptor that the image is written to, in order from its start.
int OutputDescriptor(const PendingOutput* output);

// Puts the image written so far at the output path; false on a failure, after which nothing of
// this run is left behind.
bool CommitOutput(PendingOutput* output);

// Leaves the output path as it was and removes what this run made.
void DiscardOutput(PendingOutput* output);

}  // namespace dsktwin
