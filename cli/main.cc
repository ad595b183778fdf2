#include <csignal>
#include <cstdio>

#include "cli/driver.h"

int main(int argc, char** argv) {
  // Past a file size limit a write then fails and is reported, instead of the process dying
  // with its temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  return dsktwin::Run(argc, argv, stdout);
}
