// The two conversions, driven in memory.
#include "image/convert.h"

#include <gtest/gtest.h>

#include "image/memory_stream.h"
#include "image/run.h"
#include "image/side_map.h"
#include "tests/builders.h"
#include "tests/failing_source.h"

namespace dsktwin {
namespace {

// What one conversion left behind. The sink's bytes are copied out whatever `end` says, so after a
// failed run `bytes` holds the part written before the stop, and a test has to check `end` as
// well.
struct Converted {
  RunEnd end;
  Notes notes;
  Bytes bytes;
};

// Converts side `side` of `source` (0: as a run without one asked for), taken as `layout`, into
// `sink` as a run does.
RunEnd WalkAndConvert(ByteSource& source, Layout layout, unsigned side, ByteSink& sink,
                      Notes* notes = nullptr) {
  BaseShape found{layout, 0, true};
  RunOutcome outcome;
  if (!CountSides(source, layout, &found.sides)) return RunEnd::kCannotReadBase;
  ConvertRun(source, found, side, Layout::kNeither, sink, &outcome);
  if (notes != nullptr) *notes = outcome.notes;
  return outcome.end;
}

// The layout of the base also picks the direction: kFds and kHeaderlessFds give an MGD1 image,
// kMgd1 gives an FDS file. The three short helpers below rely on this and leave the side at 0.
Converted ConvertBytes(const Bytes& base, Layout layout, unsigned side = 0) {
  MemorySource source(base);
  MemorySink sink;
  Converted out;
  out.end = WalkAndConvert(source, layout, side, sink, &out.notes);
  out.bytes = sink.bytes();
  return out;
}

// `bytes` with `at` set to `value`.
Bytes With(Bytes bytes, size_t at, uint8_t value) {
  // The bytes came in by value, so the caller's image stays as it was and can serve several cases.
  // at() throws on an offset past the end, so a wrong offset fails the test instead of writing
  // outside the buffer.
  bytes.at(at) = value;
  return bytes;
}

Converted ToMgd1(const Bytes& base) { return ConvertBytes(base, Layout::kFds); }
Converted HeaderlessToMgd1(const Bytes& base) { return ConvertBytes(base, Layout::kHeaderlessFds); }
Converted ToFds(const Bytes& base) { return ConvertBytes(base, Layout::kMgd1); }

// True when a note tells of something the conversion left out or of a side that is too long.
// not_a_file is not looked at here; CountedFileThatIsNoFileIsNoted checks that one by itself.
bool HasNote(const Notes& n) {
  return n.over_fds_length || n.files_follow || n.data_follows || n.more_sides;
}

// File i gets the code i, cut to one byte, so up to 256 files have distinct codes. The largest
// count asked for here is 255.
std::vector<TestFile> ManyFiles(size_t count, uint32_t length) {
  std::vector<TestFile> files;
  for (size_t i = 0; i < count; ++i) files.push_back({static_cast<uint8_t>(i), length});
  return files;
}

struct SideCase {
  const char* name;
  TestSide side;
};

// The sides that both directions and the round trip run over. In a TestSide the counted files come
// first, then whether there is an extra file, then that file's code and length. The lengths 0, 1,
// 256 and 65535 are the edges of a two-byte length.
const SideCase kSides[] = {
    {"no file", {}},
    {"two files", {{{0x10, 3}, {0x20, 5}}}},
    {"data length 0", {{{0x10, 0}}}},
    {"data length 1", {{{0x10, 1}}}},
    {"data length 256", {{{0x10, 256}}}},
    {"data length 65535", {{{0x10, 65535}}}},
    {"200 files", {ManyFiles(200, 2)}},
    {"extra file", {{{0x10, 3}, {0x20, 5}}, true, {0x30, 4}}},
    {"extra file of length 0", {{{0x10, 3}}, true, {0x30, 0}}},
    {"extra file after no counted file", {{}, true, {0x30, 9}}},
    // 0x80 + 127 files + the extra file wraps the file-count byte to 0x00.
    {"127 files and an extra file", {ManyFiles(127, 1), true, {0x30, 2}}},
};

TEST(ConvertTest, FdsToMgd1WritesEveryBlockWithTrailers) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    // FdsFile and Mgd1Image build the same side in each layout without the converter, so the two
    // are compared byte for byte and not merely by size. Hex makes a mismatch readable in the
    // failure text.
    const Converted out = ToMgd1(FdsFile(c.side));
    EXPECT_EQ(out.end, RunEnd::kDone);
    EXPECT_FALSE(HasNote(out.notes));
    EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(c.side)));
  }
}

TEST(ConvertTest, HeaderlessFdsConvertsAsItsHeaderedTwin) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    const Bytes fds = FdsFile(c.side);
    // The FDS file header is 16 bytes long; without it the disk information block stands at offset
    // 0, and the image that comes out must be the same as with it.
    const Bytes headerless(fds.begin() + 16, fds.end());
    const Converted out = HeaderlessToMgd1(headerless);
    EXPECT_EQ(out.end, RunEnd::kDone);
    EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(c.side)));
  }
}

