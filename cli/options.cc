#include "cli/options.h"

#include <cstring>

#include "image/layouts.h"

namespace dsktwin {
namespace {

// A side number: a whole number from 1 to the most sides a file names, in decimal digits only.
bool ParseSide(const char* text, unsigned* side) {
  unsigned value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<unsigned>(*c - '0');
    if (value > kMaxSides) return false;
  }
  *side = value;
  return *text != '\0' && value >= 1;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options* options) {
  int i = 1;
  // Options stand before the file names; anything else, "--" after them too, is a file name.
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
    if (strcmp(arg, "--list") == 0 || strcmp(arg, "-l") == 0) {
      options->list = true;
    } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      options->help = true;
    } else if (strcmp(arg, "--version") == 0) {
      options->version = true;
    } else if (strcmp(arg, "--side") == 0 || strcmp(arg, "-s") == 0) {
      if (i + 1 >= argc || !ParseSide(argv[++i], &options->side)) return false;
    } else if (strncmp(arg, "--side=", 7) == 0) {
      if (!ParseSide(arg + 7, &options->side)) return false;
    } else if (strncmp(arg, "-s", 2) == 0 && arg[2] >= '0' && arg[2] <= '9') {
      if (!ParseSide(arg + 2, &options->side)) return false;
    } else {
      break;
    }
  }
  for (; i < argc; ++i) options->files.push_back(argv[i]);
  if (options->help || options->version) return options->files.empty();
  return options->files.size() == (options->list ? 1u : 2u);
}

}  // namespace dsktwin
