#include "cli/console.h"

#include <algorithm>

#include "system/terminal.h"
#include "text/fields.h"

namespace dsktwin {
namespace {

// How the bytes of a file name are shown.
struct NameBytes {
  bool utf8;        // they are read as UTF-8, whose C1 characters are control characters too
  bool ascii_only;  // every byte past ASCII is escaped, for lines that are ASCII
};

// How many bytes at `i` of `bytes` make a character to escape: a control character (C0, DEL, or
// in UTF-8 a C1 one, which some terminals take as the start of an escape sequence), or where
// lines are ASCII a byte past it; 0 for one shown as it is.
size_t ControlLength(const std::string& bytes, size_t i, NameBytes how) {
  const unsigned char c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x20 || c == 0x7F || (how.ascii_only && c >= 0x80)) return 1;
  const bool c1 = how.utf8 && c == 0xC2 && i + 1 < bytes.size() &&
                  static_cast<unsigned char>(bytes[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
  return c1 ? 2 : 0;
}

// `name` as a console can show it without acting on it: control characters, and where
// `escape_backslash` says so the backslash, as backslash escapes, the way `ls -b` shows them.
std::string Escaped(const std::string& name, NameBytes how, bool escape_backslash) {
  static constexpr char kOctal[] = "01234567";
  std::string shown;
  for (size_t i = 0; i < name.size(); ++i) {
    const size_t control = ControlLength(name, i, how);
    if (control == 0 && (name[i] != '\\' || !escape_backslash)) {
      shown += name[i];
      continue;
    }
    for (size_t k = 0; k < std::max<size_t>(control, 1); ++k, ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      shown += c == '\\' ? std::string("\\\\")
                         : std::string{'\\', kOctal[c >> 6], kOctal[(c >> 3) & 7], kOctal[c & 7]};
    }
    --i;
  }
  return shown;
}

// Whether every byte of `name` is ASCII, which Shift_JIS holds as it is.
bool IsAscii(const char* name) {
  for (; *name != '\0'; ++name)
    if (static_cast<unsigned char>(*name) >= 0x80) return false;
  return true;
}

// `name` in Shift_JIS as NameInShiftJis gives it, the converter opened the first time a name
// is not ASCII.
std::string InShiftJis(LazyNames& names, const char* name) {
  if (IsAscii(name)) return name;
  if (!names.opened) {
    names.converter.reset(OpenNameConverter());
    names.opened = true;
  }
  return NameInShiftJis(names.converter.get(), name);
}

// A file name as the console shows it: a terminal escapes what it could take for more than a
// character; down a pipe or into a file, a control character alone is escaped, so that no name
// can end a line and forge another.
std::string Shown(const Console& console, const char* name) {
  const bool sjis = console.encoding == Encoding::kShiftJis;
  const std::string text = sjis ? InShiftJis(*console.names, name) : name;
  const NameBytes how = {console.unicode, !sjis && !console.unicode};
  return Escaped(text, how, console.terminal && TerminalEscapesBackslash());
}

}  // namespace

Console ConsoleFor(FILE* out) {
  // Before the stream's first write: a buffer of its own would have the C library look at the
  // stream again to size it and to tell a terminal.
  setvbuf(out, nullptr, _IONBF, 0);
  const bool terminal = IsTerminal(out);
  Console console;
  console.out = out;
  console.unicode = terminal && TerminalShowsUnicode(out);
  console.encoding = console.unicode ? Encoding::kUtf8 : Encoding::kShiftJis;
  console.terminal = terminal;
  return console;
}

void SpeakEnglish(Console& console) { console.encoding = Encoding::kEnglish; }

std::string Text(const Console& console, const ConsoleText& text) {
  return In(console.encoding, text);
}

std::string Named(const Console& console, const ConsoleText& text, const char* name) {
  return Substituted(Text(console, text), Shown(console, name));
}

std::string Named(const Console& console, const ConsoleText& text, const char* name,
                  const std::string& value) {
  return Substituted(Text(console, text), Shown(console, name), value);
}

std::string LineText(const Console& console, const RunLine& told, const char* base,
                     const char* output) {
  // Only the name the line shows is converted, and only when it has one.
  const char* name = told.file == RunFile::kBase ? base : output;
  return SubstitutedLine(Text(console, *told.text), told,
                         told.file == RunFile::kNone ? std::string() : Shown(console, name));
}

void WriteLine(Console& console, const std::string& line) {
  if (console.silent) return;
  if (!console.terminal) {
    console.waiting += line;
    console.waiting += '\n';
    return;
  }
  const std::string ended = line + '\n';
  const bool written = console.unicode
                           ? WriteUnicodeLine(console.out, line)
                           : fwrite(ended.data(), 1, ended.size(), console.out) == ended.size();
  if (!written) console.failed = true;
}

bool FinishConsole(Console& console) {
  const std::string& lines = console.waiting;
  if (!lines.empty() && fwrite(lines.data(), 1, lines.size(), console.out) != lines.size())
    console.failed = true;
  console.waiting.clear();
  return fflush(console.out) == 0 && !ferror(console.out) && !console.failed;
}

}  // namespace dsktwin
