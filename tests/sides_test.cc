// The built tool on whole games: a side asked for, both ways; the listing of what an image holds;
// bases and outputs that are pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

using namespace fixture;

// Writes `bytes` into the FIFO `path` from another thread, as a program down a pipe would.
std::thread FeedFifo(const fs::path& path, const Bytes& bytes) {
  return std::thread([path, bytes] {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  });
}

// Sides: choosing, joining, listing and reading them from pipes.
class SidesTest : public CliTest {
 protected:
  // Takes the base `bytes` apart from the FIFO pipe.fds with `options` and builds it back, which
  // must give `bytes` again; the folder and the side built go afterwards.
  void PipedBaseBuildsBack(const Bytes& bytes, const RunOptions& options) {
    std::thread feeder = FeedFifo(Path("pipe.fds"), bytes);
    Expect({"-x", "pipe.fds", "out"}, 0, {kBanner, kDone}, options);
    feeder.join();
    Expect({"-b", "out", "back.fds"}, 0, {kBanner, kDone});
    EXPECT_TRUE(ReadFile(Path("back.fds")) == bytes);
    fs::remove_all(Path("out"));
    fs::remove(Path("back.fds"));
  }
};

const TestSide kSideA = {{{0x10, 3}, {0x11, 300}}, true, {0x12, 4}};
const TestSide kSideB = {{{0x20, 5000}, {0x21, 0}, {0x22, 9}}};

Line SideMissing(const std::string& name, unsigned side) {
  return {"ファイル ", name, " に " + std::to_string(side) + " 面目がありません。"};
}

Line CoversData(const std::string& name, unsigned side) {
  return {"ファイル ", name,
          " の " + std::to_string(side) + " 面目の位置に面ではないデータがあります。"};
}

Line SideTooLong(const std::string& name) {
  return {"ファイル ", name, " の面は 65500 バイトを超えるため、他の面と並べられません。"};
}

