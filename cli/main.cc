#include <cstdio>

#include "cli/console.h"
#include "cli/driver.h"
#include "cli/platform.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

// The arguments as Windows gives them, in UTF-16, so that any file name arrives whole; the tool
// takes them as UTF-8.
int main() {
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (wide == nullptr) return dsktwin::kExitFailure;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(dsktwin::NarrowTo(wide[i], CP_UTF8));
  LocalFree(wide);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  dsktwin::Console console = {stdout, dsktwin::EncodingFor(stdout)};
  return dsktwin::Run(argc, argv.data(), console);
}
#else
#include <csignal>

int main(int argc, char** argv) {
  // Past a file size limit a write then fails and is reported, instead of the process dying
  // with its temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
  dsktwin::Console console = {stdout, dsktwin::EncodingFor(stdout)};
  return dsktwin::Run(argc, argv, console);
}
#endif
