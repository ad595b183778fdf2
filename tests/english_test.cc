// The tool in English on request: every line the gloss of the Japanese one, and no byte past
// ASCII, while a run without the option writes what it always wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "image/layouts.h"
#include "tests/builders.h"
#include "tests/cli_fixture.h"
#include "text/texts.h"

namespace dsktwin {
namespace {

using namespace fixture;

// Runs the tool on the same arguments with and without the English option and compares the two
// outputs line by line. LinesOf cuts each output into lines, and TextOf, by way of Matches, finds
// the table entry whose Japanese and English forms both fit a pair of lines with equal values. The
// listing is compared another way: its Japanese words are replaced by their English ones and the
// spacing is levelled. The last test runs nothing and checks the glosses in kAllTexts themselves.
class EnglishTest : public CliTest {};

// Whether `line` is one that `text` makes: each "%s" any value, longest first, and after the
// text the hex that a wrong-layout label is followed by; `*values` then holds the values and the
// hex.
bool Matches(const std::string& line, const std::string& text, std::vector<std::string>* values) {
  const size_t place = text.find("%s");
  if (place == std::string::npos) {
    if (line.compare(0, text.size(), text) != 0 || line.size() < text.size()) return false;
    const std::string tail = line.substr(text.size());
    if (tail.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    // Pushed even when empty, so a match yields one value more than the text has "%s", and
    // comparing two value lists compares their trailing hex too.
    values->push_back(tail);
    return true;
  }
  if (line.compare(0, place, text, 0, place) != 0 || line.size() < place) return false;
  const std::string rest = text.substr(place + 2);
  // The count starts one too high because the condition lowers it before the body runs; the last
  // try is an empty value. Longest first matters for a text that ends in "%s": with "made %s" and
  // the line "made abc" the value is "abc" and the tail empty, where shortest first would give an
  // empty value and "abc" as hex.
  for (size_t length = line.size() - place + 1; length-- > 0;) {
    // A fresh list for each try, so a split that fails further on leaves nothing in the caller's
    // values.
    std::vector<std::string> after = {line.substr(place, length)};
    if (Matches(line.substr(place + length), rest, &after)) {
      values->insert(values->end(), after.begin(), after.end());
      return true;
    }
  }
  return false;
}

// The lines of a console's output, their line ends dropped.
std::vector<std::string> LinesOf(const std::string& out) {
  std::vector<std::string> lines;
  // A line end closes a line and does not open another: "a\r\nb\n" gives "a" and "b", with no
  // empty line after them. A last line without an end is still kept.
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    std::string line = out.substr(at, end == std::string::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The text of the table that `japanese`, a line of a Shift_JIS console, is and whose English
// `english` is, the same values in both; null where none is. (Texts may share their Japanese.)
const ConsoleText* TextOf(const std::string& japanese, const std::string& english) {
  for (const NamedText& named : kAllTexts) {
    std::vector<std::string> values, english_values;
    if (!Matches(japanese, named.text->sjis, &values)) continue;
    // A text without a gloss is shown in English as it stands in UTF-8; the last test lets only
    // pure ASCII texts go without one.
    const std::string gloss = named.text->en != nullptr ? named.text->en : named.text->utf8;
    // Differing values do not end the search, since a later entry may have the same Japanese and
    // fit better.
    if (Matches(english, gloss, &english_values) && english_values == values) return named.text;
  }
  return nullptr;
}

TEST_F(EnglishTest, EveryLineIsTheGlossOfTheJapaneseOne) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}, true, {0x30, 4}};
  WriteFile(Path("side.fds"), FdsFile(side));
  WriteFile(Path("side.mgd"), Mgd1Image(side));
  WriteFile(Path("two.fds"), FdsSides({side, side}));
  WriteFile(Path("one.fds"), FdsFile(side));
  WriteFile(Path("empty.bin"), {});
  Bytes cut = FdsFile(side);
  // 70 bytes still hold the identification string, at 17 to 30, so the layout is recognised and
  // the file only ends too soon.
  cut.resize(70);
  WriteFile(Path("cut.fds"), cut);
  WriteFile(Path("long.fds"), FdsBlocks({{{0x10, 65500}}}));
  Bytes wrong_crc = QdSides({side});
  // Byte 56 is the low half of the disk information block's CRC. The file count code at 58 stays
  // as it was, so the file is still taken for QD.
  wrong_crc[56] ^= 0xFF;
  WriteFile(Path("crc.qd"), wrong_crc);
  fs::create_directory(Path("full"));
  WriteFile(Path("full/file"), {1});
  fs::create_directory(Path("bad"));
  WriteFile(Path("bad/side.json"), {'[', ']'});
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"missing.fds", "out.mgd"},
      {"side.fds", "side.fds"},
      {"side.fds", "no/such/folder/out.mgd"},
      {"empty.bin", "out.mgd"},
      {"cut.fds", "out.mgd"},
      {"side.fds", "out.mgd"},
      {"side.mgd", "out.fds"},
      {"--to", "qd", "side.mgd", "out.qd"},
      {"crc.qd", "out.fds"},
      {"two.fds", "out2.mgd"},
      {"--side", "3", "two.fds", "out3.mgd"},
      {"--side", "2", "side.mgd", "out.qd"},
      {"--side", "5", "side.mgd", "one.fds"},
      {"--to", "qd", "long.fds", "long.qd"},
      {"-x", "side.fds", "full"},
      {"-b", "bad", "built.fds"},
  };
  // Holds addresses, not wording: TextOf returns the table's own pointers, which the check after
  // the loop looks up by the address of each text.
  std::set<const ConsoleText*> seen;
  for (const std::vector<std::string>& args : runs) {
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    for (const char* output : {"out.mgd", "out.fds", "out.qd", "out2.mgd", "long.qd"})
      fs::remove(Path(output));
    const Outcome japanese = Run(args);
    // Removed again between the two runs; otherwise the English run would meet the output the
    // Japanese one had just written and could answer differently.
    for (const char* output : {"out.mgd", "out.fds", "out.qd", "out2.mgd", "long.qd"})
      fs::remove(Path(output));
    std::vector<std::string> english_args = {"--english"};
    english_args.insert(english_args.end(), args.begin(), args.end());
    const Outcome english = Run(english_args);
    EXPECT_EQ(english.status, japanese.status);
    // The unsigned type is needed: as a signed char, a byte such as 0x83 would be negative and
    // pass as less than 0x80.
    for (const unsigned char c : english.out) ASSERT_LT(c, 0x80) << english.out;
    const std::vector<std::string> jp = LinesOf(japanese.out), en = LinesOf(english.out);
    // Must stop the test on a mismatch, as the loop below indexes both lists by the length of one.
    ASSERT_EQ(en.size(), jp.size()) << english.out;
    for (size_t i = 0; i < jp.size(); ++i) {
      const ConsoleText* text = TextOf(jp[i], en[i]);
      ASSERT_NE(text, nullptr) << jp[i] << "\n" << en[i];
      seen.insert(text);
    }
  }
  // Each kind of line was met: errors, headings, notes, the usage and the help.
  for (const ConsoleText* text :
       {&kCannotRead, &kSameFile, &kCannotCreate, &kEndedEarly, &kWrongLayoutFds, &kHeadingMgd1ToQd,
        &kNoteCrcDiskInfo, &kNoteMoreSides, &kSideMissing, &kSideTooLongForQd, &kFolderNotEmpty,
        &kHelpEnglish, &kUsageLine, &dsktwin::kDone})
    EXPECT_EQ(seen.count(text), 1u) << text->utf8;
}

