// The console a run reports to: whether it is a terminal, what it shows, and file names in the
// Shift_JIS of its lines.
#pragma once

#include <cstdio>
#include <string>

namespace dsktwin {

// Whether `out` is a terminal (on Windows, a console).
bool IsTerminal(FILE* out);

// Whether the terminal `out` shows Unicode: a Linux terminal whose locale is UTF-8 (LC_ALL, else
// LC_CTYPE, else LANG, judged by its name where it is not installed), or the Windows console.
bool TerminalShowsUnicode(FILE* out);

// Whether a terminal is shown a backslash in a file name escaped, as other bytes that it could
// take for more than a character: on Linux, where a name may hold any byte; not on
// Windows, where it splits the folders of a path.
bool TerminalEscapesBackslash();

// Writes one line of UTF-8 text and its line end to the terminal `out`; false on a failure.
bool WriteUnicodeLine(FILE* out, const std::string& utf8);

// What turns file names into the Shift_JIS of console lines, opened once for a run.
struct NameConverter;

// The converter for the names a run shows; null where names stay as given (a Linux locale that is
// not UTF-8, or no converter to be had).
NameConverter* OpenNameConverter();

// Gives a converter back.
void CloseNameConverter(NameConverter* converter);

// The file name `name` as a Shift_JIS line holds it: converted where the name's encoding is known
// to be UTF-8, every character having a Shift_JIS form (else '?' on Windows, where names are
// text), and otherwise its bytes as given.
std::string NameInShiftJis(NameConverter* converter, const char* name);

}  // namespace dsktwin
