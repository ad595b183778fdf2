// The one side model in memory: where a walk finds each block and its trailer in both layouts,
// and what the listing, the picture and the manifest make of it.
#include "image/side.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image/memory_stream.h"
#include "image/picture.h"
#include "image/read_ahead.h"
#include "image/side_files.h"
#include "image/side_map.h"
#include "tests/builders.h"
#include "text/fields.h"
#include "text/json_listing.h"
#include "text/manifest.h"

namespace dsktwin {
namespace {

// A block as a test expects it: kind, offset, length, trailer, file.
struct Want {
  BlockKind kind;
  // Counted from the start of the whole input, not of the side: the second FDS side's blocks start
  // at 65516.
  uint64_t offset;
  // Without the trailer. A data block counts its kind byte too, so a file of 3 bytes has a block
  // of 4 and an empty file a block of 1.
  uint64_t length;
  size_t trailer;
  // The index into the side's files, or -1 for a block that belongs to no file.
  int file;
};

void ExpectBlocks(const Side& side, const std::vector<Want>& want) {
  // A wrong count ends this helper before the loop can index past either list, but the calling
  // test goes on.
  ASSERT_EQ(side.blocks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    const Block& block = side.blocks[i];
    EXPECT_EQ(block.kind, want[i].kind);
    EXPECT_EQ(block.offset, want[i].offset);
    EXPECT_EQ(block.length, want[i].length);
    EXPECT_EQ(block.trailer, want[i].trailer);
    EXPECT_EQ(block.file, want[i].file);
  }
}

TEST(SideTest, WalkFindsEachBlockWithItsFramingInBothLayouts) {
  // Two counted files of 3 and 0 bytes, then an extra file of 4. The empty one checks that a data
  // block of nothing but its kind byte is still found.
  const TestSide side = {{{0x10, 3}, {0x20, 0}}, true, {0x30, 4}};
  using K = BlockKind;
  {
    SCOPED_TRACE("MGD1: a trailer after each block, none inside the extra file");
    const Bytes image = Mgd1Image(side, 0x77);
    MemorySource base(image);
    Side walked;
    ASSERT_EQ(WalkSide(base, Layout::kMgd1, 1, 1, &walked), WalkStatus::kWhole);
    // Each offset is the one before plus length and trailer: 3 + 56 + 2 = 61, then 61 + 2 + 2 =
    // 65. The extra file's header has no trailer, so its data follows at 110 + 16 = 126.
    ExpectBlocks(walked, {{K::kImageHeader, 0, 3, 0, -1},
                          {K::kDiskInfo, 3, 56, 2, -1},
                          {K::kFileCount, 61, 2, 2, -1},
                          {K::kFileHeader, 65, 16, 2, 0},
                          {K::kFileData, 83, 4, 2, 0},
                          {K::kFileHeader, 89, 16, 2, 1},
                          {K::kFileData, 107, 1, 2, 1},
                          {K::kFileHeader, 110, 16, 0, 2},
                          {K::kFileData, 126, 5, 2, 2}});
    // The end takes in the last trailer: 126 + 5 + 2 = 133.
    EXPECT_EQ(walked.blocks_end, image.size());
    // The trailers the image holds are kept where a block follows them.
    EXPECT_EQ(Hex(Bytes(walked.disk_info_trailer, walked.disk_info_trailer + 2)), "7777");
    EXPECT_EQ(Hex(Bytes(walked.file_count_trailer, walked.file_count_trailer + 2)), "7777");
    EXPECT_EQ(Hex(Bytes(walked.files[1].data_trailer, walked.files[1].data_trailer + 2)), "7777");
    ASSERT_EQ(walked.files.size(), 3u);
    // The data starts one byte into its block, past the kind byte: 83 + 1.
    EXPECT_EQ(walked.files[0].data_offset, 84u);
    EXPECT_EQ(walked.files[2].role, FileRole::kExtra);
    EXPECT_TRUE(walked.files[2].counted);
    EXPECT_FALSE(walked.count_byte_given);
  }
  {
    SCOPED_TRACE("FDS, second side: blocks back to back from the side's place");
    const Bytes file = FdsSides({TestSide{}, side});
    MemorySource base(file);
    Side walked;
    ASSERT_EQ(WalkSide(base, Layout::kFds, 2, 2, &walked), WalkStatus::kWhole);
    // The second side starts after the 16-byte file header and one full side of 65500 bytes,
    // however few of those the first side's blocks fill.
    const uint64_t s = 16 + 65500;
    EXPECT_EQ(walked.start, s);
    ExpectBlocks(walked, {{K::kDiskInfo, s, 56, 0, -1},
                          {K::kFileCount, s + 56, 2, 0, -1},
                          {K::kFileHeader, s + 58, 16, 0, 0},
                          {K::kFileData, s + 74, 4, 0, 0},
                          {K::kFileHeader, s + 78, 16, 0, 1},
                          {K::kFileData, s + 94, 1, 0, 1},
                          {K::kFileHeader, s + 95, 16, 0, 2},
                          {K::kFileData, s + 111, 5, 0, 2}});
    // 111 + 5: the length runs from the side's own start and ends with its last block, leaving out
    // the filling after it.
    EXPECT_EQ(BlocksLength(walked, Layout::kFds), 116u);
    EXPECT_FALSE(walked.next_side);
  }
}

TEST(SideTest, MgdImageThatLeavesItsExtraFileOutIsStillFramed) {
  Bytes image = Mgd1Image({{{0x10, 3}}, true, {0x30, 4}});
  // This is the last byte of the three-byte image header. The extra file's blocks stay in the
  // image, so the walk must find them without the count's help.
  image[2] = 0x81;  // counts the one counted file only
  MemorySource base(image);
  Side walked;
  ASSERT_EQ(WalkSide(base, Layout::kMgd1, 1, 1, &walked), WalkStatus::kWhole);
  ASSERT_EQ(walked.files.size(), 2u);
  EXPECT_FALSE(walked.files[1].counted);
  // The walk keeps the uncounted file in its list, marked as such; CarriedSide is what drops it,
  // which takes the list from two files to one.
  EXPECT_FALSE(Carried(walked.files[1]));
  EXPECT_EQ(CarriedSide(walked).files.size(), 1u);
  // Given as the image holds it, which the files alone would not give.
  EXPECT_FALSE(walked.count_byte_given);
  EXPECT_EQ(FileCountByteOf(walked), 0x81);
}

// A base that counts what is asked of it.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(const Bytes& bytes) : base_(bytes) {}
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override {
    ++reads;
    // Adds what was asked for, not what was delivered, so a window that reaches past the end
    // counts in full.
    asked += n;
    return base_.ReadAt(offset, buf, n, got);
  }
  size_t reads = 0;
  uint64_t asked = 0;

