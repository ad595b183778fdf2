// Every console text, as the build made it from the table: its Shift_JIS bytes are what the
// converter of the machine the tests run on makes of its UTF-8.
#include "text/texts.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dsktwin