TEST_F(SidesTest, SidesOfAGameGoOutAndComeBackAsOneFile) {
  const Bytes game = FdsSides({kSideA, kSideB});
  WriteFile(Path("game.fds"), game);
  Expect({"--side", "1", "game.fds", "a.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(Hex(ReadFile(Path("a.mgd"))), Hex(Mgd1Image(kSideA)));
  Expect({"-s", "2", "game.fds", "b.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(Hex(ReadFile(Path("b.mgd"))), Hex(Mgd1Image(kSideB)));

  // Side by side into a new file, each in its place.
  Expect({"--side", "1", "a.mgd", "back.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(Hex(ReadFile(Path("back.fds"))), Hex(FdsSides({kSideA})));
  Expect({"-s", "2", "b.mgd", "back.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(ReadFile(Path("back.fds")), game);

  // A side replaces the side of its number and keeps the others.
  Expect({"-s", "1", "b.mgd", "back.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(ReadFile(Path("back.fds")), FdsSides({kSideB, kSideB}));
  Expect({"-s", "1", "a.mgd", "back.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(ReadFile(Path("back.fds")), game);

  // An output that is no FDS file holds no side: it is replaced by the new side alone.
  WriteFile(Path("text.fds"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  Expect({"-s", "1", "b.mgd", "text.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(ReadFile(Path("text.fds")), FdsSides({kSideB}));

  // "--" ends the options; without them the run is as it always was.
  Expect({"--", "game.fds", "first.mgd"}, 0,
         {kBanner, kToMgd1, "注意：2面目以降は変換されません。", kDone});
  EXPECT_EQ(ReadFile(Path("first.mgd")), Mgd1Image(kSideA));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.mgd", "b.mgd", "back.fds", "first.mgd", "game.fds",
                                            "text.fds"}));
}

TEST_F(SidesTest, SideThatIsNotThereLeavesTheOutputAlone) {
  WriteFile(Path("game.fds"), FdsSides({kSideA, kSideB}));
  WriteFile(Path("a.mgd"), Mgd1Image(kSideA));
  WriteFile(Path("one.fds"), FdsSides({kSideB}));
  WriteFile(Path("old.mgd"), {'o', 'l', 'd'});
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<Line> lines;
  } cases[] = {
      {"an FDS base has no third side",
       {"-s", "3", "game.fds", "old.mgd"},
       {kBanner, kToMgd1, SideMissing("game.fds", 3)}},
      {"an MGD1 base holds one side only to list",
       {"--list", "-s", "2", "a.mgd"},
       {kBanner, SideMissing("a.mgd", 2)}},
      {"a gap after the output's only side",
       {"-s", "3", "a.mgd", "one.fds"},
       {kBanner, kToFds, SideMissing("one.fds", 2)}},
      {"a gap in a new output",
       {"-s", "2", "a.mgd", "new.fds"},
       {kBanner, kToFds, SideMissing("new.fds", 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Expect(c.args, 255, c.lines);
  }
  EXPECT_EQ(Text(ReadFile(Path("old.mgd"))), "old");
  EXPECT_EQ(ReadFile(Path("one.fds")), FdsSides({kSideB}));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.mgd", "game.fds", "old.mgd", "one.fds"}));
}

TEST_F(SidesTest, SideLongerThanItsPlaceIsRefused) {
  const TestSide over = {{{0x10, 40000}, {0x20, 40000}}};
  WriteFile(Path("over.mgd"), Mgd1Image(over));
  WriteFile(Path("a.mgd"), Mgd1Image(kSideA));
  Expect({"-s", "1", "over.mgd", "new.fds"}, 255, {kBanner, kToFds, SideTooLong("over.mgd")});
  // Without the option it converts, alone, as before; then it cannot stay among other sides.
  Expect({"over.mgd", "over.fds"}, 0,
         {kBanner, kToFds, "注意：FDS形式の 65516 バイトを超えています。", kDone});
  // What runs past the side's place is no side, and a side added there would cover it.
  Expect({"-s", "2", "a.mgd", "over.fds"}, 255, {kBanner, kToFds, CoversData("over.fds", 2)});
  EXPECT_EQ(ReadFile(Path("over.fds")), FdsBlocks(over));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.mgd", "over.fds", "over.mgd"}));
}

TEST_F(SidesTest, JoinKeepsAHoleAsAHole) {
  SKIP_ON_WINDOWS();
  // A file of one side followed by a 60 MB hole, as `truncate` makes it: the join copies its
  // zeros and leaves them a hole, taking no more of the disk than the side, whether the file is
  // replaced by a new one or, having another link, written in place.
  constexpr off_t kLength = off_t{60} << 20;
  WriteFile(Path("b.mgd"), Mgd1Image(kSideB));
  Bytes expected = FdsSides({kSideB});
  expected.resize(static_cast<size_t>(kLength), 0);
  for (const bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "in place" : "renamed");
    fs::remove(Path("game.fds"));
    fs::remove(Path("other-name.fds"));
    WriteFile(Path("game.fds"), FdsSides({kSideA}));
    ASSERT_EQ(truncate(Path("game.fds").c_str(), kLength), 0);
    if (in_place) fs::create_hard_link(Path("game.fds"), Path("other-name.fds"));
    struct stat before;
    ASSERT_EQ(stat(Path("game.fds").c_str(), &before), 0);
    if (before.st_blocks * 512 >= kLength) GTEST_SKIP() << "this file system keeps no holes";
    Expect({"-s", "1", "b.mgd", "game.fds"}, 0, {kBanner, kToFds, kDone});
    EXPECT_EQ(ReadFile(Path("game.fds")), expected);
    struct stat after;
    ASSERT_EQ(stat(Path("game.fds").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, in_place);
    EXPECT_LT(after.st_blocks * 512, off_t{1} << 20) << after.st_blocks;
  }
  // A hole that ends the file, on a whole piece of the write buffer, still makes its length.
  ASSERT_EQ(truncate(Path("game.fds").c_str(), 1 << 20), 0);
  Expect({"-s", "1", "b.mgd", "game.fds"}, 0, {kBanner, kToFds, kDone});
  expected.resize(1 << 20);
  EXPECT_EQ(ReadFile(Path("game.fds")), expected);
}

TEST_F(SidesTest, SideNumberMustBeOneTo255) {
  WriteFile(Path("game.fds"), FdsSides({kSideA}));
  const std::vector<std::vector<std::string>> cases = {
      {"--side", "0", "game.fds", "out.mgd"}, {"--side", "256", "game.fds", "out.mgd"},
      {"-s", "x", "game.fds", "out.mgd"},     {"-s", "1x", "game.fds", "out.mgd"},
      {"-s", "", "game.fds", "out.mgd"},      {"-s", "-1", "game.fds", "out.mgd"},
      {"game.fds", "out.mgd", "--side", "1"}, {"--side"},
      {"--list", "game.fds", "out.mgd"},      {"--list"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    Expect(args, 255, {kBanner, kUsage1, kUsage2});
  }
  // Every digit counts, the first and the last of them too, in each spelling of the option.
  const struct {
    std::vector<std::string> args;
    unsigned side;
  } numbers[] = {
      {{"-s", "255", "game.fds", "out.mgd"}, 255},
      {{"--side=10", "game.fds", "out.mgd"}, 10},
      {{"-s9", "game.fds", "out.mgd"}, 9},
      {{"--side", "090", "game.fds", "out.mgd"}, 90},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(testing::PrintToString(n.args));
    Expect(n.args, 255, {kBanner, kToMgd1, SideMissing("game.fds", n.side)});
  }
  EXPECT_EQ(Names(), std::set<std::string>{"game.fds"});
}

// A sample's expected listing, as its users read it, one line each.
std::vector<Line> ListingOf(const std::string& name) {
  std::ifstream in(TestData() / name);
  std::vector<Line> lines = {kBanner};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(SidesTest, ListingOfMoreSidesThanAHeaderCounts) {
  // 256 sides, the header's count wrapped to 0: the sides one after another are found, up to 255.
  WriteFile(Path("many.fds"), FdsSides(std::vector<TestSide>(256, kSideB)));
  const Outcome outcome = Run({"--list", "many.fds"});
  EXPECT_EQ(outcome.status, 0);
  size_t headings = 0;
  for (size_t at = 0; (at = outcome.out.find(Sjis("面目 】"), at)) != std::string::npos; ++at)
    ++headings;
  EXPECT_EQ(headings, 255u);
  EXPECT_NE(outcome.out.find(Sjis("【 FDS形式 255面目 】")), std::string::npos);
}

TEST_F(SidesTest, SideThatFillsItsPlaceExactlyJoinsOthers) {
  // Blocks of 58 + 17 + 65425 bytes fill the 65500 of a side; one byte more does not fit.
  const TestSide full = {{{0x10, 65425}}}, over = {{{0x10, 65426}}};
  WriteFile(Path("full.mgd"), Mgd1Image(full));
  WriteFile(Path("over.mgd"), Mgd1Image(over));
  WriteFile(Path("game.fds"), FdsSides({kSideA}));
  Expect({"-s", "2", "full.mgd", "game.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(ReadFile(Path("game.fds")), FdsSides({kSideA, full}));
  Expect({"-s", "1", "over.mgd", "game.fds"}, 255, {kBanner, kToFds, SideTooLong("over.mgd")});
  EXPECT_EQ(ReadFile(Path("game.fds")), FdsSides({kSideA, full}));
}

TEST_F(SidesTest, ListingShowsWhatASampleHolds) {
  const fs::path sample = TestData() / "famistudio_fds_patched.fds";
  fs::copy_file(sample, Path("game.fds"));
  // Seven counted files, the extra file, and one more that no conversion carries.
  Expect({"--list", "game.fds"}, 0, ListingOf("famistudio_fds_patched.list"));
  Expect({"-l", "-s", "1", "game.fds"}, 0, ListingOf("famistudio_fds_patched.list"));
  EXPECT_EQ(Names(), std::set<std::string>{"game.fds"});
}

TEST_F(SidesTest, ListingMarksWhatAConversionDoesNotCarry) {
  // A file count one above the files there: the last counted "file" is zero fill.
  const TestSide counted = {{{0x10, 3}}, false, {0, 0}, 2};
  Bytes fds = FdsSides({counted, kSideB});
  fds[16 + 1000] = 0x5A;  // in the first side's fill: dropped by a conversion
  WriteFile(Path("game.fds"), fds);
  const std::string header = "番号  ID  名前      種類            アドレス  データ長  備考";
  // The builders fill carried bytes with Pattern(): the disk information block's bytes 15 on are
  // 0xd1 + 7 i, a file header's bytes seed + 7 i; the rows show them as the fields they stand for.
  const std::string info = "メーカーコード：d1  ゲーム名：...  ゲームの種類：ed  リビジョン：f4";
  const std::string disk =
      "面番号：fb  ディスク番号：02  ブートファイルコード：17  製造日：41.48.4f";
  Expect({"--list", "game.fds"}, 0,
         {kBanner, "【 FDS形式 1面目 】", info, disk, "ファイル数：2", header,
          "  17  1e  %,3:AHOV  79                  645d         3",
          "  00  00  ........  プログラム          0000         0  ファイルではない",
          "注意：ファイルではないデータをファイルとして変換しています。",
          "注意：変換されないデータが後に続いています。", "【 FDS形式 2面目 】", info, disk,
          "ファイル数：3", header, "  27  2e  5<CJQX_f  89                  746d      5000",
          "  28  2f  6=DKRY`g  8a                  756e         0",
          "  29  30  7>ELSZah  8b                  766f         9"});

  // An MGD1 image whose file-count byte does not count the extra file after its files.
  Bytes mgd1 = Mgd1Image(kSideA);
  mgd1[2] = 0x82;
  // DEL, in the extra file's name, is no printable character either.
  const size_t extra_name = Mgd1Image(kSideA).size() - 2 - 5 - 16 + 3;
  ASSERT_EQ(mgd1[extra_name], '\'');
  mgd1[extra_name] = 0x7F;
  // '~', the last printable character, and ' ', the first, are shown as they are.
  mgd1[extra_name + 2] = '~';
  mgd1[extra_name + 3] = ' ';
  WriteFile(Path("side.mgd"), mgd1);
  const Outcome outcome = Run({"-l", "side.mgd"});
  EXPECT_EQ(outcome.status, 0);
  const std::string extra_row =
      Console({"  19  20  ..~ CJQX  7b                  665f         4"
               "  追加ファイル 変換されない"});
  EXPECT_NE(outcome.out.find(Console({"【 MGD1形式 】"})), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(extra_row), std::string::npos) << outcome.out;
  // The extra file the image leaves out is a file that a conversion drops, not data.
  EXPECT_NE(outcome.out.find(Console({"注意：変換されないファイルが後に続いています。"})),
            std::string::npos);
  EXPECT_EQ(outcome.out.find(Console({"注意：変換されないデータが後に続いています。"})),
            std::string::npos);
}

TEST_F(SidesTest, FirstSideIsTheOneItsIdentificationStringShows) {
  // A disk information block whose code byte is damaged still starts the first side: the layout
  // was recognised by the identification string alone.
  Bytes fds = FdsFile(kSideA);
  fds[16] = 0x00;
  WriteFile(Path("damaged.fds"), fds);
  Expect({"-s", "1", "damaged.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone});
  Bytes expected = Mgd1Image(kSideA);
  expected[3] = 0x00;
  EXPECT_EQ(ReadFile(Path("out.mgd")), expected);
  const Outcome listing = Run({"--list", "-s", "1", "damaged.fds"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find(Console({"【 FDS形式 1面目 】"})), std::string::npos);
}

TEST_F(SidesTest, FirstSideThatShowsNoLayoutIsStillASide) {
  // Side 1 blank, the header counting two: the file holds two sides all the same.
  Bytes two = FdsSides({kSideA, kSideB});
  std::fill(two.begin() + 16, two.begin() + 16 + 65500, 0);
  WriteFile(Path("two.fds"), two);
  WriteFile(Path("a.mgd"), Mgd1Image(kSideA));
  Expect({"-s", "2", "two.fds", "b.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("b.mgd")), Mgd1Image(kSideB));
  // Its first side still shows no layout to convert.
  // The MGD1 candidate holds the header's count, 2, and zeros.
  const std::string zeros(28, '0');
  const std::vector<Line> wrong = {kBanner,
                                   "【 ファイルの種類が違います 】",
                                   "参考データ↓（ベースファイル）",
                                   "正常時の識別用データ ：2a4e494e54454e444f2d4856432a",
                                   "3byte目〜（MGD1形式）：02" + zeros.substr(2),
                                   "17byte目〜（FDS形式）：" + zeros};
  Expect({"two.fds", "one.mgd"}, 255, wrong);
  Expect({"-s", "1", "two.fds", "one.mgd"}, 255, wrong);
  const Outcome listing = Run({"--list", "two.fds"});
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find(Console({"【 FDS形式 1面目 】"}) + Sjis("メーカーコード：00  ")),
            std::string::npos)
      << listing.out;
  EXPECT_NE(listing.out.find(Console({"【 FDS形式 2面目 】"})), std::string::npos);

  // A join into it keeps the side it does not write.
  Expect({"-s", "1", "a.mgd", "two.fds"}, 0, {kBanner, kToFds, kDone});
  EXPECT_EQ(ReadFile(Path("two.fds")), FdsSides({kSideA, kSideB}));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.mgd", "b.mgd", "two.fds"}));
}

TEST_F(SidesTest, ListingGoesOnPastASideThatEndsEarly) {
  // Three sides, the second all 0xFF, the last one cut after its blocks: the second side's first
  // file of 65535 bytes runs past the end of the file.
  const TestSide empty = {};
  Bytes three = FdsSides({kSideA, kSideB, empty});
  three.resize(16 + 2 * 65500 + FdsBlocks(empty).size() - 16);
  std::fill(three.begin() + 16 + 65500, three.begin() + 16 + 2 * 65500, 0xFF);
  WriteFile(Path("three.fds"), three);
  const Outcome listing = Run({"--list", "three.fds"});
  EXPECT_EQ(listing.status, 255);
  const std::string stopped =
      Console({"【 FDS形式 2面目 】", "ファイル three.fds が途中で終わっています。"});
  EXPECT_NE(listing.out.find(stopped), std::string::npos) << listing.out;
  // The side after it is listed as it is alone, after the first.
  const Outcome third = Run({"--list", "-s", "3", "three.fds"});
  EXPECT_EQ(third.status, 0);
  const std::string third_side = third.out.substr(Console({kBanner}).size());
  ASSERT_GE(listing.out.size(), third_side.size());
  EXPECT_EQ(listing.out.substr(listing.out.size() - third_side.size()), third_side);
  EXPECT_NE(third_side.find(Console({"【 FDS形式 3面目 】"})), std::string::npos);
  EXPECT_NE(listing.out.find(Console({"【 FDS形式 1面目 】"})), std::string::npos);
  Expect({"-s", "3", "three.fds", "c.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("c.mgd")), Mgd1Image(empty));
}

TEST_F(SidesTest, ListingFailsAsAConversionWould) {
  Bytes cut = FdsBlocks(kSideB);
  cut.pop_back();
  WriteFile(Path("cut.fds"), cut);
  WriteFile(Path("text.txt"), Bytes(40, 'x'));
  Expect({"--list", "missing.fds"}, 255, {kBanner, CannotRead("missing.fds"), kUsage1, kUsage2});
  Expect({"--list", "cut.fds"}, 255,
         {kBanner, "【 FDS形式 1面目 】", "ファイル cut.fds が途中で終わっています。"});
  const Outcome outcome = Run({"--list", "text.txt"});
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out.substr(0, Console({kBanner, "【 ファイルの種類が違います 】"}).size()),
            Console({kBanner, "【 ファイルの種類が違います 】"}));
}

TEST_F(SidesTest, DroppedBytesAreNotedInOrder) {
  // Files after the extra file, bytes after them and a second side: every note, in order.
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  Bytes first = PaddedTo(Join(FdsBlocks(side), FileBlocks({0x40, 6})), 65516);
  first[60000] = 0x5A;
  const Bytes second = FdsFile(kSideB);
  WriteFile(Path("two.fds"), Join(first, Bytes(second.begin() + 16, second.end())));
  Expect(
      {"two.fds", "two.mgd"}, 0,
      {kBanner, kToMgd1, "注意：変換されないファイルが後に続いています。",
       "注意：変換されないデータが後に続いています。", "注意：2面目以降は変換されません。", kDone});
  EXPECT_EQ(ReadFile(Path("two.mgd")), Mgd1Image(side));

  const TestSide over = {{{0x10, 40000}, {0x20, 40000}}};
  WriteFile(Path("over.mgd"), Join(Mgd1Image(over), {0, 0, 1}));
  Expect({"over.mgd", "over.fds"}, 0,
         {kBanner, kToFds, "注意：FDS形式の 65516 バイトを超えています。",
          "注意：変換されないデータが後に続いています。", kDone});
  EXPECT_EQ(ReadFile(Path("over.fds")), FdsBlocks(over));
}

// Lets a feeder of the FIFO `path` that is still waiting for a reader go on: its open returns and
// its writes fail, so that a run that never opened the FIFO cannot leave it waiting.
void Release(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
}

// Reads the FIFO `path` to its end from another thread into `*bytes`.
std::thread DrainFifo(const fs::path& path, Bytes* bytes) {
  return std::thread([path, bytes] { *bytes = ReadFile(path); });
}

TEST_F(SidesTest, BaseThatIsAPipeIsReadWhole) {
  SKIP_ON_WINDOWS();
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  const Bytes game = FdsSides({kSideA, kSideB});
  std::thread feeder = FeedFifo(Path("pipe.fds"), game);
  Expect({"-s", "2", "pipe.fds", "b.mgd"}, 0, {kBanner, kToMgd1, kDone});
  feeder.join();
  EXPECT_EQ(ReadFile(Path("b.mgd")), Mgd1Image(kSideB));

  feeder = FeedFifo(Path("pipe.fds"), game);
  const Outcome listing = Run({"--list", "pipe.fds"});
  feeder.join();
  EXPECT_EQ(listing.status, 0);
  EXPECT_NE(listing.out.find(Console({"【 FDS形式 2面目 】"})), std::string::npos);

  // A first side that shows no layout: the header's mark tells an FDS file all the same.
  Bytes blank_first = game;
  std::fill(blank_first.begin() + 16, blank_first.begin() + 16 + 65500, 0);
  feeder = FeedFifo(Path("pipe.fds"), blank_first);
  Expect({"-s", "2", "pipe.fds", "b.mgd"}, 0, {kBanner, kToMgd1, kDone});
  feeder.join();
  EXPECT_EQ(ReadFile(Path("b.mgd")), Mgd1Image(kSideB));

  // An image shorter than the first bytes read to tell its layout ends within them.
  ASSERT_LT(Mgd1Image(kSideA).size(), 4096u);
  feeder = FeedFifo(Path("pipe.fds"), Mgd1Image(kSideA));
  Expect({"pipe.fds", "a.fds"}, 0, {kBanner, kToFds, kDone});
  feeder.join();
  EXPECT_EQ(ReadFile(Path("a.fds")), FdsFile(kSideA));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.fds", "b.mgd", "pipe.fds"}));
}

TEST_F(SidesTest, PipeBaseTakesATemporaryFolderThatServes) {
  SKIP_ON_WINDOWS();
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  WriteFile(Path("file"), {'f'});
  // Longer than memory holds, taken apart, which holds it whole, with TMPDIR naming no folder
  // that serves: /tmp takes the copy, and the folder builds back the whole base.
  // Its last byte lies past 40 MiB, far past what any side's walk reads.
  Bytes longer = FdsFile(kSideA);
  longer.resize(size_t{42} << 20, 0);
  longer.back() = 7;
  for (const std::string tmpdir : {"missing", "file", ""}) {
    SCOPED_TRACE(tmpdir);
    RunOptions options;
    options.env = {"TMPDIR=" + (tmpdir.empty() ? "" : Path(tmpdir).string())};
    PipedBaseBuildsBack(longer, options);
  }
  // Neither it nor /tmp: the folder that failed last is named.
  SKIP_UNLESS(WhyNoPrivateMounts());
  std::thread feeder = FeedFifo(Path("pipe.fds"), longer);
  RunOptions neither;
  neither.env = {"TMPDIR=" + Path("missing").string()};
  neither.full_tmp = true;
  Expect({"-x", "pipe.fds", "out"}, 255, {kBanner, "一時フォルダ /tmp に書き込めません。"},
         neither);
  Release(Path("pipe.fds"));
  feeder.join();
  EXPECT_EQ(Names(), (std::set<std::string>{"file", "pipe.fds"}));
  // A conversion reads only as far as its side needs: all of it in memory, nothing in a
  // temporary folder, however long the pipe goes on.
  for (const Bytes& base : {FdsFile(kSideA), longer}) {
    feeder = FeedFifo(Path("pipe.fds"), base);
    Expect({"pipe.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}, neither);
    Release(Path("pipe.fds"));
    feeder.join();
    EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(kSideA));
  }
  // A TMPDIR that serves takes the copy, however full /tmp is; the tool reaches it from its
  // working folder, which the full /tmp leaves where it is.
  fs::create_directory(Path("tmp"));
  RunOptions served = neither;
  served.env = {"TMPDIR=tmp"};
  PipedBaseBuildsBack(longer, served);
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(SidesTest, PipeThatFailsToBeReadIsNoBaseThatEndsEarly) {
  SKIP_ON_WINDOWS();
  SKIP_WITHOUT_FAULTS();
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  // A read error past the first bytes is a base that cannot be read, not one cut short.
  std::thread feeder = FeedFifo(Path("pipe.fds"), FdsFile(kSideA));
  RunOptions failing;
  failing.fault = "pipe-read-eio";
  const Outcome outcome = Run({"pipe.fds", "out.mgd"}, failing);
  Release(Path("pipe.fds"));
  feeder.join();
  EXPECT_EQ(outcome.status, 255);
  EXPECT_NE(outcome.out.find(CannotRead("pipe.fds").bytes), std::string::npos) << outcome.out;
  EXPECT_FALSE(fs::exists(Path("out.mgd")));
}

TEST_F(SidesTest, PipeCopiedPastMemoryKeepsEachByteOnceInItsPlace) {
  SKIP_ON_WINDOWS();
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  // Bytes that all differ show each one copied once and in its place.
  Bytes longer = FdsFile(kSideA);
  Append(longer, Pattern((size_t{24} << 20) - longer.size(), 0x35));
  // Where the kernel cannot move a pipe's bytes, they are read and written.
  if (!std::string(DSKTWIN_FAULTS).empty()) {
    SCOPED_TRACE("read and written");
    RunOptions reading;
    reading.fault = "no-splice";
    PipedBaseBuildsBack(longer, reading);
  }
  // TMPDIR fills while what memory held is copied to it: what it took goes on in /tmp with the
  // rest.
  SKIP_UNLESS(WhyNoMounts());
  ASSERT_TRUE(MountSmall("small", size_t{8} << 20));
  RunOptions filling;
  filling.env = {"TMPDIR=" + Path("small").string()};
  PipedBaseBuildsBack(longer, filling);
  EXPECT_TRUE(fs::is_empty(Path("small")));
}

TEST_F(SidesTest, PipeThatFailsToBeReadPastMemoryIsNotTakenApart) {
  SKIP_ON_WINDOWS();
  SKIP_WITHOUT_FAULTS();
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  Bytes longer = FdsFile(kSideA);
  Append(longer, Pattern((size_t{24} << 20) - longer.size(), 0x35));
  // The copy past memory is read and written; one read of it fails, once.
  std::thread feeder = FeedFifo(Path("pipe.fds"), longer);
  RunOptions failing;
  failing.fault = "no-splice,pipe-read-eio-late";
  const Outcome outcome = Run({"-x", "pipe.fds", "out"}, failing);
  Release(Path("pipe.fds"));
  feeder.join();
  EXPECT_EQ(outcome.status, 255);
  EXPECT_NE(outcome.out.find(CannotRead("pipe.fds").bytes), std::string::npos) << outcome.out;
  EXPECT_EQ(Names(), (std::set<std::string>{"pipe.fds"}));
}

TEST_F(SidesTest, PipeOfNeitherLayoutIsNotCopied) {
  SKIP_ON_WINDOWS();
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  // Far more than a pipe holds: the feeder finds it closed once the first bytes are read.
  size_t fed = 0;
  std::thread feeder([this, &fed] {
    const int fd = open(Path("pipe.fds").c_str(), O_WRONLY);
    const Bytes zeros(1 << 16, 0);
    for (int i = 0; i < 256 && fd >= 0; ++i) {
      const ssize_t k = write(fd, zeros.data(), zeros.size());
      if (k <= 0) break;
      fed += static_cast<size_t>(k);
    }
    if (fd >= 0) close(fd);
  });
  const std::string ffs(28, 'f');
  Expect({"pipe.fds", "out.mgd"}, 255,
         {kBanner, "【 ファイルの種類が違います 】", "参考データ↓（ベースファイル）",
          "正常時の識別用データ ：2a4e494e54454e444f2d4856432a",
          "3byte目〜（MGD1形式）：" + std::string(28, '0'),
          "17byte目〜（FDS形式）：" + std::string(28, '0')});
  feeder.join();
  EXPECT_LT(fed, size_t{1} << 20);
  EXPECT_EQ(Names(), std::set<std::string>{"pipe.fds"});
}

TEST_F(SidesTest, PipeThatNeverEndsIsCopiedOnlyAsFarAsARunReads) {
  SKIP_ON_WINDOWS();
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  // The last side there can be, as large as a side can be: its walk reads past what memory holds,
  // so the rest goes on to the temporary folder, up to the most a run of that side reads.
  Bytes last = FdsSides({kSideA});
  last.resize(16 + size_t{254} * 65500, 0);
  const Bytes largest = FdsBlocks(LargestSide());
  last.insert(last.end(), largest.begin() + 16, largest.end());
  const struct {
    const char* name;
    std::vector<std::string> args;
    Bytes base;
    Bytes image;
    size_t most;  // the most the pipe may have been fed
  } cases[] = {
      // Side 1 is read within memory, and a pipe holds a little more than it.
      {"the first side",
       {"pipe.fds", "out.mgd"},
       FdsFile(kSideA),
       Mgd1Image(kSideA),
       size_t{21} << 20},
      // The most a run reads of an FDS base is about 50 MB, and a pipe holds a little more.
      {"the last side",
       {"-s", "255", "pipe.fds", "out.mgd"},
       last,
       Mgd1Image(LargestSide()),
       size_t{52} << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The side, then zeros for as long as the pipe is read: far more than any run reads.
    constexpr size_t kEndless = size_t{256} << 20;
    size_t fed = 0;
    std::thread feeder([this, &fed, &c] {
      const int fd = open(Path("pipe.fds").c_str(), O_WRONLY);
      if (fd >= 0 && write(fd, c.base.data(), c.base.size()) == static_cast<ssize_t>(c.base.size()))
        fed = c.base.size();
      const Bytes zeros(1 << 16, 0);
      while (fd >= 0 && fed < kEndless) {
        const ssize_t k = write(fd, zeros.data(), zeros.size());
        if (k <= 0) break;
        fed += static_cast<size_t>(k);
      }
      if (fd >= 0) close(fd);
    });
    Expect(c.args, 0, {kBanner, kToMgd1, kDone});
    feeder.join();
    EXPECT_TRUE(ReadFile(Path("out.mgd")) == c.image);
    EXPECT_LT(fed, c.most);
    EXPECT_EQ(Names(), (std::set<std::string>{"out.mgd", "pipe.fds"}));
  }
}

TEST_F(SidesTest, OutputThatIsAPipeGetsTheWholeImage) {
  SKIP_ON_WINDOWS();
  // Larger than the write buffer, with an extra file that the file-count byte counts.
  std::vector<TestFile> files;
  for (uint8_t i = 0; i < 6; ++i) files.push_back({i, 65535});
  const TestSide big = {files, true, {0x30, 1000}};
  WriteFile(Path("big.fds"), FdsBlocks(big));
  ASSERT_EQ(mkfifo(Path("pipe.mgd").c_str(), 0600), 0);
  Bytes got;
  std::thread drain = DrainFifo(Path("pipe.mgd"), &got);
  Expect({"big.fds", "pipe.mgd"}, 0, {kBanner, kToMgd1, kDone});
  drain.join();
  EXPECT_EQ(got, Mgd1Image(big));
  EXPECT_TRUE(fs::is_fifo(Path("pipe.mgd")));

  // A base that ends early sends nothing down the pipe.
  const Bytes whole = FdsBlocks(big);
  WriteFile(Path("cut.fds"), Bytes(whole.begin(), whole.begin() + 300000));
  drain = DrainFifo(Path("pipe.mgd"), &got);
  Expect({"cut.fds", "pipe.mgd"}, 255,
         {kBanner, kToMgd1, "ファイル cut.fds が途中で終わっています。"});
  // The tool opened the pipe and closed it untouched; the reader sees its end at once.
  drain.join();
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace dsktwin
