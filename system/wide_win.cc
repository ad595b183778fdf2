/*
 * Converts text in two passes: a first call without an output buffer returns the length needed,
 * and a second fills a string of just that size.
 */
#include "system/wide_win.h"

#include <windows.h>

namespace dsktwin {

std::wstring Wide(const std::string& utf8) {
  // The explicit length keeps a terminating null out of the count n.
  const int length = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], n);
  return wide;
}

std::string NarrowTo(const std::wstring& wide, unsigned code_page) {
  const int length = static_cast<int>(wide.size());
  // UTF-8 takes no flags nor a default character; every other page gets both.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = utf8 ? nullptr : "?";
  const int n =
      WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, fallback, nullptr);
  // Empty input and a failed measuring call both leave n at 0 and give an empty string.
  std::string text(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(code_page, flags, wide.data(), length, &text[0], n, fallback, nullptr);
  return text;
}

}  // namespace dsktwin
