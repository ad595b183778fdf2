// Every console text: its Shift_JIS bytes are what an independent converter makes of its UTF-8.
#include "text/texts.h"

#include <gtest/gtest.h>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

TEST(TextsTest, ShiftJisIsTheUtf8Converted) {
  const struct {
    const char* name;
    const ConsoleText& text;
  } texts[] = {
      {"kBanner", kBanner},
      {"kUsageTitle", kUsageTitle},
      {"kUsageLine", kUsageLine},
      {"kCannotRead", kCannotRead},
      {"kCannotCreate", kCannotCreate},
      {"kNoTemporaryFolder", kNoTemporaryFolder},
      {"kSameFile", kSameFile},
      {"kEndedEarly", kEndedEarly},
      {"kCannotWrite", kCannotWrite},
      {"kWrongLayoutTitle", kWrongLayoutTitle},
      {"kWrongLayoutBase", kWrongLayoutBase},
      {"kWrongLayoutExpected", kWrongLayoutExpected},
      {"kWrongLayoutMgd1", kWrongLayoutMgd1},
      {"kWrongLayoutFds", kWrongLayoutFds},
      {"kHeadingMgd1ToFds", kHeadingMgd1ToFds},
      {"kHeadingFdsToMgd1", kHeadingFdsToMgd1},
      {"kNoteOverFdsLength", kNoteOverFdsLength},
      {"kNoteNotAFile", kNoteNotAFile},
      {"kNoteFilesFollow", kNoteFilesFollow},
      {"kNoteDataFollows", kNoteDataFollows},
      {"kNoteMoreSides", kNoteMoreSides},
      {"kSideMissing", kSideMissing},
      {"kSideTooLong", kSideTooLong},
      {"kOutputBusy", kOutputBusy},
      {"kSideCoversData", kSideCoversData},
      {"kHelpSide", kHelpSide},
      {"kHelpList", kHelpList},
      {"kHelpHelp", kHelpHelp},
      {"kHelpVersion", kHelpVersion},
      {"kHelpEnd", kHelpEnd},
      {"kListFdsSide", kListFdsSide},
      {"kListMgd1Side", kListMgd1Side},
      {"kListMaker", kListMaker},
      {"kListGameName", kListGameName},
      {"kListGameType", kListGameType},
      {"kListRevision", kListRevision},
      {"kListSideNumber", kListSideNumber},
      {"kListDiskNumber", kListDiskNumber},
      {"kListBootFile", kListBootFile},
      {"kListMadeOn", kListMadeOn},
      {"kListFileCount", kListFileCount},
      {"kListNumber", kListNumber},
      {"kListName", kListName},
      {"kListKind", kListKind},
      {"kListAddress", kListAddress},
      {"kListLength", kListLength},
      {"kListRemarks", kListRemarks},
      {"kKindProgram", kKindProgram},
      {"kKindCharacter", kKindCharacter},
      {"kKindNameTable", kKindNameTable},
      {"kMarkExtra", kMarkExtra},
      {"kMarkNotConverted", kMarkNotConverted},
      {"kMarkNotAFile", kMarkNotAFile},
      {"kDone", kDone},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.text.sjis, fixture::Sjis(t.text.utf8));
  }
  // The wave dash is the byte pair 81 60.
  EXPECT_NE(std::string(kWrongLayoutMgd1.sjis).find("\x81\x60"), std::string::npos);
}

}  // namespace
}  // namespace dsktwin
