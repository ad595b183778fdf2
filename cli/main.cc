#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/driver.h"
#include "system/process.h"

int main(int argc, char** argv) {
  // The large buffers are asked for without exceptions and their lack reported; should even a
  // small allocation fail, the run ends as failed, never by an uncaught exception.
  std::set_new_handler([] { dsktwin::EndRunNow(dsktwin::kExitFailure); });
  dsktwin::PrepareProcess();
  const std::vector<std::string> args = dsktwin::CommandLine(argc, argv);
  if (args.empty()) return dsktwin::kExitFailure;
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  pointers.push_back(nullptr);
  dsktwin::Console console = dsktwin::ConsoleFor(stdout);
  return dsktwin::Run(static_cast<int>(args.size()), pointers.data(), console);
}
