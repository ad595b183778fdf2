// Every console text, as the build made it from the table: its Shift_JIS bytes are what the
// converter of the machine the tests run on makes of its UTF-8.
#include "text/texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

TEST(TextsTest, MessagesDocumentGivesEachTextInEnglish) {
  std::ifstream in(DSKTWIN_SOURCE "/doc/messages.md");
  const std::string doc((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(doc.empty());
  // A value stands as "…" there, and the spaces a text is laid out with are left off.
  const auto shown = [](std::string text) {
    for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, "…");
    text.erase(0, text.find_first_not_of(' '));
    return "`" + text.erase(text.find_last_not_of(' ') + 1) + "`";
  };
  for (const NamedText& t : kAllTexts) {
    if (t.text->en == nullptr) continue;
    SCOPED_TRACE(t.name);
    EXPECT_NE(doc.find("| " + shown(t.text->utf8) + " | " + shown(t.text->en) + " |"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace dsktwin
