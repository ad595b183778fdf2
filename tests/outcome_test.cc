// A run's outcome, told once for both front ends: how far each kind of run gets on each base,
// the lines that tell it, and a side's picture.
#include "text/outcome.h"

#include <gtest/gtest.h>

#include "image/memory_stream.h"
#include "image/picture.h"
#include "image/run.h"
#include "tests/builders.h"
#include "tests/failing_source.h"

namespace dsktwin {
namespace {

// A source whose every read fails.
class Unreadable : public ByteSource {
 public:
  // The count of bytes read is left unset, so a caller may look at it only after a read that
  // succeeded.
  bool ReadAt(uint64_t, uint8_t*, size_t, size_t*) override { return false; }
};

// An old output held in memory, or none that can be read.
class OldBytes : public OldOutput {
 public:
  // A null pointer means an output that cannot be read, which is not the same as an empty one:
  // empty bytes still open, as a source of length 0.
  explicit OldBytes(const Bytes* bytes)
      : source_(bytes != nullptr ? bytes->data() : nullptr, bytes != nullptr ? bytes->size() : 0),
        readable_(bytes != nullptr) {}
  // The source handed out is a member, so it lives only as long as this object and the caller must
  // not free it.
  ByteSource* Open() override { return readable_ ? &source_ : nullptr; }

