// The command line: dsktwin BASE OUTPUT.
#pragma once

#include "cli/console.h"

namespace dsktwin {

// Exit status of a run that failed: all bits set.
constexpr int kExitFailure = -1;

// Runs one conversion for the arguments (paths as bytes on Linux, UTF-8 on Windows),
// printing its console lines to `console`; returns the exit status.
int Run(int argc, const char* const* argv, Console& console);

}  // namespace dsktwin
