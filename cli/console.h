// Console lines: in Shift_JIS, or readable on a terminal that shows UTF-8 or Unicode.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "system/terminal.h"
#include "text/outcome.h"
#include "text/texts.h"

namespace dsktwin {

// The converter of file names into Shift_JIS, opened only when a name needs it: most names are
// ASCII, and opening it reads the locale and the converter's tables.
struct LazyNames {
  bool opened = false;
  std::unique_ptr<NameConverter, void (*)(NameConverter*)> converter{nullptr, CloseNameConverter};
};

// Where console lines go and how.
struct Console {
  FILE* out = nullptr;                      // the stream written to
  Encoding encoding = Encoding::kShiftJis;  // how the texts are written
  bool failed = false;                      // a line could not be written
  bool terminal = false;  // `out` is a terminal, which must not get control characters raw
  bool unicode = false;   // `out` is a terminal that shows Unicode, in whatever language
  bool silent = false;    // `out` is the image too, so nothing is written to it
  std::shared_ptr<LazyNames> names = std::make_shared<LazyNames>();  // file names into Shift_JIS
  std::string waiting;  // lines for what is no terminal, written at once when the run ends
};

// The console for `out`: readable text on a terminal that can show it, else Shift_JIS. The
// stream is left unbuffered, the console buffering its own lines, so that the C library asks
// nothing of the stream that the run has asked already.
Console ConsoleFor(FILE* out);

// Writes the console's lines in English from now on: the glosses, ASCII, the file names as given
// where the terminal shows Unicode, else with every byte past ASCII escaped.
void SpeakEnglish(Console& console);

// `text` in the console's encoding.
std::string Text(const Console& console, const ConsoleText& text);

// `text` with the file name in place of its "%s" (a text without one stays as it is): as given
// on the command line, in Shift_JIS where the line is and the name can be, its control
// characters escaped so that no name can start a line of its own.
std::string Named(const Console& console, const ConsoleText& text, const char* name);

// `text` with the file name in place of its first "%s" and `value` in place of its second.
std::string Named(const Console& console, const ConsoleText& text, const char* name,
                  const std::string& value);

// The line `told`, naming `base` or `output` as Named does.
std::string LineText(const Console& console, const RunLine& told, const char* base,
                     const char* output);

// Writes one line and its line end, unless the console is silent: on a terminal at once, else
// when the console is finished; a failure is kept in `console.failed`.
void WriteLine(Console& console, const std::string& line);

// Writes the lines that wait; false when they or any line before could not be written.
bool FinishConsole(Console& console);

}  // namespace dsktwin
