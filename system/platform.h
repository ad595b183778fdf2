// What the tool needs of the system's files, on Linux and on Windows. An open file is a
// descriptor; a path is bytes as given on Linux and UTF-8 on Windows.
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

// The command line's arguments, the program's name first: bytes as given on Linux, UTF-8
// on Windows; empty when they cannot be had.
std::vector<std::string> CommandLine(int argc, char** argv);

// Whether `out` is a terminal (on Windows, a console).
bool IsTerminal(FILE* out);

// Whether the terminal `out` shows Unicode: a Linux terminal whose locale is UTF-8 (LC_ALL, else
// LC_CTYPE, else LANG, judged by its name where it is not installed), or the Windows console.
bool TerminalShowsUnicode(FILE* out);

// Whether a terminal is shown a backslash in a file name escaped, as other bytes that it could
// take for more than a character: on Linux, where a name may hold any byte; not on
// Windows, where it parts the folders of a path.
bool TerminalEscapesBackslash();

// Ends the run at once with `status`, after removing a temporary name that a signal would
// remove, as when memory runs out.
[[noreturn]] void EndRunNow(int status);

// Writes one line of UTF-8 text and its line end to the terminal `out`; false on a failure.
bool WriteUnicodeLine(FILE* out, const std::string& utf8);

// What turns file names into the Shift_JIS of console lines, opened once for a run.
struct NameConverter;

// The converter for the names a run shows; null where names stay as given (a Linux locale that is
// not UTF-8, or no converter to be had).
NameConverter* OpenNameConverter();

// Gives a converter back.
void CloseNameConverter(NameConverter* converter);

// The file name `name` as a Shift_JIS line holds it: converted where the name's encoding is known
// to be UTF-8, every character having a Shift_JIS form (else '?' on Windows, where names are
// text), and otherwise its bytes as given.
std::string NameInShiftJis(NameConverter* converter, const char* name);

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

// Closes `fd`; false when the system reports a failure.
bool CloseFile(int fd);

// Whether `path` names the open file `fd`, by whatever path or link.
bool IsSameFile(int fd, const char* path);

// Whether `path` names the file, pipe or device that standard output is.
bool IsStandardOutput(const char* path);

// Whether `path` names the file, pipe or device that standard error is.
bool IsStandardError(const char* path);

// Reads up to `n` bytes at `offset`; fewer only at the end of the file. False on a read error.
bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got);

// Writes all `n` bytes at the file's position; false on a write error.
bool WriteAll(int fd, const uint8_t* buf, size_t n);

// Moves the position of `fd` `n` bytes on, so that what is not written there is a hole that
// reads as zeros; false where it cannot.
bool SkipAhead(int fd, uint64_t n);

// Makes the file `fd` `length` bytes long, zeros where it grows; false on a failure.
bool SetLength(int fd, uint64_t length);

// An output being written: the image goes to its descriptor and reaches the output path only when
// committed. Made by BeginOutput and ended by CommitOutput or DiscardOutput, each of which frees
// it.
struct PendingOutput;

// Why an output could not be begun.
enum class OutputError {
  kCannotCreate,  // it cannot be created or written
  kBusy,          // another run holds it, and went on holding it while this one waited
};

// Prepares to write an image to `path`, opened the way a plain open opens it, links followed by
// the system; an existing file is held against other runs until the output is committed or
// discarded. Null when it cannot be begun, `*why` telling why.
PendingOutput* BeginOutput(const std::string& path, OutputError* why);

// Prepares to write an image to standard output as it stands, the way a pipe is written.
PendingOutput* BeginStandardOutput();

// What stood at the output path when it was begun, for a run that keeps part of it: in `*kind`,
// and for a regular file a descriptor open for reading in `*fd`, which the output closes. False
// when that file cannot be read.
bool ReadOldOutput(PendingOutput* output, PathKind* kind, int* fd);

// The descriptor that the image is written to, in order from its start.
int OutputDescriptor(const PendingOutput* output);

// Whether the image of `output` goes to a file the run made itself, empty and seen by no reader
// until it is done, which may then hold holes where the image is zeros.
bool ImageTakesHoles(const PendingOutput* output);

// Gives the image file room elsewhere after a write to it failed for want of space: where the
// image waits to be copied over an old file, a file in the next folder that may hold it (the
// temporary folders after the output's own) takes the first `kept` bytes written and the rest
// of the image, under the same descriptor; false where there is none, or no such image.
bool MakeRoomForImage(PendingOutput* output, uint64_t kept);

// Puts the image written so far at the output path; false on a failure, after which nothing of
// this run is left behind.
bool CommitOutput(PendingOutput* output);

// Leaves the output path as it was and removes what this run made.
void DiscardOutput(PendingOutput* output);

}  // namespace dsktwin