TEST(ConvertTest, Mgd1ToFdsDropsTrailersUnreadAndFills) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    // The trailers are set to 0xEE here, while the expected FDS file has no trailers, so a trailer
    // byte copied by mistake shows up as a difference.
    const Converted out = ToFds(Mgd1Image(c.side, 0xEE));
    EXPECT_EQ(out.end, RunEnd::kDone);
    // Only the 65535-byte file goes over: 16 + 58 + 17 + 65535 = 65626, above 65516. The 200 files
    // of 2 bytes come to 74 + 200 * 19 = 3874 and are filled up to the full length.
    EXPECT_EQ(out.notes.over_fds_length, FdsBlocks(c.side).size() > 65516);
    EXPECT_FALSE(out.notes.files_follow || out.notes.more_sides);
    EXPECT_EQ(Hex(out.bytes), Hex(FdsFile(c.side)));
  }
}

TEST(ConvertTest, FdsSideSurvivesTheRoundTrip) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    const Bytes fds = FdsFile(c.side);
    // The case of 127 files and an extra file is the hard one on the way back: its file-count byte
    // is 0x00, and it must still be read as one above 127 counted files, in one-byte arithmetic.
    EXPECT_EQ(Hex(ToFds(ToMgd1(fds).bytes).bytes), Hex(fds));
  }
}

TEST(ConvertTest, KnownImageShapes) {
  const TestSide two = {{{0x10, 3}, {0x20, 5}}};
  Converted out = ToMgd1(FdsFile(two));
  ASSERT_EQ(out.bytes.size(), 115u);
  // Byte 2 is 0x80 plus the two counted files, 0x82. The 0x01 after it is the disk information
  // block's code, and 0x2a 0x4e are the first two characters of the identification string.
  EXPECT_EQ(Hex(Bytes(out.bytes.begin(), out.bytes.begin() + 6)), "000082012a4e");

  const TestSide with_extra = {two.files, true, {0x30, 4}};
  out = ToMgd1(FdsFile(with_extra));
  ASSERT_EQ(out.bytes.size(), 138u);
  // The extra file raises the byte by one, to 0x83, though the file count block inside the image
  // still counts two.
  EXPECT_EQ(Hex(Bytes(out.bytes.begin(), out.bytes.begin() + 3)), "000083");
  // 115 = 65 (header, disk information and file count blocks, each with its trailer) + 24 + 26
  // (each counted file: header, trailer, data block, trailer): the second file's last trailer
  // stands at 113, and the extra file's header and data code stand together after it.
  EXPECT_EQ(Hex(Bytes(out.bytes.begin() + 113, out.bytes.begin() + 115)), "0000");
  const Bytes extra = FileBlocks({0x30, 4});
  // 17 bytes are the 16-byte header block and the data block's code, with no trailer between them
  // as a counted file would have. The image is 115 + 17 + 4 + 2 = 138 bytes long, the last 2 being
  // the extra file's one trailer.
  EXPECT_EQ(Hex(Bytes(out.bytes.begin() + 115, out.bytes.begin() + 132)),
            Hex(Bytes(extra.begin(), extra.begin() + 17)));
  EXPECT_EQ(Hex(Bytes(out.bytes.end() - 2, out.bytes.end())), "0000");

  // With no file, the image is the 3-byte header, 56 + 2 bytes of disk information, and 2 + 2 of
  // file count: 65. The other way, a side with no file is still filled to 16 + 65500 = 65516
  // bytes.
  out = ToMgd1(FdsFile({}));
  EXPECT_EQ(out.bytes.size(), 65u);
  out = ToFds(Mgd1Image({}));
  EXPECT_EQ(out.bytes.size(), 65516u);
  // 0x80 + 200 is 0x148, of which one byte keeps 0x48.
  EXPECT_EQ(ToMgd1(FdsFile({ManyFiles(200, 0)})).bytes[2], 0x48);
  EXPECT_EQ(ToMgd1(FdsFile({ManyFiles(127, 1), true, {0x30, 2}})).bytes[2], 0x00);
}

TEST(ConvertTest, DataLengthIsLittleEndian) {
  // Byte 13 is the low byte, byte 14 the high one.
  Bytes fds = FdsBlocks({{{0x10, 256}}});
  // The first file's header block stands at 16 + 58 = 74. The length 256 is stored as 00 01 and
  // the length 1 as 01 00, so a reader that swapped the bytes would take each for the other: 342
  // bytes are expected here and 87 below.
  ASSERT_EQ(fds[74 + 13], 0x00);
  ASSERT_EQ(fds[74 + 14], 0x01);
  EXPECT_EQ(ToMgd1(fds).bytes.size(), 65u + 21 + 256);
  fds = FdsBlocks({{{0x10, 1}}});
  ASSERT_EQ(fds[74 + 13], 0x01);
  EXPECT_EQ(ToMgd1(fds).bytes.size(), 65u + 21 + 1);
}

TEST(ConvertTest, FdsBytesAfterTheCountedFilesThatAreNoExtraFile) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const Bytes extra = FileBlocks({0x30, 4});
  // Each tail breaks one condition for an extra file: a header code of 0x03, a data block code 16
  // bytes on, and data that is there in full. The whole file is 21 bytes, so the last case holds
  // 20 of them.
  Bytes wrong_code = extra;
  wrong_code[16] = 0x05;
  Bytes not_a_header = extra;
  not_a_header[0] = 0x02;
  const struct {
    const char* name;
    Bytes tail;
  } cases[] = {
      {"nothing", {}},
      {"zero fill", Bytes(1000, 0x00)},
      {"0x03 without the data block code", wrong_code},
      {"no file header code", not_a_header},
      {"16 bytes only", Bytes(extra.begin(), extra.begin() + 16)},
      {"data one byte short", Bytes(extra.begin(), extra.end() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // FdsBlocks gives the side without fill, so the tail stands right after the last counted file,
    // where an extra file would be looked for. A tail that fails the test is left out and the run
    // still ends well.
    const Converted out = ToMgd1(Join(FdsBlocks(side), c.tail));
    EXPECT_EQ(out.end, RunEnd::kDone);
    EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(side)));
  }
}

