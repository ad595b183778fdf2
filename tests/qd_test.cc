// QD, a side as it stands on the disk with a CRC after each block: its CRC, how it is recognised,
// and every run that reads or writes it, driven in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "image/crc.h"
#include "image/memory_stream.h"
#include "image/run.h"
#include "image/side_map.h"
#include "tests/builders.h"
#include "text/fields.h"
#include "text/outcome.h"

namespace dsktwin {
namespace {

// An old output held in memory; none at all where it is null.
class KeptBytes : public OldOutput {
 public:
  explicit KeptBytes(const Bytes* bytes)
      : source_(bytes != nullptr ? bytes->data() : nullptr, bytes != nullptr ? bytes->size() : 0) {}
  ByteSource* Open() override { return &source_; }

 private:
  MemorySource source_;
};

struct Written {
  RunOutcome outcome;
  std::vector<std::string> lines;  // in UTF-8, the base named in and the output out
  Bytes bytes;
};

// Writes `base` in `to` (kNeither: none asked for) as the command line does, side `side` (0: none
// asked for), a join into `kept` where one is given.
Written WriteAs(const Bytes& base, Layout to, unsigned side = 0, const Bytes* kept = nullptr) {
  MemorySource source(base);
  MemorySink sink;
  KeptBytes old(kept);
  Written written;
  BaseShape found;
  if (RecogniseRun(source, &found, &written.outcome))
    WriteRun(source, found, side, to, old, sink, &written.outcome);
  for (const auto& group : {HeadingLines(written.outcome), EndingLines(written.outcome)})
    for (const RunLine& told : group)
      written.lines.push_back(Rendered(Encoding::kUtf8, told, "in", "out"));
  written.bytes = sink.bytes();
  return written;
}

// The walk of side `side` of `base`, which must be whole.
Side Walked(const Bytes& base, unsigned side = 1) {
  MemorySource source(base);
  IdPlaces places;
  BaseShape found;
  Side walked;
  EXPECT_TRUE(ReadIdPlaces(source, &places) && RecogniseBase(source, places, &found));
  EXPECT_EQ(WalkSide(source, found.layout, side, found.sides, &walked), WalkStatus::kWhole);
  return walked;
}

Bytes Sample(const char* name) {
  std::ifstream in(std::string(DSKTWIN_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TestSide Plain() { return {{{0x11, 300}, {0x12, 0}, {0x13, 1}}}; }

TestSide WithExtra() {
  TestSide side = Plain();
  side.has_extra = true;
  side.extra = {0x31, 40};
  return side;
}

// A side of one file whose QD blocks and CRCs take `length` bytes.
TestSide OfQdLength(size_t length) {
  // The disk information and file count blocks with their CRCs, a header and its CRC, the data
  // block's code and its CRC.
  return {{{0x21, static_cast<uint32_t>(length - 58 - 4 - 18 - 3)}}};
}

// Where the CRC after each block of the plain QD side stands.
constexpr size_t kDiskInfoCrc = 56;
constexpr size_t kFileCountCrc = 60;
constexpr size_t kFirstHeaderCrc = 62 + 16;
constexpr size_t kFirstDataCrc = kFirstHeaderCrc + 2 + 1 + 300;
constexpr size_t kSecondHeaderCrc = kFirstDataCrc + 2 + 16;

Bytes WithBytes(Bytes bytes, size_t at, std::vector<uint8_t> values) {
  for (size_t i = 0; i < values.size(); ++i) bytes.at(at + i) = values[i];
  return bytes;
}

TEST(QdTest, CrcIsTheOneTheDiskFormatDescribes) {
  const Bytes sample = Sample("nes-audio-tests_db_fds.fds");
  ASSERT_GE(sample.size(), 72u);
  const struct {
    const char* name;
    Bytes block;
    uint16_t crc;
  } known[] = {
      {"file count of five", {0x02, 0x05}, 0x68F1},
      {"file count of none", {0x02, 0x00}, 0x3F5C},
      {"a sample's disk information", Bytes(sample.begin() + 16, sample.begin() + 72), 0x5DEE},
  };
  for (const auto& k : known) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(CrcOf(k.block.data(), k.block.size()), k.crc);
    EXPECT_EQ(DiskCrc(k.block), k.crc);
  }
  // The table agrees with the description's bit at a time over any length, every length modulo
  // the eight bytes it takes at once, read in pieces too.
  for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{6},
                        size_t{7}, size_t{255}, size_t{16384}, size_t{16385}, size_t{65536}}) {
    SCOPED_TRACE(length);
    const Bytes block = Join({0x04}, Pattern(length, static_cast<uint8_t>(length)));
    EXPECT_EQ(CrcOf(block.data(), block.size()), DiskCrc(block));
    const Bytes placed = Join(Pattern(7, 1), block);
    MemorySource source(placed);
    uint16_t crc = kCrcStart;
    ASSERT_TRUE(CrcOfSource(source, 7, block.size(), &crc));
    EXPECT_EQ(crc, DiskCrc(block));
    // A source that holds fewer bytes than the block is no CRC.
    EXPECT_FALSE(CrcOfSource(source, 8, block.size(), &crc));
  }
}

TEST(QdTest, EverySideGoesThroughQdAndComesBackByteForByte) {
  const struct {
    const char* name;
    TestSide side;
  } shapes[] = {
      {"no file", {}},
      {"plain", Plain()},
      {"an extra file", WithExtra()},
      {"many files", {{{1, 9}, {2, 0}, {3, 1000}, {4, 7}, {5, 535}}}},
      {"largest that fits", OfQdLength(65536)},
  };
  for (const auto& s : shapes) {
    SCOPED_TRACE(s.name);
    const Bytes qd = QdSides({s.side});
    ASSERT_EQ(qd.size(), 65536u);
    const Bytes fds = FdsFile(s.side);
    const Bytes mgd1 = Mgd1Image(s.side);
    EXPECT_EQ(Hex(WriteAs(fds, Layout::kQd).bytes), Hex(qd));
    EXPECT_EQ(Hex(WriteAs(mgd1, Layout::kQd).bytes), Hex(qd));
    EXPECT_EQ(Hex(WriteAs(qd, Layout::kNeither).bytes), Hex(fds));
    EXPECT_EQ(Hex(WriteAs(qd, Layout::kFds).bytes), Hex(fds));
    EXPECT_EQ(Hex(WriteAs(qd, Layout::kMgd1).bytes), Hex(mgd1));
    EXPECT_EQ(Hex(WriteAs(qd, Layout::kQd).bytes), Hex(qd));
  }
  for (const char* name : {"ca65-example_fds.fds", "famistudio_fds.fds",
                           "famistudio_fds_patched.fds", "nes-audio-tests_db_fds.fds"}) {
    SCOPED_TRACE(name);
    const Bytes fds = Sample(name);
    const Written qd = WriteAs(fds, Layout::kQd);
    ASSERT_EQ(qd.outcome.end, RunEnd::kDone);
    EXPECT_EQ(Walked(qd.bytes).layout, Layout::kQd);
    // Through QD a side comes back as it does through MGD1.
    const Bytes mgd1 = WriteAs(fds, Layout::kNeither).bytes;
    EXPECT_EQ(Hex(WriteAs(qd.bytes, Layout::kFds).bytes), Hex(WriteAs(mgd1, Layout::kFds).bytes));
    EXPECT_EQ(Hex(WriteAs(qd.bytes, Layout::kMgd1).bytes), Hex(mgd1));
    EXPECT_EQ(Hex(WriteAs(mgd1, Layout::kQd).bytes), Hex(qd.bytes));
    EXPECT_TRUE(WriteAs(qd.bytes, Layout::kFds).outcome.notes.wrong_crcs.empty());
  }
}

TEST(QdTest, EachDirectionHasItsHeading) {
  const Bytes fds = FdsFile(Plain());
  const Bytes mgd1 = Mgd1Image(Plain());
  const Bytes qd = QdSides({Plain()});
  const struct {
    const Bytes* base;
    Layout to;
    const char* heading;
  } cases[] = {
      {&fds, Layout::kNeither, "【 FDS形式→MGD1形式 】"},
      {&mgd1, Layout::kNeither, "【 MGD1形式→FDS形式 】"},
      {&qd, Layout::kNeither, "【 QD形式→FDS形式 】"},
      {&qd, Layout::kMgd1, "【 QD形式→MGD1形式 】"},
      {&fds, Layout::kQd, "【 FDS形式→QD形式 】"},
      {&mgd1, Layout::kQd, "【 MGD1形式→QD形式 】"},
      {&qd, Layout::kQd, "【 QD形式→QD形式 】"},
      {&fds, Layout::kFds, "【 FDS形式→FDS形式 】"},
      {&mgd1, Layout::kMgd1, "【 MGD1形式→MGD1形式 】"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    const Written written = WriteAs(*c.base, c.to);
    ASSERT_EQ(written.lines.size(), 2u);
    EXPECT_EQ(written.lines[0], c.heading);
    EXPECT_EQ(written.lines[1], "//// Done! ////");
  }
}

TEST(QdTest, SideWrittenInItsOwnLayoutStandsAlone) {
  const TestSide a = Plain();
  const TestSide b = WithExtra();
  const Bytes fds = FdsSides({a, b});
  const Bytes headerless(fds.begin() + 16, fds.end());
  // The second side of an FDS file alone, as a one-sided file with the header.
  EXPECT_EQ(Hex(WriteAs(fds, Layout::kFds, 2).bytes), Hex(FdsFile(b)));
  EXPECT_EQ(Hex(WriteAs(headerless, Layout::kFds, 2).bytes), Hex(FdsFile(b)));
  EXPECT_EQ(Hex(WriteAs(QdSides({a, b}), Layout::kQd, 2).bytes), Hex(QdSides({b})));
  EXPECT_EQ(Hex(WriteAs(QdSides({a, b}), Layout::kNeither, 2).bytes), Hex(FdsFile(b)));
  // Without a side asked for, the first, and the others noted.
  const Written first = WriteAs(QdSides({a, b}), Layout::kMgd1);
  EXPECT_EQ(Hex(first.bytes), Hex(Mgd1Image(a)));
  EXPECT_TRUE(first.outcome.notes.more_sides);
  EXPECT_FALSE(WriteAs(QdSides({a, b}), Layout::kMgd1, 1).outcome.notes.more_sides);
  // An MGD1 image holds one side.
  EXPECT_EQ(Hex(WriteAs(Mgd1Image(a), Layout::kMgd1, 1).bytes), Hex(Mgd1Image(a)));
  const Written missing = WriteAs(Mgd1Image(a), Layout::kMgd1, 2);
  EXPECT_EQ(missing.outcome.end, RunEnd::kSideMissing);
  EXPECT_TRUE(missing.bytes.empty());
  // A QD file whose first side is blank is still a file of sides.
  const Bytes blank_first = Join(Bytes(65536, 0), QdSides({b}));
  EXPECT_EQ(Hex(WriteAs(blank_first, Layout::kMgd1, 2).bytes), Hex(Mgd1Image(b)));
}

TEST(QdTest, SideThatPassesAQdSideIsRefusedAndNothingWritten) {
  const TestSide over = OfQdLength(65537);
  for (const Bytes& base : {FdsBlocks(over), Mgd1Image(over)}) {
    const Written written = WriteAs(base, Layout::kQd);
    EXPECT_EQ(written.outcome.end, RunEnd::kSideTooLong);
    EXPECT_TRUE(written.bytes.empty());
    EXPECT_EQ(written.lines.back(), "ファイル in の面は QD形式の 65536 バイトに収まりません。");
  }
  // The largest that fits is too long for an FDS file, and noted so.
  EXPECT_TRUE(WriteAs(QdSides({OfQdLength(65536)}), Layout::kFds).outcome.notes.over_fds_length);
}

TEST(QdTest, WrongCrcIsNotedByItsBlockAndTheSideConvertedAllTheSame) {
  const Bytes qd = QdSides({Plain()});
  const struct {
    const char* name;
    Bytes base;
    std::vector<std::string> notes;
    std::vector<size_t> marked;  // the rows of the files the listing marks
  } cases[] = {
      {"disk information",
       WithBytes(qd, kDiskInfoCrc, {0x12, 0x34}),
       {"注意：ディスク情報ブロックの CRC が正しくありません。"},
       {}},
      {"disk information of zero, which is deliberate",
       WithBytes(qd, kDiskInfoCrc, {0, 0}),
       {},
       {}},
      {"file count",
       WithBytes(qd, kFileCountCrc, {0, 0}),
       {"注意：ファイル数ブロックの CRC が正しくありません。"},
       {}},
      {"first header",
       WithBytes(qd, kFirstHeaderCrc, {0xFF, 0xFF}),
       {"注意：1 番目のファイルのヘッダの CRC が正しくありません。"},
       {0}},
      {"first data and second header",
       WithBytes(WithBytes(qd, kFirstDataCrc + 1, {0x00}), kSecondHeaderCrc, {0x00}),
       {"注意：1 番目のファイルのデータの CRC が正しくありません。",
        "注意：2 番目のファイルのヘッダの CRC が正しくありません。"},
       {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written fds = WriteAs(c.base, Layout::kNeither);
    EXPECT_EQ(fds.outcome.end, RunEnd::kDone);
    EXPECT_EQ(Hex(fds.bytes), Hex(FdsFile(Plain())));
    std::vector<std::string> expected = {"【 QD形式→FDS形式 】"};
    expected.insert(expected.end(), c.notes.begin(), c.notes.end());
    expected.push_back("//// Done! ////");
    EXPECT_EQ(fds.lines, expected);
    // Written again as QD, every CRC is the block's own; the notes tell which were not.
    const Written again = WriteAs(c.base, Layout::kQd);
    EXPECT_EQ(Hex(again.bytes), Hex(qd));
    EXPECT_EQ(again.outcome.notes.wrong_crcs.size(), c.notes.size());
    const std::vector<FileRow> rows = FileRows(Walked(c.base));
    for (size_t row = 0; row < rows.size(); ++row) {
      const bool marked = std::find(rows[row].marks.begin(), rows[row].marks.end(),
                                    &kMarkWrongCrc) != rows[row].marks.end();
      EXPECT_EQ(marked, std::count(c.marked.begin(), c.marked.end(), row) == 1) << row;
    }
  }
}

TEST(QdTest, ImageJoinsAQdFileKeepingEveryOtherByte) {
  const TestSide x = {{{0x51, 10}}};
  const TestSide y = {{{0x52, 20}, {0x53, 30}}};
  const TestSide a = WithExtra();
  const Bytes image = Mgd1Image(a);
  const Bytes two = QdSides({x, y});
  const Bytes nothing;
  const Bytes fds = FdsSides({x, y});
  const struct {
    const char* name;
    const Bytes* kept;
    unsigned side;
    RunEnd end;
    Bytes expected;
  } cases[] = {
      {"over the second side", &two, 2, RunEnd::kDone, QdSides({x, a})},
      {"over the first side", &two, 1, RunEnd::kDone, QdSides({a, y})},
      {"after the last side", &two, 3, RunEnd::kDone, QdSides({x, y, a})},
      {"with a side missing before it", &two, 4, RunEnd::kSideMissing, {}},
      {"into nothing", &nothing, 1, RunEnd::kDone, QdSides({a})},
      {"into an FDS file", &fds, 2, RunEnd::kOtherLayout, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Written written = WriteAs(image, Layout::kQd, c.side, c.kept);
    EXPECT_EQ(written.outcome.end, c.end);
    EXPECT_EQ(Hex(written.bytes), Hex(c.expected));
  }
  // Bytes after the sides stay where they were; a side of FDS is not written into a QD file.
  const Bytes tail = Join(two, Bytes{9, 9, 9});
  EXPECT_EQ(Hex(WriteAs(image, Layout::kQd, 1, &tail).bytes),
            Hex(Join(QdSides({a, y}), Bytes{9, 9, 9})));
  const Written into_qd = WriteAs(image, Layout::kNeither, 2, &two);
  EXPECT_EQ(into_qd.outcome.end, RunEnd::kOtherLayout);
  EXPECT_EQ(into_qd.lines.back(), "ファイル out は別の形式の面を持つため、書き込めません。");
  // A side too long for a QD side is refused before the old output is read.
  const Written over = WriteAs(Mgd1Image(OfQdLength(65537)), Layout::kQd, 2, &two);
  EXPECT_EQ(over.outcome.end, RunEnd::kSideTooLong);
  EXPECT_TRUE(over.bytes.empty());
}

}  // namespace
}  // namespace dsktwin