 private:
  MemorySource base_;
};

TEST(SideTest, ReadWindowGrowsWhileReadsFollowEachOtherAndOnlyThen) {
  const Bytes bytes = Pattern(size_t{1} << 20, 0x21);
  uint8_t buf[32];
  size_t got = 0;
  {
    SCOPED_TRACE("reads that follow each other, from the start and from further on");
    for (const uint64_t from : {uint64_t{0}, uint64_t{300000}}) {
      CountingSource base(bytes);
      ReadAhead ahead(base);
      // Steps of 4000 bytes give 17 reads, the last ending 64,032 bytes after the first began.
      // Windows of 4, 8, 16 and 32 KiB laid end to end cover only 61,440 bytes, so a fifth is
      // needed.
      for (uint64_t at = from; at + sizeof(buf) <= from + 65536; at += 4000) {
        ASSERT_TRUE(ahead.ReadAt(at, buf, sizeof(buf), &got));
        ASSERT_EQ(got, sizeof(buf));
        EXPECT_EQ(Hex(Bytes(buf, buf + got)),
                  Hex(Bytes(bytes.begin() + at, bytes.begin() + at + got)));
      }
      // The start's largest window at once; further on, 4, 8, 16, 32 and 64 KiB.
      EXPECT_EQ(base.reads, from == 0 ? 1u : 5u);
    }
  }
  {
    SCOPED_TRACE("a file of two FDS sides, read whole by its first read");
    // 16 + 2 * 65500 = 131,016 bytes. The reads below jump to the second side, back to byte 7, to
    // the last byte and past the end, and none of them may reach the base again.
    const Bytes two(kFdsHeaderLength + 2 * kSideLength, 0x5A);
    CountingSource base(two);
    ReadAhead ahead(base);
    for (uint64_t at : {uint64_t{0}, uint64_t{kFdsHeaderLength + kSideLength}, uint64_t{7},
                        uint64_t{two.size() - 1}, uint64_t{two.size() + 4096}})
      ASSERT_TRUE(ahead.ReadAt(at, buf, sizeof(buf), &got));
    EXPECT_EQ(base.reads, 1u);
  }
  {
    SCOPED_TRACE("reads far apart, as the largest side's headers stand");
    CountingSource base(bytes);
    ReadAhead ahead(base);
    // The step of 65,552 is a 16-byte file header and a data block of one kind byte and 65,535
    // bytes.
    for (uint64_t at = 0; at + sizeof(buf) <= bytes.size(); at += 65552)
      ASSERT_TRUE(ahead.ReadAt(at, buf, sizeof(buf), &got));
    // The first at the start; each other no more than a page.
    EXPECT_EQ(base.asked, kReadAheadMost + (base.reads - 1) * kReadAheadFirst);
  }
  {
    SCOPED_TRACE("a read longer than the window, and one past the end");
    CountingSource base(bytes);
    ReadAhead ahead(base);
    Bytes long_read(kReadAheadMost);
    ASSERT_TRUE(ahead.ReadAt(7, long_read.data(), long_read.size(), &got));
    EXPECT_EQ(got, long_read.size());
    // The base is asked for just the bytes wanted, with no window added around them.
    EXPECT_EQ(base.asked, long_read.size());
    ASSERT_TRUE(ahead.ReadAt(bytes.size() - 2, buf, sizeof(buf), &got));
    // A read that runs over the end still succeeds and reports the 2 bytes there were out of 32.
    EXPECT_EQ(got, 2u);
  }
}

TEST(SideTest, DataFileNamesKeepTheSafeBytesAndSortByPlace) {
  struct Case {
    const char* name;  // the header's eight name bytes
    // Written with at least two digits: 1 gives "01", while 100 keeps all three.
    unsigned place;
    // Letters, digits, '-' and '_' stay and other bytes become '_', but spaces and dots at the end
    // are dropped: "A.B." gives "A_B". A name with nothing left becomes "file".
    const char* want;
  } cases[] = {
      {"KYODAKU-", 1, "01-KYODAKU-.bin"}, {"az AZ09_", 9, "09-az_AZ09_.bin"},
      {"z{`@[Z  ", 10, "10-z____Z.bin"},  {"A.B.    ", 100, "100-A_B.bin"},
      {"        ", 255, "255-file.bin"},  {"\x01\x7f\x80\xff....", 2, "02-____.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SideFile file;
    // Copies just the eight name bytes; the literal's closing null is not part of the field.
    for (size_t i = 0; i < kFileNameLength; ++i) file.header[kFileNameIndex + i] = c.name[i];
    EXPECT_EQ(DataFileName(c.place, file), c.want);
  }
  SideFile zeros;
  EXPECT_EQ(DataFileName(3, zeros), "03-file.bin");
}

TEST(SideTest, ListingShowsNameBytesPrintableAndEachDataBlockWhole) {
  Bytes fds = FdsFile({{{0x10, 5}}});
  // Eight bytes, the last a null written out. 0x20 and 0x7E are the ends of the printable range
  // and stay, while 0x1F, 0x7F, 0x80 and the null each show as a dot.
  const char name[] = "\x1f Az~\x7f\x80\x00";
  // The first file's header block stands at 16 + 56 + 2 = 74 in the file.
  for (size_t i = 0; i < kFileNameLength; ++i) fds[16 + 58 + kFileNameIndex + i] = name[i];
  MemorySource base(fds);
  Side walked;
  ASSERT_EQ(WalkSide(base, Layout::kFds, 1, 1, &walked), WalkStatus::kWhole);
  const std::vector<FileRow> rows = FileRows(walked);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, ". Az~...");
  // The row gives the data's length alone; the JSON block below counts the kind byte as well and
  // gives 6.
  EXPECT_EQ(rows[0].length, "5");
  const nlohmann::json listing = nlohmann::json::parse(
      ListingJson(Layout::kFds, {{walked, NotesOf(walked, DefaultTarget(walked.layout)), {}}}));
  const nlohmann::json& blocks = listing["sides"][0]["files"][0]["blocks"];
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["offset"], 16 + 58);
  EXPECT_EQ(blocks[0]["length"], 16);
  EXPECT_EQ(blocks[1]["kind"], "file_data");
  EXPECT_EQ(blocks[1]["offset"], 16 + 58 + 16);
  EXPECT_EQ(blocks[1]["length"], 1 + 5);
}