TEST(ConvertTest, Mgd1ExtraFileComesBackOnlyWhenTheFileCountByteSaysSo) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const TestSide with_extra = {side.files, true, {0x30, 4}};
  // The extra file is taken when the file-count byte is exactly one above the counted files, here
  // 0x83 for two, and the file itself is whole. Both are needed: 0x82 and 0x84 fail the first, the
  // other cases the second.
  Bytes unannounced = Mgd1Image(with_extra);
  unannounced[2] = 0x82;
  Bytes short_data = Mgd1Image(with_extra);
  // Three bytes less are the 2 trailer bytes and the last byte of data. Dropping the trailer alone
  // would not make the data run past the end.
  short_data.resize(short_data.size() - 3);
  Bytes wrong_code = Mgd1Image(with_extra);
  // 115 is where the extra file starts, after the two counted ones, and its data block code is 16
  // bytes into it.
  wrong_code[115 + 16] = 0x00;
  Bytes absent = Mgd1Image(side);
  absent[2] = 0x83;
  Bytes two_above = Mgd1Image(with_extra);
  two_above[2] = 0x84;
  const struct {
    const char* name;
    Bytes base;
  } cases[] = {
      {"file-count byte counts the counted files only", unannounced},
      {"extra data runs past the end", short_data},
      {"no data block code", wrong_code},
      {"announced but absent", absent},
      {"file-count byte two above the counted files", two_above},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = ToFds(c.base);
    EXPECT_EQ(out.end, RunEnd::kDone);
    EXPECT_EQ(Hex(out.bytes), Hex(FdsFile(side)));
  }
}

TEST(ConvertTest, BaseThatEndsEarlyNeverConverts) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const Bytes fds = FdsBlocks(side);
  for (size_t length = 31; length < fds.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(fds.begin(), fds.begin() + length);
    const Converted out = ToMgd1(cut);
    EXPECT_EQ(out.end, RunEnd::kEndedEarly);
    EXPECT_TRUE(out.bytes.empty());
  }
  EXPECT_EQ(ToMgd1(fds).end, RunEnd::kDone);

  // The trailer after the last data block is not needed.
  const Bytes mgd1 = Mgd1Image(side);
  for (size_t length = 18; length < mgd1.size() - 2; ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(mgd1.begin(), mgd1.begin() + length);
    const Converted out = ToFds(cut);
    EXPECT_EQ(out.end, RunEnd::kEndedEarly);
    // Found by the walk, before a byte is written.
    EXPECT_TRUE(out.bytes.empty());
  }
  const Bytes no_last_trailer(mgd1.begin(), mgd1.end() - 2);
  EXPECT_EQ(Hex(ToFds(no_last_trailer).bytes), Hex(FdsFile(side)));

  // A QD side needs its last block's CRC.
  const Bytes qd = QdBlocks(side);
  for (size_t length = 59; length < qd.size(); ++length) {
    SCOPED_TRACE(length);
    const Converted out = ConvertBytes(Bytes(qd.begin(), qd.begin() + length), Layout::kQd);
    EXPECT_EQ(out.end, RunEnd::kEndedEarly);
    EXPECT_TRUE(out.bytes.empty());
  }
  EXPECT_EQ(Hex(ConvertBytes(qd, Layout::kQd).bytes), Hex(FdsFile(side)));
}

TEST(ConvertTest, FailedWriteStopsTheConversion) {
  const TestSide side = {{{0x10, 3}, {0x20, 70000 - 65535}}, true, {0x30, 4}};
  const Bytes fds = FdsFile(side);
  const Bytes mgd1 = Mgd1Image(side);
  const size_t full = mgd1.size();
  // The limits stop the sink in different steps: at once, inside the 3-byte header, right after
  // it, inside the first trailer (bytes 59 and 60), inside the second file's header block (89 to
  // 104), and at the last byte of the final trailer.
  for (size_t limit : {size_t{0}, size_t{2}, size_t{3}, size_t{60}, size_t{100}, full - 1}) {
    SCOPED_TRACE(limit);
    MemorySource source(fds);
    MemorySink sink(limit);
    EXPECT_EQ(WalkAndConvert(source, Layout::kFds, 1, sink), RunEnd::kCannotWrite);
  }
  // Here the limits fall before the FDS file header, right after it, inside the second file's
  // header block (94 to 109), and one byte short of the full 65516. The last one is met while
  // writing the zero fill, as the blocks end at 4597.
  for (size_t limit : {size_t{0}, size_t{16}, size_t{100}, size_t{65515}}) {
    SCOPED_TRACE(limit);
    MemorySource source(mgd1);
    MemorySink sink(limit);
    EXPECT_EQ(WalkAndConvert(source, Layout::kMgd1, 1, sink), RunEnd::kCannotWrite);
  }
}

TEST(ConvertTest, FailedReadStopsTheConversion) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const Bytes fds = FdsFile(side);
  const Bytes mgd1 = Mgd1Image(side);
  // The three offsets mean the same in both layouts: 20 lies in the disk information block, 80 in
  // the first file's header block and 100 in the second's.
  for (uint64_t at : {20u, 80u, 100u}) {
    SCOPED_TRACE(at);
    FailingSource fds_source(fds, at);
    FailingSource mgd1_source(mgd1, at);
    MemorySink sink;
    EXPECT_EQ(WalkAndConvert(fds_source, Layout::kFds, 1, sink), RunEnd::kCannotReadBase);
    EXPECT_EQ(WalkAndConvert(mgd1_source, Layout::kMgd1, 1, sink), RunEnd::kCannotReadBase);
  }
}

