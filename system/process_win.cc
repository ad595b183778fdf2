#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "system/cleanup_win.h"
#include "system/process.h"
#include "system/wide_win.h"

namespace dsktwin {

void PrepareProcess() {}

std::vector<std::string> CommandLine(int, char**) {
  // The arguments as Windows gives them, in UTF-16, so that any file name arrives whole.
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 0; i < argc; ++i) args.push_back(NarrowTo(wide[i], CP_UTF8));
  LocalFree(wide);
  return args;
}

void EndRunNow(int status) {
  RemoveArmedOutput();
  _Exit(status);
}

}  // namespace dsktwin
