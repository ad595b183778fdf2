#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/process.h"
#include "system/temporary_linux.h"

namespace dsktwin {

void PrepareProcess() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void EndRunNow(int status) {
  RemoveArmed();
  _Exit(status);
}

}  // namespace dsktwin
