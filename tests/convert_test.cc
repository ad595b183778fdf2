// The two conversions, driven in memory.
#include "image/convert.h"

#include <gtest/gtest.h>

#include "image/memory_stream.h"
#include "image/side_map.h"
#include "tests/builders.h"

namespace dsktwin {
namespace {

struct Converted {
  ConvertStatus status;
  Notes notes;
  Bytes bytes;
};

// Walks the side of `source` whose disk information block stands at `offset` and converts it
// into `sink`; a walk that stops early gives its own status.
ConvertStatus WalkAndConvert(ByteSource& source, Layout layout, uint64_t offset, ByteSink& sink,
                             Notes* notes = nullptr) {
  SideMap map;
  switch (WalkSide(source, layout, offset, &map)) {
    case WalkStatus::kWhole:
      break;
    case WalkStatus::kEndedEarly:
      return ConvertStatus::kEndedEarly;
    case WalkStatus::kReadFailed:
      return ConvertStatus::kReadFailed;
  }
  if (notes != nullptr) *notes = NotesOf(map);
  return Convert(source, map, sink);
}

Converted ConvertBytes(const Bytes& base, Layout layout, uint64_t offset) {
  MemorySource source(base);
  MemorySink sink;
  Converted out;
  out.status = WalkAndConvert(source, layout, offset, sink, &out.notes);
  out.bytes = sink.bytes();
  return out;
}

Converted ToMgd1(const Bytes& base) { return ConvertBytes(base, Layout::kFds, 16); }
Converted HeaderlessToMgd1(const Bytes& base) {
  return ConvertBytes(base, Layout::kHeaderlessFds, 0);
}
Converted ToFds(const Bytes& base) { return ConvertBytes(base, Layout::kMgd1, 3); }

bool HasNote(const Notes& n) {
  return n.over_fds_length || n.files_follow || n.data_follows || n.more_sides;
}

std::vector<TestFile> ManyFiles(size_t count, uint32_t length) {
  std::vector<TestFile> files;
  for (size_t i = 0; i < count; ++i) files.push_back({static_cast<uint8_t>(i), length});
  return files;
}

struct SideCase {
  const char* name;
  TestSide side;
};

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
};

TEST(ConvertTest, FdsToMgd1WritesEveryBlockWithTrailers) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    const Converted out = ToMgd1(FdsFile(c.side));
    EXPECT_EQ(out.status, ConvertStatus::kDone);
    EXPECT_FALSE(HasNote(out.notes));
    EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(c.side)));
  }
}

TEST(ConvertTest, HeaderlessFdsConvertsAsItsHeaderedTwin) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    const Bytes fds = FdsFile(c.side);
    const Bytes headerless(fds.begin() + 16, fds.end());
    const Converted out = HeaderlessToMgd1(headerless);
    EXPECT_EQ(out.status, ConvertStatus::kDone);
    EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(c.side)));
  }
}

TEST(ConvertTest, Mgd1ToFdsDropsTrailersUnreadAndFills) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    const Converted out = ToFds(Mgd1Image(c.side, 0xEE));
    EXPECT_EQ(out.status, ConvertStatus::kDone);
    EXPECT_EQ(out.notes.over_fds_length, FdsBlocks(c.side).size() > 65516);
    EXPECT_FALSE(out.notes.files_follow || out.notes.more_sides);
    EXPECT_EQ(Hex(out.bytes), Hex(FdsFile(c.side)));
  }
}

TEST(ConvertTest, FdsSideSurvivesTheRoundTrip) {
  for (const SideCase& c : kSides) {
    SCOPED_TRACE(c.name);
    const Bytes fds = FdsFile(c.side);
    EXPECT_EQ(Hex(ToFds(ToMgd1(fds).bytes).bytes), Hex(fds));
  }
}

