#include <cstdio>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/driver.h"
#include "cli/platform.h"

int main(int argc, char** argv) {
  dsktwin::PrepareProcess();
  const std::vector<std::string> args = dsktwin::CommandLine(argc, argv);
  if (args.empty()) return dsktwin::kExitFailure;
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  pointers.push_back(nullptr);
  dsktwin::Console console = dsktwin::ConsoleFor(stdout);
  return dsktwin::Run(static_cast<int>(args.size()), pointers.data(), console);
}