// `line` with each run of spaces as one space.
std::string Spaced(const std::string& line) {
  std::string spaced;
  // Leading spaces vanish altogether, because nothing has been kept yet, while a run at the end
  // leaves one: "  a   b  " becomes "a b ".
  for (const char c : line)
    if (c != ' ' || (!spaced.empty() && spaced.back() != ' ')) spaced += c;
  return spaced;
}

TEST_F(EnglishTest, ListingTellsItsFieldsHeadsAndKinds) {
  // Files of the kinds 0, 1 and 2, and an extra file, which a conversion does not carry.
  const TestSide side = {{{0x10, 3}, {0x21, 5}, {0x32, 6}}, true, {0x40, 4}};
  Bytes bytes = FdsFile(side);
  // Starts just past the file count byte, at the first file's lead; each step then skips a lead
  // and that file's data. The kinds written are 0, 1, 2 and, for the extra file, 0 again.
  size_t at = kFdsFileCountOffset + 1;
  const TestFile files[] = {side.files[0], side.files[1], side.files[2], side.extra};
  for (size_t i = 0; i < 4; ++i) {
    bytes[at + kFileKindIndex] = static_cast<uint8_t>(i % 3);
    at += kFileLeadLength + files[i].length;
  }
  WriteFile(Path("side.fds"), bytes);
  const Outcome english = Run({"-e", "--list", "side.fds"});
  const Outcome japanese = Run({"--list", "side.fds"});
  EXPECT_EQ(english.status, 0);
  const std::vector<std::string> jp = LinesOf(japanese.out), en = LinesOf(english.out);
  ASSERT_EQ(en.size(), jp.size());
  // The order counts, for the pairs are applied from first to last. "番号" is part of "面番号：" and
  // "ディスク番号：", and "種類" part of "ゲームの種類："; put earlier, the short word would break up the long
  // one, which would then not be found.
  const std::vector<std::pair<const char*, const char*>> words = {
      {"【 FDS形式 1面目 】", "FDS layout, side 1"},
      {"メーカーコード：", "maker: "},
      {"ゲーム名：", "game: "},
      {"ゲームの種類：", "game type: "},
      {"リビジョン：", "revision: "},
      {"面番号：", "side number: "},
      {"ディスク番号：", "disk number: "},
      {"ブートファイルコード：", "boot file code: "},
      {"製造日：", "made on: "},
      {"ファイル数：", "file count: "},
      {"番号", "No."},
      {"名前", "Name"},
      {"種類", "Kind"},
      {"アドレス", "Address"},
      {"データ長", "Length"},
      {"備考", "Remarks"},
      {"プログラム", "program"},
      {"キャラクタ", "character"},
      {"ネームテーブル", "name table"},
      {"追加ファイル", "extra file"},
      {"変換されない", "not converted"},
  };
  std::string all;
  for (size_t i = 0; i < jp.size(); ++i) {
    std::string expected = jp[i];
    for (const auto& word : words) {
      const std::string sjis = Sjis(word.first);
      for (size_t at; (at = expected.find(sjis)) != std::string::npos;)
        expected.replace(at, sjis.size(), word.second);
    }
    // Spacing is levelled on both sides because the words differ in width between the languages,
    // and so does the padding of the columns.
    EXPECT_EQ(Spaced(en[i]), Spaced(expected)) << jp[i];
    all += en[i] + "\n";
  }
  for (const char* kind : {"program", "character", "name table", "extra file"})
    EXPECT_NE(all.find(kind), std::string::npos) << all;
  // The heads stand over their columns: numbers end where their heads do.
  const size_t head = 5;  // the heads' line, after the banner, the heading and three of fields
  ASSERT_GT(en.size(), head + 1);
  // The search begins at 2 to get past the padding before a right-aligned number: with "No." at
  // column 0 and a row starting "  1  ", both sides are 3.
  EXPECT_EQ(en[head].find("No.") + 3, en[head + 1].find("  ", 2));
  // The first file has no remark, so its row ends with its length.
  EXPECT_EQ(en[head].find("Length") + 6, en[head + 1].size());
}