// Reads like the bytes it is given, but a read of file data over `bad` fails, as a bad sector
// would; it tells how much `sink` held then.
class BadSectorSource : public MemorySource {
 public:
  // Keeps a reference to the sink, which must therefore outlive the source; the test declares the
  // sink first.
  BadSectorSource(const Bytes& bytes, uint64_t bad, const MemorySink& sink)
      : MemorySource(bytes), bad_(bad), sink_(sink) {}
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override {
    // The walk reads headers and single bytes; only the copy reads data in pieces this large.
    if (n > kFileLeadLength + kTrailerLength && offset <= bad_ && bad_ < offset + n) {
      written_at_failure = sink_.bytes().size();
      return false;
    }
    return MemorySource::ReadAt(offset, buf, n, got);
  }
  // SIZE_MAX stands for no failure so far, a size the sink cannot reach, so a test can tell a copy
  // that missed the bad place from one that failed with 0 bytes written.
  size_t written_at_failure = SIZE_MAX;

 private:
  uint64_t bad_;
  const MemorySink& sink_;
};

TEST(ConvertTest, ReadThatFailsWhileCopyingWritesNothingAfterIt) {
  // The lengths are large so that the copy reads the data in pieces above BadSectorSource's size
  // limit. In the FDS file the three data blocks hold their bytes at 91 to 3090, 3108 to 8107 and
  // 8125 to 8524; in the MGD1 image they lie at nearly the same places, so the same three offsets
  // serve both.
  const TestSide side = {{{0x10, 3000}, {0x20, 5000}}, true, {0x30, 400}};
  const Bytes fds = FdsFile(side);
  const Bytes mgd1 = Mgd1Image(side);
  // In the first file's data, the second's, the extra file's.
  const struct {
    Layout layout;
    const Bytes& base;
    uint64_t bad;
  } cases[] = {
      {Layout::kFds, fds, 100},   {Layout::kFds, fds, 5000},   {Layout::kFds, fds, 8200},
      {Layout::kMgd1, mgd1, 100}, {Layout::kMgd1, mgd1, 5000}, {Layout::kMgd1, mgd1, 8200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad);
    MemorySink sink;
    BadSectorSource source(c.base, c.bad, sink);
    EXPECT_EQ(WalkAndConvert(source, c.layout, 1, sink), RunEnd::kCannotReadBase);
    ASSERT_NE(source.written_at_failure, SIZE_MAX) << "the copy never met the bad sector";
    // The sink must hold exactly what it held when the read failed: no trailer, no fill and no
    // further block may follow a piece that is missing.
    EXPECT_EQ(sink.bytes().size(), source.written_at_failure);
  }
}

TEST(ConvertTest, Mgd1LongerThanAnFdsSideIsNotedAndNotFilled) {
  const TestSide over = {{{0x10, 40000}, {0x20, 40000}}};
  Converted out = ToFds(Mgd1Image(over));
  EXPECT_EQ(out.end, RunEnd::kDone);
  EXPECT_TRUE(out.notes.over_fds_length);
  EXPECT_EQ(Hex(out.bytes), Hex(FdsBlocks(over)));

  const TestSide exact = {{{0x10, 65516 - 74 - 17}}};
  out = ToFds(Mgd1Image(exact));
  EXPECT_FALSE(out.notes.over_fds_length);
  EXPECT_EQ(out.bytes.size(), 65516u);

  // The extra file counts too: here it alone passes the length, and a side of it fits no place
  // among others.
  const TestSide extra_over = {{{0x10, 65000}}, true, {0x30, 1000}};
  out = ToFds(Mgd1Image(extra_over));
  EXPECT_TRUE(out.notes.over_fds_length);
  EXPECT_EQ(Hex(out.bytes), Hex(FdsBlocks(extra_over)));
  const Bytes extra_over_image = Mgd1Image(extra_over);
  MemorySource base(extra_over_image);
  Side map;
  ASSERT_EQ(WalkSide(base, Layout::kMgd1, 1, 1, &map), WalkStatus::kWhole);
  EXPECT_FALSE(FitsSidePlace(map, Layout::kFds));
}

TEST(ConvertTest, CountedFileThatIsNoFileIsNoted) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const Bytes fds = FdsFile(side);
  // The second file's header block at 16 + 58 + 17 + 3, its data block's code 16 bytes on.
  const size_t second = 16 + 58 + 17 + 3;
  // A counted file is converted on the strength of the file count even when its codes are wrong;
  // the note is what tells of it. In the last case the count says 3 for two files, so the third is
  // read from the zero fill, where its length comes out as 0.
  const struct {
    const char* name;
    Bytes base;
    bool noted;
  } cases[] = {
      {"both codes", fds, false},
      {"a header without its code", With(fds, second, 0x00), true},
      {"a header with its code, a data block without", With(fds, second + 16, 0x00), true},
      {"a count above the files there", FdsFile({side.files, false, {0, 0}, 3}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = ToMgd1(c.base);
    EXPECT_EQ(out.end, RunEnd::kDone);
    EXPECT_EQ(out.notes.not_a_file, c.noted);
  }
}

TEST(ConvertTest, FilesAfterTheExtraFileAreNotedNotConverted) {
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  const Bytes next = FileBlocks({0x40, 6});
  Converted out = ToMgd1(PaddedTo(Join(FdsBlocks(side), next), 65516));
  EXPECT_EQ(out.end, RunEnd::kDone);
  EXPECT_TRUE(out.notes.files_follow);
  EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(side)));

  // Bytes that only start like a file are no further file.
  out = ToMgd1(Join(FdsBlocks(side), Bytes(next.begin(), next.end() - 1)));
  EXPECT_FALSE(out.notes.files_follow);
  const TestSide no_extra = {side.files};
  out = ToMgd1(Join(Join(FdsBlocks(no_extra), Bytes(17, 0)), next));
  EXPECT_FALSE(out.notes.files_follow);
}

