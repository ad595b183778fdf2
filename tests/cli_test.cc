// The built tool, run in a folder of its own: console bytes, exit status and the files left.
#include <gtest/gtest.h>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

using namespace fixture;

TEST_F(CliTest, WrongArgumentCountShowsUsage) {
  const std::vector<std::vector<std::string>> cases = {{}, {"a.fds"}, {"a.fds", "b", "c"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size());
    Expect(args, 255, {kBanner, kUsage1, kUsage2});
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(CliTest, OptionsAsUsersTypeThem) {
  const TestSide a = {{{0x10, 3}}}, b = {{{0x20, 9}, {0x21, 1}}};
  WriteFile(Path("game.fds"), FdsSides({a, b}));
  const std::vector<Line> help = {
      kBanner,
      kUsage1,
      kUsage2,
      "  -s N, --side N, --side=N  N 面目（1 から 255）を変換します。MGD1 形式からは出力ファイルの "
      "N "
      "面目に書き込みます。",
      "  -t L, --to L, --to=L      L の形式（fds、mgd1、qd）で書き出します。",
      "  -l, --list                "
      "ベースファイルの面とファイルを一覧表示します。何も書き込みません。",
      "  -j, --json                --list の一覧を JSON で標準出力に書き出します。",
      "  -x, --extract             "
      "ベースファイルの面をファイルに分け、出力ファイル名のフォルダに書き出します。",
      "  -b, --build               "
      "ベースファイル名のフォルダのファイルから面を組み立て、出力ファイルに書き込みます。",
      "  -e, --english             すべての行を英語で書き出します。",
      "  -h, --help                この説明を表示します。",
      "  --version                 版を表示します。",
      "  --                        オプションの終わりです。後の引数はすべてファイル名です。"};
  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<Line> lines;
  } cases[] = {
      {{"--side", "2", "game.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}},
      {{"--side=2", "game.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}},
      {{"-s", "2", "game.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}},
      {{"-s2", "game.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}},
      {{"-l", "-s2", "game.fds"}, 0, {}},
      {{"--help"}, 0, help},
      {{"-h"}, 0, help},
      {{"--version"}, 0, {kBanner}},
      {{"--help", "game.fds"}, 255, {kBanner, kUsage1, kUsage2}},
      {{"--version", "game.fds", "out.mgd"}, 255, {kBanner, kUsage1, kUsage2}},
      // The options the tool always took are options, never file names, whatever follows.
      {{"--version", "out.mgd"}, 255, {kBanner, kUsage1, kUsage2}},
      {{"-h", "out.mgd"}, 255, {kBanner, kUsage1, kUsage2}},
      {{"--side=", "game.fds", "out.mgd"}, 255, {kBanner, kUsage1, kUsage2}},
      {{"--side=0", "game.fds", "out.mgd"}, 255, {kBanner, kUsage1, kUsage2}},
      {{"-s256", "game.fds", "out.mgd"}, 255, {kBanner, kUsage1, kUsage2}},
      {{"-s2x", "game.fds", "out.mgd"}, 255, {kBanner, kUsage1, kUsage2}},
      // Any other argument that starts with '-' is a file name, as it always was.
      {{"-sx", "out.mgd"}, 255, {kBanner, CannotRead("-sx"), kUsage1, kUsage2}},
      {{"--bogus", "out.mgd"}, 255, {kBanner, CannotRead("--bogus"), kUsage1, kUsage2}},
      // Only -s takes a number joined to it; another letter and a digit make a file name.
      {{"-x2", "out.mgd"}, 255, {kBanner, CannotRead("-x2"), kUsage1, kUsage2}},
      {{"--", "--help", "out.mgd"}, 255, {kBanner, CannotRead("--help"), kUsage1, kUsage2}},
      // The options the tool came to take later are file names where a command line asks for
      // nothing with them as options, as those lines always did.
      {{"-x", "out.mgd"}, 255, {kBanner, CannotRead("-x"), kUsage1, kUsage2}},
      {{"--build", "out.mgd"}, 255, {kBanner, CannotRead("--build"), kUsage1, kUsage2}},
      {{"-j", "out.mgd"}, 255, {kBanner, CannotRead("-j"), kUsage1, kUsage2}},
      {{"-l", "-b"}, 255, {kBanner, CannotRead("-b"), kUsage1, kUsage2}},
      {{"-e", "out.mgd"}, 255, {kBanner, CannotRead("-e"), kUsage1, kUsage2}},
      {{"--english", "--version"}, 0, {kBanner}},
      {{"-e", "-s", "2", "game.fds", "out.mgd"}, 0, {kBanner, "FDS layout to MGD1 layout", kDone}},
      {{"-x", "-b", "game.fds"}, 255, {kBanner, kUsage1, kUsage2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove(Path("out.mgd"));
    if (c.lines.empty()) {
      // The listing of side 2 alone.
      const Outcome outcome = Run(c.args);
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.out.find(Line("【 FDS形式 1面目 】").bytes), std::string::npos);
      EXPECT_NE(outcome.out.find(Line("【 FDS形式 2面目 】").bytes), std::string::npos);
      continue;
    }
    Expect(c.args, c.status, c.lines);
    if (c.status == 0 && c.args.size() > 2) {
      EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(b));
    }
  }
  EXPECT_EQ(Names(), std::set<std::string>{"game.fds"});
}

TEST_F(CliTest, LayoutIsAskedForInEverySpelling) {
  const TestSide a = {{{0x10, 3}}}, b = {{{0x20, 9}, {0x21, 1}}};
  WriteFile(Path("game.fds"), FdsSides({a, b}));
  WriteFile(Path("game.qd"), QdSides({a, b}));
  const Line to_qd = "【 FDS形式→QD形式 】";
  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<Line> lines;
    Bytes output;
  } cases[] = {
      {{"--to", "qd", "-s2", "game.fds", "out"}, 0, {kBanner, to_qd, kDone}, QdSides({b})},
      {{"-t", "QD", "-s", "2", "game.fds", "out"}, 0, {kBanner, to_qd, kDone}, QdSides({b})},
      {{"--side=2", "--to=qd", "game.fds", "out"}, 0, {kBanner, to_qd, kDone}, QdSides({b})},
      {{"-s2", "-tqd", "game.fds", "out"}, 0, {kBanner, to_qd, kDone}, QdSides({b})},
      {{"-s2", "-tFDS", "game.fds", "out"},
       0,
       {kBanner, "【 FDS形式→FDS形式 】", kDone},
       FdsFile(b)},
      {{"-s2", "--to=MGD1", "game.fds", "out"}, 0, {kBanner, kToMgd1, kDone}, Mgd1Image(b)},
      {{"-s2", "game.qd", "out"}, 0, {kBanner, "【 QD形式→FDS形式 】", kDone}, FdsFile(b)},
      {{"-s2", "-tmgd1", "game.qd", "out"},
       0,
       {kBanner, "【 QD形式→MGD1形式 】", kDone},
       Mgd1Image(b)},
      // A layout that is none of the three, or none at all, is no command line the tool takes.
      {{"--to", "xyz", "game.fds", "out"}, 255, {kBanner, kUsage1, kUsage2}, {}},
      {{"--to", "game.fds", "out"}, 255, {kBanner, kUsage1, kUsage2}, {}},
      {{"--to=", "game.fds", "out"}, 255, {kBanner, kUsage1, kUsage2}, {}},
      {{"-t", "Qd", "game.fds", "out"}, 255, {kBanner, kUsage1, kUsage2}, {}},
      // Only a conversion or a join writes a layout.
      {{"-l", "--to", "qd", "game.fds"}, 255, {kBanner, kUsage1, kUsage2}, {}},
      {{"-x", "-tqd", "game.fds", "out"}, 255, {kBanner, kUsage1, kUsage2}, {}},
      // As before the option, a file name that starts with -t.
      {{"-tqd", "out"}, 255, {kBanner, CannotRead("-tqd"), kUsage1, kUsage2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove_all(Path("out"));
    Expect(c.args, c.status, c.lines);
    if (c.status == 0) {
      EXPECT_EQ(Hex(ReadFile(Path("out"))), Hex(c.output));
    } else {
      EXPECT_FALSE(fs::exists(Path("out")));
    }
  }
}

TEST_F(CliTest, ListingOfAQdFileMarksAWrongCrc) {
  const TestSide a = {{{0x10, 3}}}, b = {{{0x20, 9}, {0x21, 1}}};
  Bytes qd = QdSides({a, b});
  // The second file of side 2 has a header CRC that is not its own.
  constexpr size_t kSecondHeaderCrc = 65536 + 62 + 18 + 1 + 9 + 2 + 16;
  qd[kSecondHeaderCrc] ^= 0x80;
  WriteFile(Path("game.qd"), qd);
  const Outcome outcome = Run({"-l", "game.qd"});
  EXPECT_EQ(outcome.status, 0);
  const size_t first = outcome.out.find(Line("【 QD形式 1面目 】").bytes);
  const size_t second = outcome.out.find(Line("【 QD形式 2面目 】").bytes);
  const size_t mark = outcome.out.find(Line("CRC 不一致").bytes);
  const size_t note =
      outcome.out.find(Line("注意：2 番目のファイルのヘッダの CRC が正しくありません。").bytes);
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_GT(mark, second);
  EXPECT_NE(mark, std::string::npos);
  EXPECT_GT(note, mark);
  EXPECT_NE(note, std::string::npos);
  // The mark stands on the second file's row alone.
  EXPECT_EQ(outcome.out.find(Line("CRC 不一致").bytes, mark + 1), std::string::npos);
  const size_t row = outcome.out.rfind('\n', mark) + 1;
  const std::string line = outcome.out.substr(row, outcome.out.find('\n', mark) - row);
  EXPECT_NE(line.find("         1  "), std::string::npos) << line;
}

TEST_F(CliTest, BaseFileThatCannotBeRead) {
  fs::create_directory(Path("folder"));
  for (const std::string name : {"missing.fds", "名前 のある.fds", "folder"}) {
    SCOPED_TRACE(name);
    Expect({name, "out.mgd"}, 255, {kBanner, CannotRead(name), kUsage1, kUsage2});
  }
  EXPECT_EQ(Names(), std::set<std::string>{"folder"});
}

TEST_F(CliTest, SameFileIsRefusedAndLeftAlone) {
  const Bytes base = FdsFile({{{0x10, 3}}});
  WriteFile(Path("base.fds"), base);
  fs::create_hard_link(Path("base.fds"), Path("hard.fds"));
  fs::create_symlink("base.fds", Path("link.fds"));
  const std::vector<std::vector<std::string>> cases = {
      {"base.fds", "base.fds"}, {"base.fds", "./base.fds"}, {"base.fds", dir_ / "base.fds"},
      {"base.fds", "hard.fds"}, {"base.fds", "link.fds"},   {"link.fds", "base.fds"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    Expect(args, 255, {kBanner, "ベースファイルと出力ファイルが同じです。", kUsage1, kUsage2});
    EXPECT_EQ(ReadFile(Path("base.fds")), base);
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"base.fds", "hard.fds", "link.fds"}));
}

TEST_F(CliTest, OutputThatCannotBeCreated) {
  WriteFile(Path("base.fds"), FdsFile({}));
  fs::create_directory(Path("adir"));
  for (const std::string name : {"nofolder/out.mgd", "adir", "base.fds/out.mgd"}) {
    SCOPED_TRACE(name);
    Expect({"base.fds", name}, 255, {kBanner, CannotCreate(name), kUsage1, kUsage2});
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"adir", "base.fds"}));
  EXPECT_TRUE(fs::is_empty(Path("adir")));
}

TEST_F(CliTest, OutputThatMayNotBeWritten) {
  SKIP_ON_WINDOWS();
  // As root every file may be written, so the tool then runs as an ordinary user.
  fs::permissions(dir_, fs::perms::all);
  SKIP_UNLESS(WhyNotAsOtherUser(dir_));
  RunOptions user;
  user.uid = kOtherUser;
  WriteFile(Path("base.fds"), FdsFile({}));
  WriteFile(Path("locked.mgd"), {'k', 'e', 'e', 'p'});
  fs::permissions(Path("locked.mgd"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Expect({"base.fds", "locked.mgd"}, 255, {kBanner, CannotCreate("locked.mgd"), kUsage1, kUsage2},
         user);
  EXPECT_EQ(Text(ReadFile(Path("locked.mgd"))), "keep");

  // A folder that may not be written takes no temporary file, so no output either.
  fs::create_directory(Path("shut"));
  fs::permissions(Path("shut"), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  Expect({"base.fds", "shut/out.mgd"}, 255,
         {kBanner, CannotCreate("shut/out.mgd"), kUsage1, kUsage2}, user);
  EXPECT_TRUE(fs::is_empty(Path("shut")));
  EXPECT_EQ(Names(), (std::set<std::string>{"base.fds", "locked.mgd", "shut"}));
}

TEST_F(CliTest, BaseOfNeitherLayoutIsReported) {
  const std::string expected = "正常時の識別用データ ：2a4e494e54454e444f2d4856432a";
  WriteFile(Path("empty.bin"), {});
  Expect({"empty.bin", "out.mgd"}, 255,
         {kBanner, "【 ファイルの種類が違います 】", "参考データ↓（ベースファイル）", expected,
          "3byte目〜（MGD1形式）：ffffffffffffffffffffffffffff",
          "17byte目〜（FDS形式）：ffffffffffffffffffffffffffff"});

  const std::string text = "Plain text, not a disk side at all.";
  WriteFile(Path("text.txt"), Bytes(text.begin(), text.end()));
  WriteFile(Path("old.mgd"), {'o', 'l', 'd'});
  Expect({"text.txt", "old.mgd"}, 255,
         {kBanner, "【 ファイルの種類が違います 】", "参考データ↓（ベースファイル）", expected,
          "3byte目〜（MGD1形式）：" + Hex(Bytes(text.begin() + 4, text.begin() + 18)),
          "17byte目〜（FDS形式）：" + Hex(Bytes(text.begin() + 17, text.begin() + 31))});
  EXPECT_EQ(Text(ReadFile(Path("old.mgd"))), "old");
  EXPECT_EQ(Names(), (std::set<std::string>{"empty.bin", "old.mgd", "text.txt"}));
}

TEST_F(CliTest, ConvertsBothWays) {
  const TestSide side = {{{0x10, 3}, {0x20, 300}}, true, {0x30, 4}};
  // Several times the tool's write buffer, with an extra file.
  std::vector<TestFile> files;
  for (uint8_t i = 0; i < 6; ++i) files.push_back({i, 65535});
  const TestSide big = {files, true, {0x30, 1000}};
  const TestSide over = {{{0x10, 40000}, {0x20, 40000}}};
  const Bytes fds = FdsFile(side);
  const TestSide with_extra = {{{0x10, 3}}, true, {0x30, 4}};
  const Bytes second = FdsFile({{{0x50, 7}}});
  const Bytes first = PaddedTo(Join(FdsBlocks(with_extra), FileBlocks({0x40, 6})), 65516);
  const std::string over_length = "注意：FDS形式の 65516 バイトを超えています。";
  const struct {
    const char* name;
    Bytes base;
    std::vector<Line> lines;  // between the banner and the closing line
    Bytes output;
  } cases[] = {
      {"FDS to MGD1", fds, {kToMgd1}, Mgd1Image(side)},
      {"MGD1 to FDS", Mgd1Image(side), {kToFds}, fds},
      {"FDS without its header", Bytes(fds.begin() + 16, fds.end()), {kToMgd1}, Mgd1Image(side)},
      {"larger than the write buffer, to MGD1", FdsBlocks(big), {kToMgd1}, Mgd1Image(big)},
      {"larger than the write buffer, to FDS",
       Mgd1Image(big),
       {kToFds, over_length},
       FdsBlocks(big)},
      {"longer than an FDS side", Mgd1Image(over), {kToFds, over_length}, FdsBlocks(over)},
      {"files after the extra file, and a second side",
       Join(first, Bytes(second.begin() + 16, second.end())),
       {kToMgd1, "注意：変換されないファイルが後に続いています。",
        "注意：2面目以降は変換されません。"},
       Mgd1Image(with_extra)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("base"), c.base);
    std::vector<Line> lines = {kBanner};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back(kDone);
    Expect({"base", "out"}, 0, lines);
    EXPECT_EQ(Hex(ReadFile(Path("out"))), Hex(c.output));
    EXPECT_EQ(Names(), (std::set<std::string>{"base", "out"}));
    fs::remove(Path("out"));
  }
}

TEST_F(CliTest, ReplacedOutputKeepsItsPermissions) {
  const TestSide side = {{{0x10, 3}}};
  WriteFile(Path("side.mgd"), Mgd1Image(side));
  WriteFile(Path("back.fds"), Bytes(100000, 0xAA));
  fs::permissions(Path("back.fds"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Expect({"side.mgd", "back.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(Hex(ReadFile(Path("back.fds"))), Hex(FdsFile(side)));
  if (!TestingWindows()) {
    EXPECT_EQ(fs::status(Path("back.fds")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"back.fds", "side.mgd"}));
}

TEST_F(CliTest, OutputThatIsNoRegularFileIsWrittenDirectly) {
  const std::string null_device = TestingWindows() ? "NUL" : "/dev/null";
  WriteFile(Path("side.fds"), FdsFile({{{0x10, 3}}}));
  Expect({"side.fds", null_device}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(Names(), std::set<std::string>{"side.fds"});
}

TEST_F(CliTest, TerminalThatShowsUtf8GetsUtf8) {
  SKIP_ON_WINDOWS();
  const std::string utf8_text = std::string(kBanner) + "\n" + kUsage1 + "\n" + kUsage2 + "\n";
  const std::string sjis_text = Console({kBanner, kUsage1, kUsage2});
  const struct {
    const char* name;
    bool terminal;
    std::vector<std::string> env;
    const std::string& expected;
  } cases[] = {
      {"LANG UTF-8 on a terminal", true, {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"}, utf8_text},
      {"LC_CTYPE before LANG", true, {"LC_ALL", "LC_CTYPE=C.UTF-8", "LANG=C"}, utf8_text},
      {"LC_ALL before the rest", true, {"LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, sjis_text},
      {"a UTF-8 locale not installed", true, {"LC_ALL", "LC_CTYPE", "LANG=xx_YY.utf8"}, utf8_text},
      {"another spelling of it", true, {"LC_ALL", "LC_CTYPE", "LANG=xx_YY.UTF-8"}, utf8_text},
      {"an uninstalled LC_ALL before LANG",
       true,
       {"LC_ALL=xx_YY.ISO-8859-1", "LC_CTYPE", "LANG=C.UTF-8"},
       sjis_text},
      {"a locale name without a codeset", true, {"LC_ALL", "LC_CTYPE", "LANG=xx_YY"}, sjis_text},
      {"no locale on a terminal", true, {"LC_ALL", "LC_CTYPE", "LANG"}, sjis_text},
      {"UTF-8 locale through a file", false, {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"}, sjis_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.terminal = c.terminal;
    options.env = c.env;
    const Outcome outcome = Run({}, options);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, c.expected);
  }
  // A run that succeeds there ends with 0: its lines reached the terminal.
  RunOptions utf8;
  utf8.terminal = true;
  utf8.env = cases[0].env;
  const Outcome version = Run({"--version"}, utf8);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(kBanner) + "\n");
  RunOptions sjis = utf8;
  sjis.env = {"LC_ALL", "LC_CTYPE", "LANG"};
  const Outcome sjis_version = Run({"--version"}, sjis);
  EXPECT_EQ(sjis_version.status, 0);
  EXPECT_EQ(sjis_version.out, std::string(kBanner) + "\n");

  // On a terminal a name goes out in the terminal's encoding, its control characters escaped;
  // down a pipe in Shift_JIS where the locale is UTF-8 and every character has a Shift_JIS form,
  // else as given, its control characters escaped there too, so that no name forges a line.
  const std::string bell = "ない\a\x1b[2J\x7f\\.fds";
  const std::string escaped = "ない\\007\\033[2J\\177\\\\.fds";
  const std::string latin = "caf\xc3\xa9.fds";
  const struct {
    const char* name;
    std::string file;
    bool terminal;
    std::vector<std::string> env;
    std::string shown;  // the line's bytes
  } names[] = {
      {"UTF-8 terminal",
       bell,
       true,
       {"LC_ALL=C.UTF-8"},
       "ファイル " + escaped + " が読み込めません。"},
      // The last C0 control and the space after it, which is none, U+0080 and U+0085, C1
      // controls (the first of them and one within), U+009F, the last, and U+00A0 after it,
      // which is none, and a stray C2 before DEL, which is no character.
      {"UTF-8 terminal, C1 control",
       "a\x1f \xc2\x80\xc2\x85\xc2\x9f\xc2\xa0\xc2\x7f.fds",
       true,
       {"LC_ALL=C.UTF-8"},
       "ファイル a\\037 \\302\\200\\302\\205\\302\\237\xc2\xa0\xc2\\177.fds が読み込めません。"},
      {"Shift_JIS terminal",
       bell,
       true,
       {"LC_ALL=C"},
       Sjis("ファイル ") + escaped + Sjis(" が読み込めません。")},
      {"pipe from a UTF-8 locale",
       bell,
       false,
       {"LC_ALL=C.UTF-8"},
       Sjis("ファイル ") + Sjis("ない") + "\\007\\033[2J\\177\\.fds" + Sjis(" が読み込めません。")},
      {"pipe, a line feed in a name",
       "x\n//// Done! ////",
       false,
       {"LC_ALL=C"},
       Sjis("ファイル ") + "x\\012//// Done! ////" + Sjis(" が読み込めません。")},
      {"pipe, a name without a Shift_JIS form",
       latin,
       false,
       {"LC_ALL=C.UTF-8"},
       Sjis("ファイル ") + latin + Sjis(" が読み込めません。")},
      {"pipe from another locale",
       "ない.fds",
       false,
       {"LC_ALL=C"},
       Sjis("ファイル ") + "ない.fds" + Sjis(" が読み込めません。")},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.terminal = c.terminal;
    options.env = c.env;
    const Outcome outcome = Run({c.file, "out.mgd"}, options);
    const std::string end = c.terminal && c.env[0] == "LC_ALL=C.UTF-8"
                                ? std::string("\n") + kUsage1 + "\n" + kUsage2 + "\n"
                                : "\n" + Console({kUsage1, kUsage2});
    EXPECT_EQ(outcome.out, std::string(kBanner) + "\n" + c.shown + end);
  }
}

TEST_F(CliTest, BaseThatEndsEarlyLeavesTheOutputAlone) {
  Bytes fds = FdsBlocks({{{0x10, 3}, {0x20, 5}}});
  fds.pop_back();
  WriteFile(Path("cut.fds"), fds);
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  Expect({"cut.fds", "out.mgd"}, 255,
         {kBanner, kToMgd1, "ファイル cut.fds が途中で終わっています。"});
  EXPECT_EQ(Text(ReadFile(Path("out.mgd"))), "old");
  Expect({"cut.fds", "new.mgd"}, 255,
         {kBanner, kToMgd1, "ファイル cut.fds が途中で終わっています。"});
  EXPECT_EQ(Names(), (std::set<std::string>{"cut.fds", "out.mgd"}));
}

TEST_F(CliTest, FailedWriteLeavesTheOutputAlone) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.mgd"), Mgd1Image({{{0x10, 3}}}));
  WriteFile(Path("out.fds"), {'o', 'l', 'd'});
  // The FDS fill alone passes this limit.
  RunOptions limited;
  limited.file_limit = 4096;
  Expect({"side.mgd", "out.fds"}, 255, {kBanner, kToFds, CannotWrite("out.fds")}, limited);
  EXPECT_EQ(Text(ReadFile(Path("out.fds"))), "old");
  EXPECT_EQ(Names(), (std::set<std::string>{"out.fds", "side.mgd"}));
}

// What a terminal shows of `out`: without its control sequences and carriage returns.
std::string Shown(const std::string& out) {
  std::string shown;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !isalpha(static_cast<unsigned char>(out[i]))) ++i;
    } else if (out[i] != '\r') {
      shown += out[i];
    }
  }
  return shown;
}

TEST_F(CliTest, WindowsConsoleShowsJapanese) {
  if (!TestingWindows()) GTEST_SKIP() << "a matter of the Windows executable";
  // wine gives the executable a console on a terminal and shows its Unicode there in UTF-8.
  RunOptions options;
  options.terminal = true;
  options.env = {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"};
  const Outcome outcome = Run({"ない.fds", "out.mgd"}, options);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(Shown(outcome.out), std::string(kBanner) + "\nファイル ない.fds が読み込めません。\n" +
                                    kUsage1 + "\n" + kUsage2 + "\n");
  // A backslash splits folders there, and shows as it is.
  const Outcome folder = Run({"sub\\ない.fds", "out.mgd"}, options);
  EXPECT_EQ(Shown(folder.out), std::string(kBanner) +
                                   "\nファイル sub\\ない.fds が読み込めません。\n" + kUsage1 +
                                   "\n" + kUsage2 + "\n");
}

TEST_F(CliTest, WindowsBatchFileSeesTheFailure) {
  if (!TestingWindows()) GTEST_SKIP() << "a matter of the Windows executable";
  // The advice given to users, as cmd takes it: exit status -1 is below 1, and inside a
  // parenthesised block %errorlevel% is read before the block runs.
  fs::copy_file(getenv("DSKTWIN_EXE"), Path("dsktwin.exe"));
  const std::string batch =
      "@echo off\r\n"
      "(\r\n"
      "  dsktwin.exe missing.fds out.mgd > nul\r\n"
      "  if not errorlevel 0 echo block-not-errorlevel-0\r\n"
      "  if %errorlevel% neq 0 echo block-percent\r\n"
      ")\r\n"
      "dsktwin.exe missing.fds out.mgd > nul || echo or\r\n"
      "dsktwin.exe missing.fds out.mgd > nul\r\n"
      "if errorlevel 1 echo errorlevel-1\r\n"
      "if %errorlevel% neq 0 echo percent\r\n";
  WriteFile(Path("advice.bat"), Bytes(batch.begin(), batch.end()));
  const char* runner = getenv("DSKTWIN_RUNNER");
  const std::string command = "cd '" + dir_.string() + "' && " +
                              (runner != nullptr ? runner : "wine") +
                              " cmd /c advice.bat > said.txt 2>/dev/null";
  // cmd ends with the errorlevel the batch file left, that of the last failed run.
  EXPECT_NE(system(command.c_str()), -1);
  EXPECT_EQ(Text(ReadFile(Path("said.txt"))), "block-not-errorlevel-0\r\nor\r\npercent\r\n");
}

TEST_F(CliTest, ConsoleThatCannotBeWrittenFails) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile({{{0x10, 3}}}));
  RunOptions full;
  full.stdout_path = "/dev/full";
  // The image is whole, but its report did not reach the user.
  EXPECT_EQ(Run({"side.fds", "side.mgd"}, full).status, 255);
  EXPECT_EQ(ReadFile(Path("side.mgd")), Mgd1Image({{{0x10, 3}}}));
}

TEST_F(CliTest, OutputsAtTheEdgesOfTheWriteBuffer) {
  // MGD1 images of 65 + 4 x 21 bytes and the data: one byte short of the 256 KiB buffer, whole,
  // and one past it.
  for (const uint32_t last : {65389u, 65390u, 65391u}) {
    const TestSide side = {{{0x10, 65535}, {0x20, 65535}, {0x30, 65535}, {0x40, last}}};
    SCOPED_TRACE(Mgd1Image(side).size());
    WriteFile(Path("side.fds"), FdsBlocks(side));
    Expect({"side.fds", "side.mgd"}, 0, {kBanner, kToMgd1, kDone});
    EXPECT_EQ(ReadFile(Path("side.mgd")), Mgd1Image(side));
  }
  EXPECT_EQ(Mgd1Image({{{0x10, 65535}, {0x20, 65535}, {0x30, 65535}, {0x40, 65391}}}).size(),
            262145u);
}

TEST_F(CliTest, RunWithStandardInputClosed) {
  SKIP_ON_WINDOWS();
  // The first file the tool opens takes descriptor 0; nothing takes it for the terminal's.
  const TestSide side = {{{0x10, 3}, {0x11, 300}}, true, {0x12, 4}};
  WriteFile(Path("side.fds"), FdsFile(side));
  WriteFile(Path("old.mgd"), {'o', 'l', 'd'});
  RunOptions closed;
  closed.closed_stdin = true;
  for (const std::string output : {"new.mgd", "old.mgd"}) {
    SCOPED_TRACE(output);
    Expect({"side.fds", output}, 0, {kBanner, kToMgd1, kDone}, closed);
    EXPECT_EQ(ReadFile(Path(output)), Mgd1Image(side));
  }
  Expect({"-s", "1", "new.mgd", "game.fds"}, 0, {kBanner, kToFds, kDone}, closed);
  EXPECT_EQ(ReadFile(Path("game.fds")), FdsFile(side));
  // Standard output as the output: its copy may take descriptor 0.
  closed.stdout_path = dir_.string() + ".image";
  const Outcome to_stdout = Run({"side.fds", "/dev/stdout"}, closed);
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(ReadFile(closed.stdout_path), Mgd1Image(side));
  fs::remove(closed.stdout_path);
  EXPECT_EQ(Names(), (std::set<std::string>{"game.fds", "new.mgd", "old.mgd", "side.fds"}));
}

TEST_F(CliTest, SampleImagesConvertAndComeBack) {
  const struct {
    const char* name;
    bool not_a_file;  // the file count says more files than the side holds
    bool files_follow;
    size_t kept;  // bytes of the base that come back; zero fill after them
  } cases[] = {
      {"ca65-example_fds.fds", true, false, 65516},
      {"nes-audio-tests_db_fds.fds", true, false, 65516},
      {"famistudio_fds.fds", false, false, 16400},
      // Seven counted files and the extra file come back; the file after them does not.
      {"famistudio_fds_patched.fds", false, true, 15214},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes base = ReadFile(TestData() / c.name);
    ASSERT_GT(base.size(), c.kept - 1);
    WriteFile(Path("base.fds"), base);
    std::vector<Line> lines = {kBanner, kToMgd1};
    if (c.not_a_file)
      lines.push_back("注意：ファイルではないデータをファイルとして変換しています。");
    if (c.files_follow) lines.push_back("注意：変換されないファイルが後に続いています。");
    lines.push_back(kDone);
    Expect({"base.fds", "side.mgd"}, 0, lines);
    // What was carried as a file comes back as one, and is noted again.
    lines[1] = kToFds;
    if (c.files_follow) lines.erase(lines.end() - 2);
    Expect({"side.mgd", "back.fds"}, 0, lines);
    const Bytes back = ReadFile(Path("back.fds"));
    EXPECT_EQ(Hex(back), Hex(PaddedTo(Bytes(base.begin(), base.begin() + c.kept), 65516)));
  }
}

}  // namespace
}  // namespace dsktwin
