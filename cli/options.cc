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

// A layout's name, in lower or upper case: fds, mgd1 or qd.
bool ParseLayout(const char* text, Layout* layout) {
  struct Named {
    const char* lower;
    const char* upper;
    Layout layout;
  };
  constexpr Named kNames[] = {
      {"fds", "FDS", Layout::kFds}, {"mgd1", "MGD1", Layout::kMgd1}, {"qd", "QD", Layout::kQd}};
  for (const Named& name : kNames) {
    if (strcmp(text, name.lower) != 0 && strcmp(text, name.upper) != 0) continue;
    *layout = name.layout;
    return true;
  }
  return false;
}

// One option of those that stand alone: its two spellings, and what it sets.
struct Switch {
  const char* long_name;
  const char* short_name;
  bool Options::*flag;
  bool added;  // one the tool came to take later, which older command lines used as a file name
};

constexpr Switch kSwitches[] = {
    {"--list", "-l", &Options::list, false},          {"--help", "-h", &Options::help, false},
    {"--version", nullptr, &Options::version, false}, {"--json", "-j", &Options::json, true},
    {"--extract", "-x", &Options::extract, true},     {"--build", "-b", &Options::build, true},
    {"--english", "-e", &Options::english, true},
};

// The switch `arg` spells, of those taken; null for none.
const Switch* SwitchOf(const char* arg, bool with_added) {
  for (const Switch& option : kSwitches) {
    if (option.added && !with_added) continue;
    if (strcmp(arg, option.long_name) == 0 ||
        (option.short_name != nullptr && strcmp(arg, option.short_name) == 0))
      return &option;
  }
  return nullptr;
}

// Whether the options ask for something the tool does, with as many file names as that takes.
bool Sensible(const Options& options) {
  if (options.help || options.version) return options.files.empty();
  if (options.list + options.extract + options.build > 1) return false;
  if (options.json && !options.list) return false;
  // A layout is asked for of a conversion or a join alone.
  if (options.to != Layout::kNeither && (options.list || options.extract || options.build))
    return false;
  return options.files.size() == (options.list ? 1u : 2u);
}

bool Parse(int argc, const char* const* argv, bool with_added, Options* options) {
  *options = Options();
  int i = 1;
  // Options stand before the file names; anything else, "--" after them too, is a file name.
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
    if (const Switch* option = SwitchOf(arg, with_added)) {
      options->*(option->flag) = true;
    } else if (strcmp(arg, "--side") == 0 || strcmp(arg, "-s") == 0) {
      if (i + 1 >= argc || !ParseSide(argv[++i], &options->side)) return false;
    } else if (strncmp(arg, "--side=", 7) == 0) {
      if (!ParseSide(arg + 7, &options->side)) return false;
    } else if (strncmp(arg, "-s", 2) == 0 && arg[2] >= '0' && arg[2] <= '9') {
      if (!ParseSide(arg + 2, &options->side)) return false;
    } else if (with_added && (strcmp(arg, "--to") == 0 || strcmp(arg, "-t") == 0)) {
      if (i + 1 >= argc || !ParseLayout(argv[++i], &options->to)) return false;
    } else if (with_added && strncmp(arg, "--to=", 5) == 0) {
      if (!ParseLayout(arg + 5, &options->to)) return false;
    } else if (with_added && strncmp(arg, "-t", 2) == 0 && arg[2] != '\0') {
      if (!ParseLayout(arg + 2, &options->to)) return false;
    } else {
      break;
    }
  }
  for (; i < argc; ++i) options->files.push_back(argv[i]);
  return Sensible(*options);
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options* options) {
  return Parse(argc, argv, true, options) || Parse(argc, argv, false, options);
}

}  // namespace dsktwin
