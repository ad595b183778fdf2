// The command line: `dsktwin [options] BASE OUTPUT` converts a side or joins one into an FDS
// file, `--list` lists what a base holds, `--extract` takes a side apart into a folder and
// `--build` puts one together from it.
#pragma once

#include "cli/console.h"

namespace dsktwin {

// Exit status of a run that failed: all bits set.
constexpr int kExitFailure = -1;

// Runs the command line `argv` (paths as bytes on Linux, UTF-8 on Windows): a conversion, a join
// or a listing, its console lines to `console`, or to the error stream where the image goes to
// standard output; returns the exit status.
int Run(int argc, const char* const* argv, Console& console);

}  // namespace dsktwin