TEST(SideTest, ListingAndManifestGiveTheSameDiskInformation) {
  const Bytes image = Mgd1Image({{{0x10, 3}}}, 0x5A);
  MemorySource base(image);
  Side walked;
  ASSERT_EQ(WalkSide(base, Layout::kMgd1, 1, 1, &walked), WalkStatus::kWhole);
  // The tail is measured into the walked side before either text is made from it.
  ASSERT_TRUE(MeasureTail(base, &walked));
  const nlohmann::json listing = nlohmann::json::parse(
      ListingJson(Layout::kMgd1, {{walked, NotesOf(walked, DefaultTarget(walked.layout)), {}}}));
  const nlohmann::json manifest = nlohmann::json::parse(ManifestOf(walked));
  EXPECT_EQ(manifest["disk_info"]["trailer"], "5a5a");
  // Compares the whole objects, so a field that only one of the two texts writes fails as surely
  // as a differing value.
  EXPECT_EQ(listing["sides"][0]["disk_info"], manifest["disk_info"]);
}

TEST(SideTest, PictureHasNoEmptyPiece) {
  // The extra file holds no data, which gives the picture a chance to make a piece of length zero.
  const TestSide side = {{{0x10, 3}}, true, {0x30, 0}};
  const Bytes images[] = {FdsFile(side), FdsBlocks(side), Mgd1Image(side),
                          Join(Mgd1Image(side), {0, 0, 1}), PaddedTo(FdsBlocks(side), 65516 + 5)};
  for (const Bytes& image : images) {
    MemorySource base(image);
    // The first byte alone decides: bare FDS blocks, which lack the file header, are walked as
    // kMgd1 here.
    const Layout layout = image[0] == 'F' ? Layout::kFds : Layout::kMgd1;
    Side walked;
    ASSERT_EQ(WalkSide(base, layout, 1, 1, &walked), WalkStatus::kWhole);
    SidePicture picture;
    ASSERT_TRUE(PictureSide(base, walked, image.size(), &picture));
    // `at` is where the next piece must start. From 0 up to the picture's length this leaves
    // neither gap nor overlap.
    uint64_t at = 0;
    for (const Piece& piece : picture.pieces) {
      EXPECT_GT(piece.length, 0u) << "a piece at " << piece.start;
      EXPECT_EQ(piece.start, at) << "the pieces follow each other";
      at = piece.start + piece.length;
    }
    EXPECT_EQ(at, picture.length);
  }
}