TEST(ConvertTest, KnownImageShapes) {
  const TestSide two = {{{0x10, 3}, {0x20, 5}}};
  Converted out = ToMgd1(FdsFile(two));
  ASSERT_EQ(out.bytes.size(), 115u);
  EXPECT_EQ(Hex(Bytes(out.bytes.begin(), out.bytes.begin() + 6)), "000082012a4e");

  const TestSide with_extra = {two.files, true, {0x30, 4}};
  out = ToMgd1(FdsFile(with_extra));
  ASSERT_EQ(out.bytes.size(), 138u);
  EXPECT_EQ(Hex(Bytes(out.bytes.begin(), out.bytes.begin() + 3)), "000083");
  // The extra file's header and data code stand together right after the last trailer.
  EXPECT_EQ(Hex(Bytes(out.bytes.begin() + 113, out.bytes.begin() + 115)), "0000");
  const Bytes extra = FileBlocks({0x30, 4});
  EXPECT_EQ(Hex(Bytes(out.bytes.begin() + 115, out.bytes.begin() + 132)),
            Hex(Bytes(extra.begin(), extra.begin() + 17)));
  EXPECT_EQ(Hex(Bytes(out.bytes.end() - 2, out.bytes.end())), "0000");

  out = ToMgd1(FdsFile({}));
  EXPECT_EQ(out.bytes.size(), 65u);
  out = ToFds(Mgd1Image({}));
  EXPECT_EQ(out.bytes.size(), 65516u);
  EXPECT_EQ(ToMgd1(FdsFile({ManyFiles(200, 0)})).bytes[2], 0x48);
}

TEST(ConvertTest, DataLengthIsLittleEndian) {
  // Byte 13 is the low byte, byte 14 the high one.
  Bytes fds = FdsBlocks({{{0x10, 256}}});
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
    const Converted out = ToMgd1(Join(FdsBlocks(side), c.tail));
    EXPECT_EQ(out.status, ConvertStatus::kDone);
    EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(side)));
  }
}

TEST(ConvertTest, Mgd1ExtraFileComesBackOnlyWhenTheFileCountByteSaysSo) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const TestSide with_extra = {side.files, true, {0x30, 4}};
  Bytes unannounced = Mgd1Image(with_extra);
  unannounced[2] = 0x82;
  Bytes short_data = Mgd1Image(with_extra);
  short_data.resize(short_data.size() - 3);
  Bytes wrong_code = Mgd1Image(with_extra);
  wrong_code[115 + 16] = 0x00;
  Bytes absent = Mgd1Image(side);
  absent[2] = 0x83;
  const struct {
    const char* name;
    Bytes base;
  } cases[] = {
      {"file-count byte counts the counted files only", unannounced},
      {"extra data runs past the end", short_data},
      {"no data block code", wrong_code},
      {"announced but absent", absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = ToFds(c.base);
    EXPECT_EQ(out.status, ConvertStatus::kDone);
    EXPECT_EQ(Hex(out.bytes), Hex(FdsFile(side)));
  }
}

TEST(ConvertTest, BaseThatEndsEarlyNeverConverts) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const Bytes fds = FdsBlocks(side);
  for (size_t length = 31; length < fds.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(fds.begin(), fds.begin() + length);
    EXPECT_EQ(ToMgd1(cut).status, ConvertStatus::kEndedEarly);
  }
  EXPECT_EQ(ToMgd1(fds).status, ConvertStatus::kDone);

  // The trailer after the last data block is not needed.
  const Bytes mgd1 = Mgd1Image(side);
  for (size_t length = 18; length < mgd1.size() - 2; ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(mgd1.begin(), mgd1.begin() + length);
    EXPECT_EQ(ToFds(cut).status, ConvertStatus::kEndedEarly);
  }
  const Bytes no_last_trailer(mgd1.begin(), mgd1.end() - 2);
  EXPECT_EQ(Hex(ToFds(no_last_trailer).bytes), Hex(FdsFile(side)));
}