TEST(ConvertTest, FilesAfterTheExtraFileAreLookedForUpTo255) {
  TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  Bytes fds = FdsBlocks(side);
  for (int i = 0; i < 256; ++i) Append(fds, FileBlocks({static_cast<uint8_t>(i), 0}));
  MemorySource base(fds);
  Side map;
  ASSERT_EQ(WalkSide(base, Layout::kFds, 1, 1, &map), WalkStatus::kWhole);
  EXPECT_EQ(FilesOfRole(map, FileRole::kFurther), 255u);
  EXPECT_TRUE(NotesOf(map, DefaultTarget(map.layout)).files_follow);
}

TEST(ConvertTest, SecondSideIsNotedNotConverted) {
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  const TestSide other = {{{0x50, 7}}};
  const Bytes second = FdsFile(other);
  // The second file's own 16-byte header is cut off, so its side starts at 16 + 65500 = 65516,
  // where the second side of an FDS file belongs.
  const Bytes two_sides = Join(FdsFile(side), Bytes(second.begin() + 16, second.end()));
  Converted out = ToMgd1(two_sides);
  EXPECT_EQ(out.end, RunEnd::kDone);
  EXPECT_TRUE(out.notes.more_sides);
  EXPECT_FALSE(out.notes.files_follow);
  EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(side)));

  // Without the FDS file header the second side follows the first at once.
  const Bytes headerless(two_sides.begin() + 16, two_sides.end());
  out = HeaderlessToMgd1(headerless);
  EXPECT_TRUE(out.notes.more_sides);
  EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(side)));

  // Only a disk information block with the identification string starts a side.
  Bytes damaged = two_sides;
  // The second side's block code is at 65516 and its string starts one byte later, so this changes
  // a character of the string and leaves the code as it was.
  damaged[65516 + 5] = 'X';
  EXPECT_FALSE(ToMgd1(damaged).notes.more_sides);
  EXPECT_FALSE(ToMgd1(FdsFile(side)).notes.more_sides);
}

TEST(ConvertTest, BytesAfterTheConvertedBlocksAreNotedWhenNotZero) {
  const TestSide side = {{{0x10, 3}}};
  const TestSide with_extra = {side.files, true, {0x30, 4}};
  const Bytes further = FileBlocks({0x40, 6});
  const auto with_byte = [](Bytes bytes, size_t at) {
    bytes.at(at) = 0x5A;
    return bytes;
  };
  Bytes not_quite_extra = FileBlocks({0x30, 4});
  not_quite_extra[16] = 0x00;
  Bytes uncounted = Mgd1Image(with_extra);
  uncounted[2] = 0x81;
  const struct {
    const char* name;
    Layout layout;
    Bytes base;
    bool data_follows;
    bool files_follow;
    Bytes expected;
  } cases[] = {
      {"FDS zero fill", Layout::kFds, FdsFile(side), false, false, Mgd1Image(side)},
      {"FDS last byte of the side", Layout::kFds, with_byte(FdsFile(side), 65515), true, false,
       Mgd1Image(side)},
      {"FDS byte past the side", Layout::kFds, Join(FdsFile(side), Bytes{0x5A}), false, false,
       Mgd1Image(side)},
      {"FDS a further file, then zeros", Layout::kFds,
       PaddedTo(Join(FdsBlocks(with_extra), further), 65516), false, true, Mgd1Image(with_extra)},
      {"FDS a further file, then a byte", Layout::kFds,
       with_byte(PaddedTo(Join(FdsBlocks(with_extra), further), 65516), 65000), true, true,
       Mgd1Image(with_extra)},
      {"FDS what only starts like an extra file", Layout::kFds,
       PaddedTo(Join(FdsBlocks(side), not_quite_extra), 65516), true, false, Mgd1Image(side)},
      {"MGD1 trailers that are not zero", Layout::kMgd1, Mgd1Image(with_extra, 0xEE), false, false,
       FdsFile(with_extra)},
      {"MGD1 a byte after the last trailer", Layout::kMgd1,
       Join(Mgd1Image(side), Bytes{0, 0, 0x5A}), true, false, FdsFile(side)},
      // A file the image does not count is dropped as a file, not as data.
      {"MGD1 an extra file the file-count byte does not count", Layout::kMgd1, uncounted, false,
       true, FdsFile(side)},
      {"MGD1 an uncounted extra file, then a byte", Layout::kMgd1,
       Join(uncounted, Bytes{0, 0, 0x5A}), true, true, FdsFile(side)},
      // What follows an image is looked at for 1 MiB, never read to its end.
      {"MGD1 a byte at the last place looked at", Layout::kMgd1,
       Join(Mgd1Image(side), With(Bytes(1 << 20, 0), (1 << 20) - 1, 0x5A)), true, false,
       FdsFile(side)},
      {"MGD1 a byte past the places looked at", Layout::kMgd1,
       Join(Mgd1Image(side), With(Bytes((1 << 20) + 1, 0), 1 << 20, 0x5A)), false, false,
       FdsFile(side)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = ConvertBytes(c.base, c.layout);
    EXPECT_EQ(out.end, RunEnd::kDone);
    EXPECT_EQ(out.notes.data_follows, c.data_follows);
    EXPECT_EQ(out.notes.files_follow, c.files_follow);
    EXPECT_EQ(Hex(out.bytes), Hex(c.expected));
  }
}

// `bytes` less its last `n`.
Bytes Less(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.end() - n); }

