// Temporary names beside an output on Linux, and their removal when a signal ends the
// run: a name this run made is armed while it exists, so that SIGINT, SIGTERM or SIGHUP take it
// away before the process ends.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

namespace dsktwin {

// The folders a temporary file goes to, in the order they are tried: TMPDIR where it is set, then
// /tmp, each once.
std::vector<std::string> TemporaryFolders();

// Blocks SIGINT, SIGTERM and SIGHUP while it lives: a name and its cleanup change together, and
// an old file is overwritten without being cut short.
class SignalsHeld {
 public:
  SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld();

 private:
  sigset_t old_;
};

// Makes SIGINT, SIGTERM and SIGHUP remove `name` in the folder `folder`, with the signals held;
// a signal the caller ignores stays ignored. False when the name does not fit.
bool Arm(int folder, const std::string& name);

// Makes a signal remove the folder `name` in the folder `parent`, and first every file in it,
// which `contents` is open on; false when the name does not fit.
bool ArmFolder(int parent, const std::string& name, int contents);

// Takes back what Arm or ArmFolder asked for.
void Disarm();

// Removes what is armed, as a signal would; safe in a signal handler.
void RemoveArmed();

// Mode of a temporary file until it becomes the output: its owner's alone, so that no other user
// opens it before it is theirs to read.
constexpr unsigned kPrivateMode = 0600;

// A nameless file in `folder` of `mode` (less the user's mask), open for reading and writing; -1
// where the folder cannot hold one, or where it could not be named later.
int OpenNameless(int folder, unsigned mode);

// Gives the nameless file `fd` a temporary name in `folder`, armed; false when none can be had.
bool NameNameless(int fd, int folder, std::string* name);

// A file of mode kPrivateMode under a new temporary name in `folder`, armed; -1 when none can be
// made.
int OpenNamed(int folder, std::string* name);

// A file of mode kPrivateMode in `folder` that has no name, open for reading and writing: nameless
// where the folder holds such files, else named and unnamed at once; -1 when neither can be had.
int OpenUnnamed(int folder);

// Removes the temporary name `*name` in `folder`, if it holds one, and disarms it.
void RemoveTemporary(int folder, std::string* name);

}  // namespace dsktwin
