#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/terminal.h"

namespace dsktwin {
namespace {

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
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    const bool utf8 = strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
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
  return fwrite(utf8.data(), 1, utf8.size(), out) == utf8.size() && fputc('\n', out) != EOF;
}

struct NameConverter {
  iconv_t cd;
};

NameConverter* OpenNameConverter() {
  if (!LocaleIsUtf8()) return nullptr;
  const iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
  return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : new NameConverter{cd};
}

void CloseNameConverter(NameConverter* converter) {
  if (converter == nullptr) return;
  iconv_close(converter->cd);
  delete converter;
}

std::string NameInShiftJis(NameConverter* converter, const char* name) {
  if (converter == nullptr) return name;
  // Each name starts from the converter's first state.
  iconv(converter->cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = name;
  // No character grows in Shift_JIS: one to three UTF-8 bytes become one or two.
  std::string out(in.size(), '\0');
  char* from = &in[0];
  char* to = &out[0];
  size_t from_left = in.size(), to_left = out.size();
  const bool whole =
      iconv(converter->cd, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1) &&
      from_left == 0;
  if (!whole) return name;
  out.resize(out.size() - to_left);
  return out;
}

}  // namespace dsktwin