TEST(ConvertTest, SideJoinsTheSidesOfAnFdsFileKeepingEveryOtherByte) {
  const TestSide a = {{{0x10, 3}}};
  const TestSide b = {{{0x20, 300}}, true, {0x21, 4}};
  const TestSide c = {{{0x30, 7}, {0x31, 0}}};
  const Bytes ab = FdsSides({a, b});
  const Bytes abb = FdsSides({a, b, b});
  const Bytes tail = Pattern(5000, 0x77);
  const Bytes ac = FdsSides({a, c});
  const Bytes headerless_ab(ab.begin() + 16, ab.end());
  const Bytes headerless_ac(ac.begin() + 16, ac.end());
  // Side 2 of three that is blank: zeros where its blocks were, the header counting three.
  Bytes blank_middle = abb;
  std::fill(blank_middle.begin() + 16 + 65500, blank_middle.begin() + 16 + 2 * 65500, 0);
  Bytes blank_middle_c = FdsSides({a, b, c});
  std::fill(blank_middle_c.begin() + 16 + 65500, blank_middle_c.begin() + 16 + 2 * 65500, 0);
  Bytes blank_first = ab;
  std::fill(blank_first.begin() + 16, blank_first.begin() + 16 + 65500, 0);
  const Bytes headerless_blank_first(blank_first.begin() + 16, blank_first.end());
  const Bytes cb = FdsSides({c, b}), c_alone = FdsSides({c});
  const Bytes headerless_cb(cb.begin() + 16, cb.end());
  // "FDS", 0x1A, then the identification string where an MGD1 image holds it, then zeros.
  Bytes marked_mgd1 = Join({'F', 'D', 'S', 0x1A}, Bytes(kIdString, kIdString + kIdLength));
  marked_mgd1.resize(65516, 0);
  const struct {
    const char* name;
    Bytes kept;
    unsigned side;
    Bytes expected;
  } cases[] = {
      {"into nothing", {}, 1, FdsSides({c})},
      {"into no FDS file", {'t', 'e', 'x', 't'}, 1, FdsSides({c})},
      {"in place of the second", ab, 2, ac},
      {"in place of the first", ab, 1, FdsSides({c, b})},
      {"after the last", ab, 3, FdsSides({a, b, c})},
      {"after a side without fill", FdsBlocks(a), 2, FdsSides({a, c})},
      {"after the last, over zeros", Join(FdsBlocks(a), Bytes(70000, 0)), 2, FdsSides({a, c})},
      {"the first of three damaged", With(abb, 16, 0), 2, With(FdsSides({a, c, b}), 16, 0)},
      {"the second of three damaged", With(abb, 16 + 65500, 0), 3,
       With(FdsSides({a, b, c}), 16 + 65500, 0)},
      {"a blank side kept", blank_middle, 3, blank_middle_c},
      {"bytes after the last side", Join(FdsSides({a}), tail), 1, Join(FdsSides({c}), tail)},
      {"a short last side", Less(ab, 1000), 1, Less(FdsSides({c, b}), 1000)},
      {"a header's other bytes", With(ab, 9, 0x5A), 1, With(FdsSides({c, b}), 9, 0x5A)},
      {"headerless", headerless_ab, 2, headerless_ac},
      // A first side that shows no layout is a side all the same: the others stay.
      {"a blank first side", blank_first, 1, FdsSides({c, b})},
      {"a damaged first side", With(ab, 17 + 5, 'X'), 1, FdsSides({c, b})},
      {"a damaged first side kept", With(ab, 17 + 5, 'X'), 2, With(ac, 17 + 5, 'X')},
      {"a blank first side, headerless", headerless_blank_first, 1, headerless_cb},
      // The header's count changes only to count a side added after the last.
      {"a header counting none", With(ab, 4, 0), 1, With(FdsSides({c, b}), 4, 0)},
      {"a header counting one of two", With(ab, 4, 1), 2, With(ac, 4, 1)},
      {"a header counting more than the file reaches", With(ab, 4, 6), 1,
       With(FdsSides({c, b}), 4, 6)},
      {"a header counting 255", With(ab, 4, 255), 2, With(ac, 4, 255)},
      {"added after a header counting none", With(ab, 4, 0), 3, FdsSides({a, b, c})},
      {"added below a header counting more", With(ab, 4, 6), 3, With(FdsSides({a, b, c}), 4, 6)},
      // The FDS header's mark makes an FDS file, whatever stands where an MGD1 image's string
      // would.
      {"the mark and an MGD1 image's string", marked_mgd1, 1,
       Join(Bytes(marked_mgd1.begin(), marked_mgd1.begin() + 16),
            Bytes(c_alone.begin() + 16, c_alone.end()))},
  };
  const Bytes mgd1 = Mgd1Image(c);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    MemorySource base(mgd1);
    MemorySource kept(k.kept);
    MemorySink out;
    Side map;
    ASSERT_EQ(WalkSide(base, Layout::kMgd1, 1, 1, &map), WalkStatus::kWhole);
    EXPECT_TRUE(FitsSidePlace(map, Layout::kFds));
    FileOfSides file;
    JoinFit fit = JoinFit::kGap;
    ASSERT_TRUE(FindFileOfSides(kept, &file));
    ASSERT_TRUE(CheckJoin(kept, file, k.side, Layout::kFds, &fit));
    EXPECT_EQ(fit, JoinFit::kFits);
    EXPECT_EQ(ConvertIntoSide(map, kept, file, k.side, Layout::kFds, out), ConvertStatus::kDone);
    EXPECT_EQ(Hex(out.bytes()), Hex(k.expected));
    // What the join wrote is found again as the side it was written as.
    MemorySource joined(out.bytes());
    FileOfSides again;
    ASSERT_TRUE(FindFileOfSides(joined, &again));
    EXPECT_GE(again.sides, k.side);
  }
  EXPECT_EQ(FdsSides({a}), FdsFile(a));
}

