// File names turned into Shift_JIS by the tool's own table, against the C library's converter
// that the table was made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "system/terminal.h"
#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

// `code` in UTF-8, as the tool takes a name's bytes: one to four bytes.
std::string Utf8(unsigned code) {
  std::string out;
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

TEST(ShiftJisTest, NamesConvertAsTheLibrarysConverterConvertsThem) {
  ASSERT_EQ(setenv("LC_ALL", "C.UTF-8", 1), 0);
  NameConverter* converter = OpenNameConverter();
  ASSERT_NE(converter, nullptr);
  // Every character of the Basic Multilingual Plane, alone and among others.
  for (unsigned code = 1; code <= 0xFFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    const std::string name = "a" + Utf8(code) + "z";
    ASSERT_EQ(NameInShiftJis(converter, name.c_str()), fixture::NameInShiftJis(name))
        << "U+" << std::hex << code;
  }
  // What is no UTF-8, or has no Shift_JIS form, stays as given.
  for (const std::string& name :
       {std::string("\xC1\x81"), std::string("\xE0\x80\x80"), std::string("\xED\xA0\x80"),
        std::string("\xF4\x90\x80\x80"), std::string("\xE3\x81"), std::string("\x80"),
        std::string("\xFF"), std::string("\xE3\x81\x82\xE3"), Utf8(0x1F600), Utf8(0x20B9F)}) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_EQ(NameInShiftJis(converter, name.c_str()), name);
    EXPECT_EQ(fixture::NameInShiftJis(name), name);
  }
  EXPECT_EQ(NameInShiftJis(converter, "名前.fds"), "\x96\xbc\x91O.fds");
  CloseNameConverter(converter);
  // Outside a UTF-8 locale a name's bytes are not known to be UTF-8: none is converted.
  ASSERT_EQ(setenv("LC_ALL", "C", 1), 0);
  EXPECT_EQ(OpenNameConverter(), nullptr);
  unsetenv("LC_ALL");
}

}  // namespace
}  // namespace dsktwin
