#include "cli/console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "cli/platform.h"
#else
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#endif

namespace dsktwin {
namespace {

#ifdef _WIN32
// Shift_JIS as Windows numbers it.
constexpr unsigned kShiftJisCodePage = 932;

// Command-line names come as UTF-8; a Shift_JIS line holds them in Shift_JIS.
std::string NameIn(Encoding encoding, const char* name) {
  if (encoding == Encoding::kUtf8) return name;
  return NarrowTo(WideFrom(name, CP_UTF8), kShiftJisCodePage);
}
#else
// Whether a locale name asks for UTF-8, as "C.UTF-8" or "ja_JP.utf8" do.
bool NamesUtf8(const char* locale) {
  const char* dot = strchr(locale, '.');
  if (dot == nullptr) return false;
  std::string codeset;
  for (const char* c = dot + 1; *c != '\0' && *c != '@'; ++c)
    if (*c != '-') codeset += static_cast<char>(*c | 0x20);
  return codeset == "utf8";
}

// The character set of the user's locale, as the C library chooses it; a locale that is not
// installed is judged by its name, taken in the C library's order.
bool LocaleIsUtf8() {
  if (setlocale(LC_CTYPE, "") != nullptr) return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

// Names are bytes on POSIX systems: they go out as given.
std::string NameIn(Encoding, const char* name) { return name; }
#endif

}  // namespace

Encoding EncodingFor(FILE* out) {
#ifdef _WIN32
  DWORD mode = 0;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  return GetConsoleMode(handle, &mode) ? Encoding::kUtf8 : Encoding::kShiftJis;
#else
  return isatty(fileno(out)) && LocaleIsUtf8() ? Encoding::kUtf8 : Encoding::kShiftJis;
#endif
}

std::string Text(const Console& console, const ConsoleText& text) {
  return console.encoding == Encoding::kUtf8 ? text.utf8 : text.sjis;
}

std::string Named(const Console& console, const ConsoleText& text, const char* name) {
  std::string line = Text(console, text);
  return line.replace(line.find("%s"), 2, NameIn(console.encoding, name));
}

std::string Named(const Console& console, const ConsoleText& text, const char* name,
                  const std::string& value) {
  std::string line = Text(console, text);
  const std::string shown = NameIn(console.encoding, name);
  const size_t at = line.find("%s");
  line.replace(at, 2, shown);
  // The second "%s" comes after the name, whatever the name holds.
  return line.replace(line.find("%s", at + shown.size()), 2, value);
}

void Say(Console& console, const std::string& line) {
#ifdef _WIN32
  if (console.encoding == Encoding::kUtf8) {
    // The console takes Unicode whatever its code page; the stream's buffer goes first.
    fflush(console.out);
    const std::wstring wide = WideFrom(line, CP_UTF8) + L"\r\n";
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console.out)));
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) ||
        written != wide.size())
      console.failed = true;
    return;
  }
#endif
  if (fwrite(line.data(), 1, line.size(), console.out) != line.size() ||
      fputc('\n', console.out) == EOF)
    console.failed = true;
}

}  // namespace dsktwin