TEST(SideTest, ManifestWithoutAFieldItNeedsIsRefused) {
  const Bytes image = Mgd1Image({{{0x10, 3}}});
  MemorySource base(image);
  Side walked;
  ASSERT_EQ(WalkSide(base, Layout::kMgd1, 1, 1, &walked), WalkStatus::kWhole);
  ASSERT_TRUE(MeasureTail(base, &walked));
  const nlohmann::json whole = nlohmann::json::parse(ManifestOf(walked));
  Manifest manifest;
  ManifestError error = ManifestError::kNone;
  std::string field;
  // The unchanged manifest must be accepted first, so that a refusal further down can only come
  // from the field taken out. Each case edits its own copy of `whole`.
  ASSERT_TRUE(ReadManifest(whole.dump(), &manifest, &error, &field));
  // A short name is padded with spaces to its field and no further: the byte after it stays
  // as the block's bytes give it where its own field is left out.
  {
    nlohmann::json doc = whole;
    std::string bytes = doc["disk_info"]["bytes"];
    // The bytes are hex text, two digits each, so a byte's digits start at twice its index. 0x55
    // differs from a space, so padding that ran one byte too far would show.
    bytes.replace(2 * kGameTypeIndex, 2, "55");
    doc["disk_info"]["bytes"] = bytes;
    doc["disk_info"]["game_name"] = "AB";
    doc["disk_info"].erase("game_type");
    ASSERT_TRUE(ReadManifest(doc.dump(), &manifest, &error, &field)) << field;
    const uint8_t* d = manifest.extracted.disk_info;
    // "AB", one space to fill the three-byte name, then the untouched 0x55.
    EXPECT_EQ(Hex(Bytes(d + kGameNameIndex, d + kGameTypeIndex + 1)), "41422055");
  }
  // The disk information block's named fields may all be left out: its bytes stand for them.
  {
    nlohmann::json doc = whole;
    for (const char* key : {"maker_code", "game_name", "game_type", "revision", "side_number",
                            "disk_number", "boot_file", "made_on"})
      doc["disk_info"].erase(key);
    ASSERT_TRUE(ReadManifest(doc.dump(), &manifest, &error, &field)) << field;
    EXPECT_EQ(Hex(Bytes(manifest.extracted.disk_info, manifest.extracted.disk_info + 56)),
              Hex(Bytes(walked.disk_info, walked.disk_info + 56)));
  }
  // A file's fields have no stand-in: each is the file's own.
  for (const char* key : {"name", "number", "id", "kind", "load_address", "data", "role"}) {
    SCOPED_TRACE(key);
    nlohmann::json doc = whole;
    doc["files"][0].erase(key);
    EXPECT_FALSE(ReadManifest(doc.dump(), &manifest, &error, &field));
    EXPECT_EQ(error, ManifestError::kBadField);
    // The error names the field by its path in the document, for example "files[0].name".
    EXPECT_EQ(field, std::string("files[0].") + key);
  }
}

}  // namespace
}  // namespace dsktwin
