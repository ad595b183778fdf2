// Every console text: its Shift_JIS bytes are what an independent converter makes of its UTF-8.
#include "text/texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

TEST(TextsTest, ShiftJisIsTheUtf8Converted) {
  for (const NamedText& t : kAllTexts) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.text->sjis, fixture::Sjis(t.text->utf8));
  }
  // The wave dash is the byte pair 81 60.
  EXPECT_NE(std::string(kWrongLayoutMgd1.sjis).find("\x81\x60"), std::string::npos);
}

// The list of every text holds each text its header declares, so none goes unchecked.
TEST(TextsTest, EveryTextIsOnTheList) {
  std::ifstream header(std::string(DSKTWIN_SOURCE) + "/text/texts.h");
  ASSERT_TRUE(header.is_open());
  const std::string source((std::istreambuf_iterator<char>(header)),
                           std::istreambuf_iterator<char>());
  const std::regex declared("inline constexpr ConsoleText (k[A-Za-z0-9]+)");
  std::set<std::string> declared_names;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declared);
       it != std::sregex_iterator(); ++it)
    declared_names.insert((*it)[1]);
  std::set<std::string> listed;
  for (const NamedText& t : kAllTexts) EXPECT_TRUE(listed.insert(t.name).second) << t.name;
  EXPECT_GT(declared_names.size(), 50u);
  EXPECT_EQ(listed, declared_names);
}

}  // namespace
}  // namespace dsktwin
