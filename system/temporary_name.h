// The names of the tool's temporary files beside an output.
#pragma once

#include <string>

namespace dsktwin {

// How many temporary names to try before giving up on a folder.
constexpr int kTemporaryAttempts = 100;

// The temporary name that process `pid` tries at `attempt`: short, so that it fits wherever the
// output's own name does, and plainly the tool's.
inline std::string TemporaryName(unsigned long pid, int attempt) {
  return ".dsktwin-" + std::to_string(pid) + "-" + std::to_string(attempt) + ".tmp";
}

}  // namespace dsktwin
