// The process a run is: its set-up, its arguments and its end.
#pragma once

#include <string>
#include <vector>

namespace dsktwin {

// Sets the process up for a run: a write past a limit or to a closed pipe fails and is reported,
// instead of ending the process before it can clean up.
void PrepareProcess();

// The command line's arguments, the program's name first: bytes as given on Linux, UTF-8
// on Windows; empty when they cannot be had.
std::vector<std::string> CommandLine(int argc, char** argv);

// Ends the run at once with `status`, after removing a temporary name that a signal would
// remove, as when memory runs out.
[[noreturn]] void EndRunNow(int status);

}  // namespace dsktwin
