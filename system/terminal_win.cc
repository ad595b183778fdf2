#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "system/terminal.h"
#include "system/wide_win.h"

namespace dsktwin {
namespace {

// Shift_JIS as Windows numbers it.
constexpr unsigned kShiftJisCodePage = 932;

HANDLE HandleOf(FILE* out) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out))); }

}  // namespace

bool IsTerminal(FILE* out) {
  DWORD mode = 0;
  return GetConsoleMode(HandleOf(out), &mode);
}

bool TerminalShowsUnicode(FILE*) { return true; }

bool TerminalEscapesBackslash() { return false; }

bool WriteUnicodeLine(FILE* out, const std::string& utf8) {
  // The console takes Unicode whatever its code page; the stream's buffer goes first.
  fflush(out);
  const std::wstring wide = Wide(utf8) + L"\r\n";
  DWORD written = 0;
  return WriteConsoleW(HandleOf(out), wide.data(), static_cast<DWORD>(wide.size()), &written,
                       nullptr) &&
         written == wide.size();
}

// Windows names are text: the system converts them, with nothing to keep between names.
struct NameConverter {};

NameConverter* OpenNameConverter() { return new NameConverter; }

void CloseNameConverter(NameConverter* converter) { delete converter; }

std::string NameInShiftJis(NameConverter*, const char* name) {
  // A character beyond the Basic Multilingual Plane, two UTF-16 units, becomes one '?'.
  const auto high = [](wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  std::wstring wide;
  for (const wchar_t unit : Wide(name)) {
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low && !wide.empty() && high(wide.back())) {
      wide.back() = L'?';
    } else {
      if (!wide.empty() && high(wide.back())) wide.back() = L'?';
      wide += low ? L'?' : unit;
    }
  }
  if (!wide.empty() && high(wide.back())) wide.back() = L'?';
  return NarrowTo(wide, kShiftJisCodePage);
}

}  // namespace dsktwin