TEST(ConvertTest, SideThatCannotJoinAFile) {
  const TestSide a = {{{0x10, 3}}};
  const struct {
    const char* name;
    Bytes kept;
    unsigned side;
    JoinFit fit;
  } cases[] = {
      {"a gap in nothing", {}, 2, JoinFit::kGap},
      {"a gap after the last side", FdsSides({a}), 3, JoinFit::kGap},
      {"bytes after the last side", Join(FdsSides({a}), Bytes{0, 0, 9}), 2, JoinFit::kCoversData},
      {"bytes at the end of the place", Join(FdsSides({a}), With(Bytes(65500, 0), 65499, 1)), 2,
       JoinFit::kCoversData},
      {"bytes past the place", Join(FdsSides({a}), With(Bytes(65501, 0), 65500, 1)), 2,
       JoinFit::kFits},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    MemorySource kept(k.kept);
    FileOfSides file;
    JoinFit fit = JoinFit::kFits;
    ASSERT_TRUE(FindFileOfSides(kept, &file));
    ASSERT_TRUE(CheckJoin(kept, file, k.side, Layout::kFds, &fit));
    EXPECT_EQ(fit, k.fit);
  }
}

TEST(ConvertTest, SidesOfAnFdsFileRunToTheLastThatIsMarked) {
  const TestSide a = {{{0x10, 3}}};
  const Bytes two = FdsSides({a, a});
  const Bytes three = FdsSides({a, a, a});
  const Bytes headerless(three.begin() + 16, three.end());
  Bytes blank = three;
  std::fill(blank.begin() + 16 + 65500, blank.begin() + 16 + 2 * 65500, 0);
  const struct {
    const char* name;
    Bytes file;
    Layout layout;
    unsigned sides;
  } cases[] = {
      {"one", FdsFile(a), Layout::kFds, 1},
      {"three", three, Layout::kFds, 3},
      {"the second cut short", Bytes(two.begin(), two.end() - 65500 + 1), Layout::kFds, 2},
      {"a blank side the header counts", blank, Layout::kFds, 3},
      {"a damaged code still starts one", With(With(three, 4, 1), 16 + 65500, 0), Layout::kFds, 3},
      {"a damaged string the header counts", With(three, 16 + 65500 + 5, 'X'), Layout::kFds, 3},
      {"a damaged string among them", With(With(three, 4, 1), 16 + 65500 + 5, 'X'), Layout::kFds,
       3},
      {"a damaged last string", With(With(three, 4, 1), 16 + 2 * 65500 + 5, 'X'), Layout::kFds, 2},
      {"a header that counts more than the file reaches", With(two, 4, 9), Layout::kFds, 2},
      {"a header that counts none", With(two, 4, 0), Layout::kFds, 2},
      {"headerless", headerless, Layout::kHeaderlessFds, 3},
      {"headerless, a blank side among them", With(headerless, 65500 + 5, 0),
       Layout::kHeaderlessFds, 3},
      {"none marked", Bytes(65600, 0), Layout::kHeaderlessFds, 0},
      // The header's side count is one byte: no more sides are counted.
      {"more than 255", FdsSides(std::vector<TestSide>(256, TestSide{})), Layout::kFds, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.file);
    unsigned sides = 99;
    ASSERT_TRUE(CountFileSides(source, c.layout, &sides));
    EXPECT_EQ(sides, c.sides);
  }
}

