// Every console text: its Shift_JIS bytes are what an independent converter makes of its UTF-8.
#include "text/texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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
  const std::string declaration = "inline constexpr ConsoleText ";
  std::set<std::string> declared_names;
  for (size_t at = source.find(declaration); at != std::string::npos;
       at = source.find(declaration, at + 1)) {
    const size_t name = at + declaration.size();
    declared_names.insert(source.substr(name, source.find_first_of(" =", name) - name));
  }
  std::set<std::string> listed;
  for (const NamedText& t : kAllTexts) EXPECT_TRUE(listed.insert(t.name).second) << t.name;
  EXPECT_GT(declared_names.size(), 50u);
  EXPECT_EQ(listed, declared_names);
}

}  // namespace
}  // namespace dsktwin
