// The command line: options first, then the file names.
#pragma once

#include <vector>

namespace dsktwin {

// What the command line asks for.
struct Options {
  bool help = false;               // show the usage and the options, and nothing else
  bool version = false;            // show the banner, and nothing else
  bool list = false;               // list what the base holds instead of converting it
  unsigned side = 0;               // the side asked for, 1 for the first; 0 when none was
  std::vector<const char*> files;  // the file names: the base, then the output unless listing
};

// Reads `argv` into `*options`: options before the file names, each as `--side N`,
// `--side=N`, `-s N` or `-sN`; an argument that is none of them is the first file name. False
// when it asks for nothing the tool does.
bool ParseOptions(int argc, const char* const* argv, Options* options);

}  // namespace dsktwin