TEST(ConvertTest, FailedWriteStopsTheConversion) {
  const TestSide side = {{{0x10, 3}, {0x20, 70000 - 65535}}, true, {0x30, 4}};
  const Bytes fds = FdsFile(side);
  const Bytes mgd1 = Mgd1Image(side);
  const size_t full = mgd1.size();
  for (size_t limit : {size_t{0}, size_t{2}, size_t{3}, size_t{60}, size_t{100}, full - 1}) {
    SCOPED_TRACE(limit);
    MemorySource source(fds);
    MemorySink sink(limit);
    EXPECT_EQ(WalkAndConvert(source, Layout::kFds, 16, sink), ConvertStatus::kWriteFailed);
  }
  for (size_t limit : {size_t{0}, size_t{16}, size_t{100}, size_t{65515}}) {
    SCOPED_TRACE(limit);
    MemorySource source(mgd1);
    MemorySink sink(limit);
    EXPECT_EQ(WalkAndConvert(source, Layout::kMgd1, 3, sink), ConvertStatus::kWriteFailed);
  }
}

// Reads like the bytes it is given until `fail_at` bytes have been read, then fails.
class FailingSource : public MemorySource {
 public:
  FailingSource(const Bytes& bytes, uint64_t fail_at) : MemorySource(bytes), fail_at_(fail_at) {}
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override {
    if (offset + n > fail_at_) return false;
    return MemorySource::ReadAt(offset, buf, n, got);
  }

 private:
  uint64_t fail_at_;
};

TEST(ConvertTest, FailedReadStopsTheConversion) {
  const TestSide side = {{{0x10, 3}, {0x20, 5}}};
  const Bytes fds = FdsFile(side);
  const Bytes mgd1 = Mgd1Image(side);
  for (uint64_t at : {20u, 80u, 100u}) {
    SCOPED_TRACE(at);
    FailingSource fds_source(fds, at);
    FailingSource mgd1_source(mgd1, at);
    MemorySink sink;
    EXPECT_EQ(WalkAndConvert(fds_source, Layout::kFds, 16, sink), ConvertStatus::kReadFailed);
    EXPECT_EQ(WalkAndConvert(mgd1_source, Layout::kMgd1, 3, sink), ConvertStatus::kReadFailed);
  }
}

TEST(ConvertTest, Mgd1LongerThanAnFdsSideIsNotedAndNotFilled) {
  const TestSide over = {{{0x10, 40000}, {0x20, 40000}}};
  Converted out = ToFds(Mgd1Image(over));
  EXPECT_EQ(out.status, ConvertStatus::kDone);
  EXPECT_TRUE(out.notes.over_fds_length);
  EXPECT_EQ(Hex(out.bytes), Hex(FdsBlocks(over)));

  const TestSide exact = {{{0x10, 65516 - 74 - 17}}};
  out = ToFds(Mgd1Image(exact));
  EXPECT_FALSE(out.notes.over_fds_length);
  EXPECT_EQ(out.bytes.size(), 65516u);
}

TEST(ConvertTest, FilesAfterTheExtraFileAreNotedNotConverted) {
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  const Bytes next = FileBlocks({0x40, 6});
  Converted out = ToMgd1(Filled(Join(FdsBlocks(side), next), 65516));
  EXPECT_EQ(out.status, ConvertStatus::kDone);
  EXPECT_TRUE(out.notes.files_follow);
  EXPECT_EQ(Hex(out.bytes), Hex(Mgd1Image(side)));

  // Bytes that only start like a file are no further file.
  out = ToMgd1(Join(FdsBlocks(side), Bytes(next.begin(), next.end() - 1)));
  EXPECT_FALSE(out.notes.files_follow);
  const TestSide no_extra = {side.files};
  out = ToMgd1(Join(Join(FdsBlocks(no_extra), Bytes(17, 0)), next));
  EXPECT_FALSE(out.notes.files_follow);
}

TEST(ConvertTest, SecondSideIsNotedNotConverted) {
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  const TestSide other = {{{0x50, 7}}};
  const Bytes second = FdsFile(other);
  const Bytes two_sides = Join(FdsFile(side), Bytes(second.begin() + 16, second.end()));
  Converted out = ToMgd1(two_sides);
  EXPECT_EQ(out.status, ConvertStatus::kDone);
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
  damaged[65516 + 5] = 'X';
  EXPECT_FALSE(ToMgd1(damaged).notes.more_sides);
  EXPECT_FALSE(ToMgd1(FdsFile(side)).notes.more_sides);
}

}  // namespace
}  // namespace dsktwin
