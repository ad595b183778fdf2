/*
 * Ignores two signals so that writes fail with EFBIG or EPIPE, and copies argv unchanged.
 */
#include <csignal>
#include <string>
#include <vector>

#include "system/process.h"

namespace dsktwin {

void PrepareProcess() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace dsktwin