 private:
  MemorySource source_;
  bool readable_;
};

// One run's results gathered for comparison. The name hides dsktwin::RunLine, the type of a told
// line, within this unnamed namespace, which is why LinesOf has to qualify that one.
struct RunLine {
  RunOutcome outcome;
  std::vector<std::string> lines;  // in UTF-8, the base named in.fds and the output out.fds
  Bytes bytes;
};

// Renders the heading lines first and the ending lines after them, the order the tables below
// expect. The two names are fixed, so an MGD1 base is called in.fds as well.
std::vector<std::string> LinesOf(const RunOutcome& outcome) {
  std::vector<std::string> lines;
  for (const std::vector<dsktwin::RunLine>& group : {HeadingLines(outcome), EndingLines(outcome)})
    for (const dsktwin::RunLine& told : group)
      lines.push_back(Rendered(Encoding::kUtf8, told, "in.fds", "out.fds"));
  return lines;
}

// Runs `kind` over `base` as the command line does: side `side` (0: none asked for); a join
// writes into `kept`, or an old output that cannot be read where it is null; the output takes
// at most `room` bytes.
RunLine RunOver(ByteSource& base, RunKind kind, unsigned side, const Bytes* kept = nullptr,
                size_t room = SIZE_MAX) {
  RunLine told;
  BaseShape found;
  // The limit on room is how a test makes a write fail; the default, SIZE_MAX, leaves the sink in
  // effect without one.
  MemorySink sink(room);
  // When the base is not recognised, the outcome already holds the stage and the end, so no run is
  // started and the sink stays empty.
  if (RecogniseRun(base, &found, &told.outcome)) {
    OldBytes old(kept);
    Side map;
    if (kind == RunKind::kJoin)
      JoinRun(base, found, side, Layout::kNeither, old, sink, &told.outcome);
    if (kind == RunKind::kConvert)
      ConvertRun(base, found, side, Layout::kNeither, sink, &told.outcome);
    // A listing is given no sink, so its bytes stay empty. The map is needed for the call but not
    // looked at here.
    if (kind == RunKind::kList) ListRun(base, found, side, &map, &told.outcome);
  }
  // The lines are made from the outcome, so this must wait until the run has filled it in.
  told.lines = LinesOf(told.outcome);
  told.bytes = sink.bytes();
  return told;
}

// Most cases have their base in memory; this form wraps it in a source. The form above remains for
// sources that fail on purpose.
RunLine RunOver(const Bytes& base, RunKind kind, unsigned side, const Bytes* kept = nullptr,
                size_t room = SIZE_MAX) {
  MemorySource source(base);
  return RunOver(source, kind, side, kept, room);
}

const std::string kFdsToMgd1 = "【 FDS形式→MGD1形式 】";
const std::string kMgd1ToFds = "【 MGD1形式→FDS形式 】";
const std::string kDone = "//// Done! ////";

// Each row gives a base, a kind of run and a side, and expects the stage reached, the reason for
// ending and the first lines told. One loop then checks what holds across the rows: when bytes are
// written and when the usage follows.
TEST(RunOutcomeTest, EachRunEndsWhereItsBaseLetsItAndSaysSo) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const Bytes two_sides = FdsSides({side, side});
  Bytes blank_first = two_sides;
  // Only the first side's place, bytes 16 to 65515, is cleared. The 16 bytes before it and the
  // second side stay, so a conversion of side 2 still works while one with no side asked for finds
  // no layout.
  for (size_t i = 16; i < 16 + 65500; ++i) blank_first[i] = 0;
  const Bytes mgd1 = Mgd1Image(side);
  // Past the 16-byte header this leaves 84 bytes of the side. Its first file ends at 56 + 2 + 16 +
  // 4 = 78, and the second file's 16-byte header would end at 94, so the cut falls inside that
  // header.
  const Bytes cut = Bytes(two_sides.begin(), two_sides.begin() + 100);
  // The blocks take 56 + 2 + 16 + 65001 + 16 + 1001 = 66092 bytes, more than the 65500 of a side's
  // place, so this side cannot stand beside others.
  const Bytes long_mgd1 = Mgd1Image({{{0x10, 65000}, {0x20, 1000}}});
  // Two sides end at 16 + 2 * 65500 = 131016, so the added byte lies at the very start of the
  // third side's place, and it begins no side. A join there would write over it.
  const Bytes data_at_side_3 = Join(two_sides, Bytes{0x5A});
  // Serves two ends: as a base it has neither layout, and as an old output it does not stop a join
  // at side 1.
  const Bytes neither(200, 0x11);
  const std::vector<std::string> wrong_layout = {"【 ファイルの種類が違います 】",
                                                 "参考データ↓（ベースファイル）"};
  const struct {
    const char* name;
    const Bytes& base;
    RunKind kind;
    unsigned side;
    // Matters to joins only, where null stands for an old output that cannot be read; the other
    // kinds of run never look at it.
    const Bytes* kept;
    // The same end can come at different stages: a missing third side ends a conversion at kWalk
    // but a listing at kRecognise.
    RunStage stage;
    RunEnd end;
    std::vector<std::string> lines;  // the first lines told, or all of them
  } cases[] = {
      {"two sides, none asked for",
       two_sides,
       RunKind::kConvert,
       0,
       nullptr,
       RunStage::kWrite,
       RunEnd::kDone,
       {kFdsToMgd1, "注意：2面目以降は変換されません。", kDone}},
      {"two sides, the second asked for",
       two_sides,
       RunKind::kConvert,
       2,
       nullptr,
       RunStage::kWrite,
       RunEnd::kDone,
       {kFdsToMgd1, kDone}},
      {"a third side asked for",
       two_sides,
       RunKind::kConvert,
       3,
       nullptr,
       RunStage::kWalk,
       RunEnd::kSideMissing,
       {kFdsToMgd1, "ファイル in.fds に 3 面目がありません。"}},
      {"a blank first side", blank_first, RunKind::kConvert, 0, nullptr, RunStage::kRecognise,
       RunEnd::kWrongLayout, wrong_layout},
      {"the side after a blank first one",
       blank_first,
       RunKind::kConvert,
       2,
       nullptr,
       RunStage::kWrite,
       RunEnd::kDone,
       {kFdsToMgd1, kDone}},
      {"neither layout", neither, RunKind::kConvert, 0, nullptr, RunStage::kRecognise,
       RunEnd::kWrongLayout, wrong_layout},
      {"a side cut short",
       cut,
       RunKind::kConvert,
       0,
       nullptr,
       RunStage::kWalk,
       RunEnd::kEndedEarly,
       {kFdsToMgd1, "ファイル in.fds が途中で終わっています。"}},
      {"an MGD1 image",
       mgd1,
       RunKind::kConvert,
       0,
       nullptr,
       RunStage::kWrite,
       RunEnd::kDone,
       {kMgd1ToFds, kDone}},
      {"a join into nothing",
       mgd1,
       RunKind::kJoin,
       1,
       &neither,
       RunStage::kWrite,
       RunEnd::kDone,
       {kMgd1ToFds, kDone}},
      {"a join past a missing side",
       mgd1,
       RunKind::kJoin,
       4,
       &two_sides,
       RunStage::kWalk,
       RunEnd::kSideMissing,
       {kMgd1ToFds, "ファイル out.fds に 3 面目がありません。"}},
      {"a join over data",
       mgd1,
       RunKind::kJoin,
       3,
       &data_at_side_3,
       RunStage::kWalk,
       RunEnd::kSideCoversData,
       {kMgd1ToFds, "ファイル out.fds の 3 面目の位置に面ではないデータがあります。"}},
      {"a join of a side too long",
       long_mgd1,
       RunKind::kJoin,
       1,
       &two_sides,
       RunStage::kWalk,
       RunEnd::kSideTooLong,
       {kMgd1ToFds, "ファイル in.fds の面は 65500 バイトを超えるため、他の面と並べられません。"}},
      {"a join into an output that cannot be read",
       mgd1,
       RunKind::kJoin,
       1,
       nullptr,
       RunStage::kWalk,
       RunEnd::kCannotReadOutput,
       {kMgd1ToFds, "ファイル out.fds が読み込めません。"}},
      {"a join of an FDS side", two_sides, RunKind::kJoin, 1, &neither, RunStage::kRecognise,
       RunEnd::kWrongLayout, wrong_layout},
      {"a listing of the second side",
       two_sides,
       RunKind::kList,
       2,
       nullptr,
       RunStage::kWalk,
       RunEnd::kDone,
       {"【 FDS形式 2面目 】"}},
      {"a listing of a third side",
       two_sides,
       RunKind::kList,
       3,
       nullptr,
       RunStage::kRecognise,
       RunEnd::kSideMissing,
       {"ファイル in.fds に 3 面目がありません。"}},
      {"a listing of an MGD1 image",
       mgd1,
       RunKind::kList,
       1,
       nullptr,
       RunStage::kWalk,
       RunEnd::kDone,
       {"【 MGD1形式 】"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunLine told = RunOver(c.base, c.kind, c.side, c.kept);
    EXPECT_EQ(told.outcome.stage, c.stage);
    EXPECT_EQ(told.outcome.end, c.end);
    // The range built below takes as many lines as the row expects, so a shorter answer has to
    // stop the case here.
    ASSERT_GE(told.lines.size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(told.lines.begin(), told.lines.begin() + c.lines.size()),
              c.lines);
    // A run that ends early has written nothing; a whole conversion or join has its image.
    EXPECT_EQ(!told.bytes.empty(), c.end == RunEnd::kDone && c.kind != RunKind::kList);
    // In this table only an output that cannot be read brings the usage; the next test shows that
    // a base that cannot be read does so too.
    EXPECT_EQ(UsageFollows(told.outcome), c.end == RunEnd::kCannotReadOutput);
  }
}

// Failures of the base and of the output must be told apart: a failed read names in.fds and is
// followed by the usage, a failed write names out.fds and is not.
TEST(RunOutcomeTest, FailuresToReadAndWriteAreTheirOwn) {
  Unreadable unreadable;
  const RunLine unread = RunOver(unreadable, RunKind::kConvert, 0);
  // With nothing read the layout is unknown, so the single line told has no conversion heading
  // before it.
  EXPECT_EQ(unread.outcome.stage, RunStage::kRecognise);
  EXPECT_EQ(unread.lines, std::vector<std::string>{"ファイル in.fds が読み込めません。"});
  EXPECT_TRUE(UsageFollows(unread.outcome));

  // A base whose first side shows no layout is looked at further, for the sides of an FDS file: a
  // read that fails there is a failed read, not a base of neither layout.
  const Bytes neither(200, 0x11);
  FailingSource beyond_candidates(neither, 64);
  const RunLine unread_sides = RunOver(beyond_candidates, RunKind::kConvert, 0);
  // The same 200 bytes, read without failure, end in kWrongLayout in the table above.
  EXPECT_EQ(unread_sides.outcome.end, RunEnd::kCannotReadBase);

  const Bytes mgd1 = Mgd1Image({{{0x10, 3}}});
  // The header and blocks of this side need only 16 + 78 = 94 bytes, so 100 is too little because
  // of the fill up to the side's full place.
  const RunLine unwritten = RunOver(mgd1, RunKind::kConvert, 0, nullptr, 100);
  EXPECT_EQ(unwritten.outcome.stage, RunStage::kWrite);
  EXPECT_EQ(unwritten.lines,
            (std::vector<std::string>{kMgd1ToFds, "ファイル out.fds に書き込めません。"}));
  EXPECT_FALSE(UsageFollows(unwritten.outcome));

  // A commit that fails after a whole image is a write that failed.
  RunOutcome committed = RunOver(mgd1, RunKind::kConvert, 0).outcome;
  // The outcome is changed in place, so lines rendered after this call tell of a failed write
  // where they would have said "Done".
  CannotCommit(&committed);
  EXPECT_EQ(LinesOf(committed),
            (std::vector<std::string>{kMgd1ToFds, "ファイル out.fds に書き込めません。"}));
}

TEST(RunOutcomeTest, ListingNotesWhatConvertingTheSideAloneDrops) {
  TestSide with_extra = {{{0x10, 3}}, true, {0x30, 4}};
  const Bytes two_sides = Join(FdsSides({with_extra, with_extra}), Bytes{});
  Bytes dropped = two_sides;
  // This is the last byte of the first side's place, 65515 in the file. Zeros lie between it and
  // the blocks, yet a single byte that is not zero is enough for the note.
  dropped[16 + 65499] = 0x5A;
  const RunLine listed = RunOver(dropped, RunKind::kList, 1);
  // No "Done", and no note of the second side, which the listing shows itself.
  EXPECT_EQ(listed.lines,
            (std::vector<std::string>{"【 FDS形式 1面目 】",
                                      "注意：変換されないデータが後に続いています。"}));
  // The lines alone would not show whether the flag is set and merely left untold, so it is
  // checked itself.
  EXPECT_FALSE(listed.outcome.notes.more_sides);
}

// Pieces must follow one another without gaps, and their starts count from the side's own start,
// not the file's. The three cases differ in how the extra file and what lies after it are sorted
// into roles.
TEST(PictureTest, PiecesStandWhereTheBlocksAreAndTheTailIsWhatIsDropped) {
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  // A row is the index of the file a piece belongs to, with the extra file after the counted ones,
  // or -1 for a piece that belongs to none.
  struct Expected {
    PieceKind kind;
    uint64_t start;
    uint64_t length;
    int row;
    PieceRole role;
  };
  const auto check = [](const SidePicture& picture, const std::vector<Expected>& expected,
                        uint64_t length) {
    // Guards the indexing below. It leaves only this lambda, so the rest of the calling test still
    // runs after a failure.
    ASSERT_EQ(picture.pieces.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const Piece& p = picture.pieces[i];
      EXPECT_EQ(p.kind, expected[i].kind);
      EXPECT_EQ(p.start, expected[i].start);
      EXPECT_EQ(p.length, expected[i].length);
      EXPECT_EQ(p.row, expected[i].row);
      EXPECT_EQ(p.role, expected[i].role);
    }
    EXPECT_EQ(picture.length, length);
  };
  const PieceRole carried = PieceRole::kCarried;
  const PieceRole dropped = PieceRole::kDropped;
  {
    SCOPED_TRACE("the second side of an FDS file, cut short after a byte of data");
    Bytes file = FdsSides({side, side});
    const size_t second = 16 + 65500;
    // The blocks end at 99, so this byte makes 99 to 200 dropped data, 102 bytes with the zeros
    // before it. The 99 zeros after it are fill, and from the cut at 300 the remaining 65200 bytes
    // of the place are absent.
    file[second + 200] = 0x5A;
    file.resize(second + 300);
    MemorySource source(file);
    Side map;
    // The walk is whole although the file is cut short, because the cut comes after the last
    // block.
    ASSERT_EQ(WalkSide(source, Layout::kFds, 2, 2, &map), WalkStatus::kWhole);
    SidePicture picture;
    ASSERT_TRUE(PictureSide(source, map, file.size(), &picture));
    check(picture,
          {{PieceKind::kDiskInfo, 0, 56, -1, carried},
           {PieceKind::kFileCount, 56, 2, -1, carried},
           {PieceKind::kFileHeader, 58, 16, 0, carried},
           {PieceKind::kFileData, 74, 4, 0, carried},
           {PieceKind::kFileHeader, 78, 16, 1, PieceRole::kExtra},
           {PieceKind::kFileData, 94, 5, 1, PieceRole::kExtra},
           {PieceKind::kDropped, 99, 102, -1, dropped},
           {PieceKind::kFill, 201, 99, -1, dropped},
           {PieceKind::kAbsent, 300, 65200, -1, dropped}},
          65500);
  }
  {
    SCOPED_TRACE("an MGD1 image that counts its extra file, its trailer after it");
    const Bytes image = Mgd1Image(side);
    MemorySource source(image);
    Side map;
    ASSERT_EQ(WalkSide(source, Layout::kMgd1, 1, 1, &map), WalkStatus::kWhole);
    SidePicture picture;
    ASSERT_TRUE(PictureSide(source, map, image.size(), &picture));
    // The three pieces taken from the end must exist, or the iterator below would start before the
    // first.
    ASSERT_GE(picture.pieces.size(), 3u);
    const std::vector<Piece> extra(picture.pieces.end() - 3, picture.pieces.end());
    // Only the tail is compared, put into a picture of its own with the true length, so that the
    // same check serves. The extra file's data starts at 89 + 16 = 105, straight after its header,
    // with no trailer between them.
    check({picture.length, extra},
          {{PieceKind::kFileHeader, 89, 16, 1, PieceRole::kExtra},
           {PieceKind::kFileData, 105, 5, 1, PieceRole::kExtra},
           {PieceKind::kTrailer, 110, 2, 1, PieceRole::kExtra}},
          image.size());
    EXPECT_EQ(image.size(), 112u);
  }
  {
    SCOPED_TRACE("an MGD1 image whose file-count byte leaves the extra file out");
    Bytes image = Mgd1Image(side);
    // Only the image header changes. The extra file's blocks stay where they were, at 89 to 111,
    // but their role turns from kExtra to kDropped.
    image[2] = 0x81;
    // Four bytes after the image make 116 in all. The two zeros before 0x5A count as dropped data
    // with it, 112 to 114, and only the last zero, at 115, is fill.
    const Bytes followed = Join(image, Bytes{0, 0, 0x5A, 0});
    MemorySource source(followed);
    Side map;
    ASSERT_EQ(WalkSide(source, Layout::kMgd1, 1, 1, &map), WalkStatus::kWhole);
    SidePicture picture;
    ASSERT_TRUE(PictureSide(source, map, followed.size(), &picture));
    const uint64_t size = followed.size();
    check(picture,
          {{PieceKind::kImageHeader, 0, 3, -1, carried},
           {PieceKind::kDiskInfo, 3, 56, -1, carried},
           {PieceKind::kTrailer, 59, 2, -1, carried},
           {PieceKind::kFileCount, 61, 2, -1, carried},
           {PieceKind::kTrailer, 63, 2, -1, carried},
           {PieceKind::kFileHeader, 65, 16, 0, carried},
           {PieceKind::kTrailer, 81, 2, 0, carried},
           {PieceKind::kFileData, 83, 4, 0, carried},
           {PieceKind::kTrailer, 87, 2, 0, carried},
           {PieceKind::kFileHeader, 89, 16, 1, dropped},
           {PieceKind::kFileData, 105, 5, 1, dropped},
           // Framed as every block is, though the image leaves it out: the walk reads it so too.
           {PieceKind::kTrailer, 110, 2, 1, dropped},
           {PieceKind::kDropped, 112, size - 1 - 112, -1, dropped},
           {PieceKind::kFill, size - 1, 1, -1, dropped}},
          size);
  }
}

}  // namespace
}  // namespace dsktwin
