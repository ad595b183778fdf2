// A run's outcome as the lines that tell it, free of any console: each front end fills in the
// file names its own way and writes the lines.
#pragma once

#include <string>
#include <vector>

#include "image/run.h"
#include "text/texts.h"

namespace dsktwin {

// The file whose name a line shows.
enum class RunFile {
  kNone,
  kBase,
  kOutput,
};

// One line a run tells: a text with a file's name in its first "%s" and `value` in its last (or
// its only one where it names no file), then `tail`.
struct RunLine {
  const ConsoleText* text = nullptr;
  RunFile file = RunFile::kNone;
  std::string value;  // a side number, where the text has one
  std::string tail;   // hex that follows the text
};

// The heading a run tells before its side: none for a run that ended before it chose one, nor
// for one that takes a side apart or puts one together.
std::vector<RunLine> HeadingLines(const RunOutcome& outcome);

// What a run tells after its heading (and a listing's body): why it stopped, or its notes, and
// a conversion's last line.
std::vector<RunLine> EndingLines(const RunOutcome& outcome);

// Whether the command line's usage lines follow a run's lines: a file that could not be read may
// be a mistyped name.
bool UsageFollows(const RunOutcome& outcome);

// The report for a base of neither layout: the identification string beside what the base holds
// at each layout's place, in hex.
std::vector<RunLine> WrongLayoutLines(const IdPlaces& candidates);

// `text`, the text of `told` in some form, with `name` (the name of the file `told` names, as it
// is to be shown; unused where it names none) and `told`'s value filled in, then its tail.
std::string SubstitutedLine(const std::string& text, const RunLine& told, const std::string& name);

// `told` in `encoding` with the names as they are given.
std::string Rendered(Encoding encoding, const RunLine& told, const std::string& base,
                     const std::string& output);

// The English gloss of `told`, the names as they are given; empty for a text without one.
std::string Glossed(const RunLine& told, const std::string& base, const std::string& output);

}  // namespace dsktwin