TEST_F(EnglishTest, NamesPastAsciiAreEscapedUnlessTheTerminalShowsUnicode) {
  SKIP_ON_WINDOWS();
  // The two bytes of one UTF-8 letter. Escaped, they appear in octal: 0xC3 is 303 and 0xA9 is 251.
  const std::string name = "caf\xC3\xA9.fds";
  RunOptions pipe;
  pipe.env = {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"};
  EXPECT_EQ(Run({"-e", name, "out.mgd"}, pipe).out,
            std::string(fixture::kBanner) + "\nFile caf\\303\\251.fds cannot be read.\n" +
                "Converts MGD1 and FDS images into each other\n" +
                "Usage: DSKTWIN [Base File] [Output File]\n");
  // Same locale as the pipe, so the terminal alone accounts for the different output.
  RunOptions terminal = pipe;
  terminal.terminal = true;
  const Outcome shown = Run({"-e", name, "out.mgd"}, terminal);
  EXPECT_NE(shown.out.find("File " + name + " cannot be read."), std::string::npos) << shown.out;
}

TEST_F(EnglishTest, EveryTextPastAsciiHasAnAsciiGlossWithItsValues) {
  for (const NamedText& named : kAllTexts) {
    SCOPED_TRACE(named.name);
    const std::string utf8 = named.text->utf8;
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) continue;
    // Has to be fatal, since a std::string cannot be built from a null pointer.
    ASSERT_NE(named.text->en, nullptr);
    const std::string en = named.text->en;
    EXPECT_TRUE(std::all_of(en.begin(), en.end(), [](char c) { return (c & 0x80) == 0; })) << en;
    const auto places = [](const std::string& text) {
      size_t n = 0;
      // Steps over both characters of each "%s" found, so "%s%s" counts as two. Only the number is
      // compared here; the order of the values is covered by TextOf, for the texts a run prints.
      for (size_t at = 0; (at = text.find("%s", at)) != std::string::npos; at += 2) ++n;
      return n;
    };
    EXPECT_EQ(places(en), places(utf8)) << en;
  }
}

}  // namespace
}  // namespace dsktwin
