// The command line: options first, then the file names.
#pragma once

#include <vector>

#include "image/detect.h"

namespace dsktwin {

// What the command line asks for.
struct Options {
  bool help = false;               // show the usage and the options, and nothing else
  bool version = false;            // show the banner, and nothing else
  bool list = false;               // list what the base holds instead of converting it
  bool json = false;               // the listing as JSON on standard output
  bool extract = false;            // take the side apart into the folder named second
  bool build = false;              // put a side together from the folder named first
  bool english = false;            // every line in English
  unsigned side = 0;               // the side asked for, 1 for the first; 0 when none was
  Layout to = Layout::kNeither;    // the layout asked for; kNeither when none was
  std::vector<const char*> files;  // the file names: the base, then the output unless listing
};

// Reads `argv` into `*options`: options before the file names, the side as `--side N`,
// `--side=N`, `-s N` or `-sN`, the layout as `--to L`, `--to=L`, `-t L` or `-tL`; an argument
// that is none of them is the first file name. A command line that asks for nothing the tool
// does with `--extract`, `--build`, `--json`, `--english` or `--to` as options is read with them as
// file names, as the tool read it before it had them. False when it asks for nothing the tool does.
bool ParseOptions(int argc, const char* const* argv, Options* options);

}  // namespace dsktwin
