// The CRC-32 of a side's bytes and of each file's data, as catalogues of dumps give them.

#include "image/hash.h"

#include <gtest/gtest.h>

#include <string>

#include "image/memory_stream.h"
#include "image/side_map.h"
#include "tests/builders.h"

namespace dsktwin {
namespace {

// The standard check value for "123456789" ties Crc32Of to the usual CRC-32; after that a second
// function, Crc32, is the yardstick for patterned bytes, whole and in pieces.
TEST(HashTest, Crc32IsZlibsOverEveryLengthAndPiece) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32Of(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32Of(nullptr, 0), 0u);
  const Bytes bytes = Pattern(300, 0x3C);
  // Each length from 0 to 40 is tried, then steps of 37 (77, 114 and on to 299), so short tails
  // are covered one by one.
  for (size_t n = 0; n <= bytes.size(); n += n < 40 ? 1 : 37) {
    SCOPED_TRACE(n);
    const Bytes head(bytes.begin(), bytes.begin() + n);
    EXPECT_EQ(Crc32Of(head.data(), n), Crc32(head));
    // Going on from one piece to the next is the CRC of both.
    for (size_t cut : {size_t{0}, n / 3, n}) {
      // A cut at 0 starts the second call from the CRC of nothing, which is 0; a cut at n gives it
      // no bytes, so it must hand back the CRC it was given.
      const uint32_t first = Crc32Of(head.data(), cut);
      EXPECT_EQ(Crc32Of(head.data() + cut, n - cut, first), Crc32(head));
    }
  }
  MemorySource source(bytes.data(), bytes.size());
  uint32_t crc = 0;
  uint64_t length = 0;
  // Asking for more than the source holds is no failure: from offset 10 of 300 bytes, 1000 are
  // asked for and the length comes back as 290.
  ASSERT_TRUE(Crc32OfSource(source, 10, 1000, &crc, &length));
  EXPECT_EQ(length, bytes.size() - 10);
  EXPECT_EQ(crc, Crc32(Bytes(bytes.begin() + 10, bytes.end())));
}

TEST(HashTest, SideIsHashedOverItsBytesAsTheFileHoldsThemAndEachFileOverItsData) {
  const TestSide small = {{{0x10, 3}, {0x20, 300}}, true, {0x30, 4}};
  const TestSide other = {{{0x41, 7}}};
  const TestSide long_side = {{{0x50, 65535}, {0x51, 2000}}};
  const Bytes one = FdsFile(small);
  Bytes short_file = FdsBlocks(small);
  // Ten zero bytes after the blocks leave the side far short of 65500, so its hashed range must
  // stop at the file's end.
  short_file.resize(short_file.size() + 10);
  const struct {
    const char* name;
    Bytes base;
    Layout layout;
    unsigned side, sides;
    const TestSide& files;
    uint64_t offset, length;
  } cases[] = {
      {"an FDS side, its place", one, Layout::kFds, 1, 1, small, 16, 65500},
      {"an FDS file cut short after its blocks, to its end", short_file, Layout::kFds, 1, 1, small,
       16, short_file.size() - 16},
      {"the second of two FDS sides", FdsSides({small, other}), Layout::kFds, 2, 2, other,
       16 + 65500, 65500},
      {"an FDS side whose blocks pass its place", FdsBlocks(long_side), Layout::kFds, 1, 1,
       long_side, 16, FdsBlocks(long_side).size() - 16},
      {"the second of two QD sides", QdSides({small, other}), Layout::kQd, 2, 2, other, 65536,
       65536},
      {"an MGD1 image, to its end", Join(Mgd1Image(small), Bytes(5, 0)), Layout::kMgd1, 1, 1, small,
       0, Mgd1Image(small).size() + 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource base(c.base.data(), c.base.size());
    Side walked;
    ASSERT_EQ(WalkSide(base, c.layout, c.side, c.sides, &walked), WalkStatus::kWhole);
    SideHashes hashes;
    ASSERT_TRUE(HashSide(base, walked, &hashes));
    EXPECT_EQ(hashes.offset, c.offset);
    EXPECT_EQ(hashes.length, c.length);
    // Keeps the slice below inside the base; a wrong range in the table would otherwise run past
    // its end.
    ASSERT_LE(c.offset + c.length, c.base.size());
    EXPECT_EQ(hashes.crc32, Crc32(Bytes(c.base.begin() + static_cast<long>(c.offset),
                                        c.base.begin() + static_cast<long>(c.offset + c.length))));
    // The extra file comes last, after the counted ones, so `small` must give three CRCs, for 3,
    // 300 and 4 bytes of data.
    std::vector<TestFile> files = c.files.files;
    if (c.files.has_extra) files.push_back(c.files.extra);
    ASSERT_EQ(hashes.data_crc32.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(hashes.data_crc32[i], Crc32(DataOf(files[i])));
  }
}

}  // namespace
}  // namespace dsktwin
