#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/terminal.h"

namespace dsktwin {
namespace {

// One character of the table below: its code in Unicode and its bytes in Shift_JIS, one or two.
struct ShiftJisCode {
  uint16_t unicode;
  uint16_t sjis;  // the byte, or the two bytes high first
};

// Every character of the Basic Multilingual Plane that Shift_JIS holds, in Unicode's order, as
// the build machine's converter gives them: no converter's modules are needed when the tool runs.
constexpr ShiftJisCode kShiftJis[] = {
#include "system/shift_jis_table_linux.inc"
};

// Reads the character of UTF-8 at `*at` of `text` into `*code`, strictly as the C library's
// converter reads it: no overlong form, no surrogate, nothing past U+10FFFF; false otherwise.
bool NextCode(const std::string& text, size_t* at, unsigned* code) {
  const unsigned lead = static_cast<unsigned char>(text[*at]);
  size_t follow = 0;
  unsigned least = 0;
  if (lead < 0x80) {
    *code = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    follow = 1;
    least = 0x80;
    *code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    follow = 2;
    least = 0x800;
    *code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    follow = 3;
    least = 0x10000;
    *code = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() - *at <= follow) return false;
  for (size_t i = 1; i <= follow; ++i) {
    const unsigned next = static_cast<unsigned char>(text[*at + i]);
    if ((next & 0xC0) != 0x80) return false;
    *code = *code << 6 | (next & 0x3F);
  }
  *at += follow + 1;
  return *code >= least && *code <= 0x10FFFF && (*code < 0xD800 || *code > 0xDFFF);
}

// The Shift_JIS form of `code`, found in the table; false where it has none.
bool ShiftJisOf(unsigned code, uint16_t* sjis) {
  size_t low = 0, high = sizeof(kShiftJis) / sizeof(kShiftJis[0]);
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (kShiftJis[mid].unicode < code) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == sizeof(kShiftJis) / sizeof(kShiftJis[0]) || kShiftJis[low].unicode != code)
    return false;
  *sjis = kShiftJis[low].sjis;
  return true;
}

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
  // A locale of its own, asked and given back, leaves the process's locale as it was.
  // It is read in use on this thread: a static C library gives nl_langinfo_l the C locale's.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    const locale_t before = uselocale(locale);
    const bool utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    uselocale(before);
    freelocale(locale);
    return utf8;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

}  // namespace

bool IsTerminal(FILE* out) { return isatty(fileno(out)); }

bool TerminalShowsUnicode(FILE*) { return LocaleIsUtf8(); }

bool TerminalEscapesBackslash() { return true; }

bool WriteUnicodeLine(FILE* out, const std::string& utf8) {
  const std::string line = utf8 + '\n';
  return fwrite(line.data(), 1, line.size(), out) == line.size();
}

// Names are converted by the table; the converter only tells that they are to be.
struct NameConverter {};

NameConverter* OpenNameConverter() { return LocaleIsUtf8() ? new NameConverter : nullptr; }

void CloseNameConverter(NameConverter* converter) { delete converter; }

std::string NameInShiftJis(NameConverter* converter, const char* name) {
  if (converter == nullptr) return name;
  const std::string in = name;
  std::string out;
  for (size_t at = 0; at < in.size();) {
    unsigned code = 0;
    uint16_t sjis = 0;
    if (!NextCode(in, &at, &code) || !ShiftJisOf(code, &sjis)) return name;
    if (sjis > 0xFF) out += static_cast<char>(sjis >> 8);
    out += static_cast<char>(sjis & 0xFF);
  }
  return out;
}

}  // namespace dsktwin
