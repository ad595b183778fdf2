// The command line: dsktwin BASE OUTPUT.
#pragma once

#include <cstdio>

namespace dsktwin {

// Exit status of a run that failed: all bits set.
constexpr int kExitFailure = -1;

// Runs one conversion for the arguments, printing its console lines to `console`; returns the
// exit status.
int Run(int argc, const char* const* argv, FILE* console);

}  // namespace dsktwin