TEST(ConvertTest, BaseIsRecognisedByItsFirstSideOrAsSidesOfAnFdsFile) {
  const TestSide a = {{{0x10, 3}}};
  const Bytes two = FdsSides({a, a});
  Bytes blank_first = two;
  std::fill(blank_first.begin() + 16, blank_first.begin() + 16 + 65500, 0);
  const Bytes headerless(two.begin() + 16, two.end());
  const Bytes headerless_blank_first(blank_first.begin() + 16, blank_first.end());
  Bytes mark_alone = {'F', 'D', 'S', 0x1A, 2};
  mark_alone.resize(2 * 65500 + 16, 0);
  const struct {
    const char* name;
    Bytes file;
    Layout layout;
    unsigned sides;
    bool first_recognised;
  } cases[] = {
      {"an MGD1 image", Mgd1Image(a), Layout::kMgd1, 1, true},
      {"an FDS file", two, Layout::kFds, 2, true},
      {"a headerless FDS file", headerless, Layout::kHeaderlessFds, 2, true},
      {"a blank first side", blank_first, Layout::kFds, 2, false},
      {"a damaged first side", With(two, 17 + 3, 'X'), Layout::kFds, 2, false},
      {"a blank first side, headerless", headerless_blank_first, Layout::kHeaderlessFds, 2, false},
      {"the header's mark alone, counting two", mark_alone, Layout::kFds, 2, false},
      {"the header's mark over nothing", {'F', 'D', 'S', 0x1A}, Layout::kNeither, 0, false},
      {"zeros", Bytes(3 * 65500, 0), Layout::kNeither, 0, false},
      {"nothing", {}, Layout::kNeither, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.file);
    IdPlaces candidates;
    BaseShape found;
    ASSERT_TRUE(ReadIdPlaces(source, &candidates));
    ASSERT_TRUE(RecogniseBase(source, candidates, &found));
    EXPECT_EQ(found.layout, c.layout);
    EXPECT_EQ(found.sides, c.sides);
    EXPECT_EQ(found.first_recognised, c.first_recognised);
  }
}

// A base that tells how far into it anything was asked for.
class FarthestSource : public ByteSource {
 public:
  explicit FarthestSource(const Bytes& bytes) : inner_(bytes) {}
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override {
    // Takes the bytes asked for, not the bytes got, so a request that runs past the end of the
    // base raises the mark even though the read comes back short.
    farthest_ = std::max(farthest_, offset + n);
    return inner_.ReadAt(offset, buf, n, got);
  }
  uint64_t farthest() const { return farthest_; }

 private:
  MemorySource inner_;
  uint64_t farthest_ = 0;
};

TEST(ConvertTest, RunReadsABaseNoFartherThanItsReach) {
  // The longest of each layout: 255 counted files and an extra file of 65535 bytes each; an MGD1
  // image with a byte in the last place looked at after it, an FDS side with 255 such files after
  // the extra file. A run reads each to its last byte, and not one byte more.
  const TestSide longest = {ManyFiles(255, 65535), true, {0x30, 65535}};
  Bytes mgd1 = Join(Mgd1Image(longest), Bytes(kDataFollowsLook, 0));
  mgd1.back() = 1;
  Bytes fds = FdsBlocks(longest);
  for (unsigned i = 0; i < 255; ++i) {
    const Bytes file = FileBlocks({static_cast<uint8_t>(i), 65535});
    fds.insert(fds.end(), file.begin(), file.end());
  }
  const struct {
    const char* name;
    const Bytes& base;
    Layout layout;
  } cases[] = {{"MGD1", mgd1, Layout::kMgd1}, {"FDS", fds, Layout::kFds}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FarthestSource base(c.base);
    unsigned sides = 0;
    Side map;
    ASSERT_TRUE(CountSides(base, c.layout, &sides));
    ASSERT_EQ(WalkSide(base, c.layout, 1, sides, &map), WalkStatus::kWhole);
    EXPECT_EQ(base.farthest(), c.base.size());
    EXPECT_EQ(BaseReach(c.layout, 1), c.base.size());
    EXPECT_TRUE(NotesOf(map, DefaultTarget(map.layout)).data_follows ||
                FilesOfRole(map, FileRole::kFurther) == 255);
  }
  // Counting the sides of a file of 255 reads the last one's place, whatever the side walked.
  EXPECT_EQ(BaseReach(Layout::kFds, 255), SideOffset(Layout::kFds, 255) + kFdsSideReach);
  EXPECT_GT(BaseReach(Layout::kHeaderlessFds, 1), SideOffset(Layout::kHeaderlessFds, 255));
}

TEST(ConvertTest, FirstSideThatFillsItsLengthBeforeASecond) {
  // Blocks of exactly 65500 bytes: 58 + 17 + 65425.
  const TestSide full = {{{0x10, 65425}}};
  ASSERT_EQ(FdsBlocks(full).size(), 16u + 65500);
  const TestSide other = {{{0x50, 7}}};
  // The first side leaves no zero between itself and the second, which starts at 65516. The second
  // side's bytes must be noted as a side and not as data that follows.
  Converted out = ToMgd1(FdsSides({full, other}));
  EXPECT_TRUE(out.notes.more_sides);
  EXPECT_FALSE(out.notes.data_follows);
  EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(full)));

  // Where a second side would start, the identification string starts one, whatever runs
  // across: sides are found by one rule, as a layout is recognised; a header that counts one
  // side alone finds no other.
  const Bytes second = FdsSides({other});
  // The data runs from 91 to 65590, across the 65516 where a second side would start.
  Bytes across = FdsBlocks({{{0x10, 65500}}});
  // 15 bytes are the disk information block's code and the 14 characters of the string, written
  // here into the middle of the file's data.
  std::copy(second.begin() + 16, second.begin() + 16 + 15, across.begin() + 16 + 65500);
  EXPECT_TRUE(ToMgd1(across).notes.more_sides);
  // The same overlap made by an extra file with no counted one, 74 + 17 + 65500 = 65591 bytes, but
  // with no string at 65516.
  Bytes extra_across = FdsBlocks({{}, true, {0x30, 65500}});
  out = ToMgd1(extra_across);
  EXPECT_EQ(out.end, RunEnd::kDone);
  EXPECT_FALSE(out.notes.more_sides);
}

}  // namespace
}  // namespace dsktwin
