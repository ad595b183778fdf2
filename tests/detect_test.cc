// Recognising the layout of a base file.
#include "image/detect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/memory_stream.h"
#include "tests/builders.h"

namespace dsktwin {
namespace {

// The 'x' filler cannot match any part of the string, so only the copy placed at `offset` can be
// recognised.
Bytes WithIdAt(size_t offset, size_t length) {
  Bytes bytes(length, 'x');
  // Copies 14 characters without the terminating null; `offset` + 14 must not exceed `length`, or
  // the copy overruns the buffer.
  memcpy(bytes.data() + offset, "*NINTENDO-HVC*", 14);
  return bytes;
}

TEST(DetectTest, LayoutFromWhereTheIdentificationStringStands) {
  Bytes both = WithIdAt(4, 40);
  memcpy(both.data() + 17, "*NINTENDO-HVC*", 14);  // shares its first byte with the MGD1 one
  Bytes almost = WithIdAt(17, 31);
  almost[30] = '!';
  Bytes cut = WithIdAt(17, 31);
  cut.pop_back();
  const Bytes fds = FdsFile({});
  const Bytes headerless(fds.begin() + 16, fds.end());
  Bytes fds_and_headerless = WithIdAt(17, 40);
  memcpy(fds_and_headerless.data() + 1, "*NINTENDO-HVC*", 14);
  // A QD side has its file count code after the disk information block's CRC, at 58; an FDS
  // side without the header, at once after the block, at 56.
  const Bytes qd = QdSides({{{{0x11, 300}}}});
  Bytes headerless_both = headerless;
  headerless_both[58] = 0x02;
  // A QD side whose disk information CRC begins with the file count code, found by trying: two
  // bytes of the block take the CRC through every value.
  Bytes qd_both = qd;
  for (unsigned b = 0; b < 0x10000 && qd_both[56] != 0x02; ++b) {
    qd_both[54] = static_cast<uint8_t>(b >> 8);
    qd_both[55] = static_cast<uint8_t>(b & 0xFF);
    const uint16_t crc = DiskCrc(Bytes(qd_both.begin(), qd_both.begin() + 56));
    qd_both[56] = static_cast<uint8_t>(crc & 0xFF);
    qd_both[57] = static_cast<uint8_t>(crc >> 8);
  }
  ASSERT_EQ(qd_both[56], 0x02);
  Bytes qd_without_code = qd;
  qd_without_code[58] = 0x00;
  const struct {
    const char* name;
    Bytes base;
    Layout layout;
  } cases[] = {
      {"MGD1 image", Mgd1Image({}), Layout::kMgd1},
      {"FDS file", FdsFile({}), Layout::kFds},
      {"both, MGD1 first", both, Layout::kMgd1},
      {"MGD1 string ending at the last byte", WithIdAt(4, 18), Layout::kMgd1},
      {"FDS string ending at the last byte", WithIdAt(17, 31), Layout::kFds},
      {"last byte differs", almost, Layout::kNeither},
      {"FDS string cut short", cut, Layout::kNeither},
      {"headerless FDS file", headerless, Layout::kHeaderlessFds},
      {"headerless string ending at the last byte", WithIdAt(1, 15), Layout::kHeaderlessFds},
      {"FDS before headerless", fds_and_headerless, Layout::kFds},
      {"QD side", qd, Layout::kQd},
      {"headerless with the file count code at both places", headerless_both,
       Layout::kHeaderlessFds},
      {"QD whose disk information CRC starts with the code", qd_both, Layout::kQd},
      {"QD without its file count code", qd_without_code, Layout::kHeaderlessFds},
      {"QD cut before its file count code", Bytes(qd.begin(), qd.begin() + 58),
       Layout::kHeaderlessFds},
      {"empty", {}, Layout::kNeither},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.base);
    IdPlaces candidates;
    ASSERT_TRUE(ReadIdPlaces(source, &candidates));
    EXPECT_EQ(DetectLayout(candidates), c.layout);
  }
}

TEST(DetectTest, CandidateBytesPastTheEndReadAsFF) {
  const Bytes base = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  MemorySource source(base);
  IdPlaces candidates;
  ASSERT_TRUE(ReadIdPlaces(source, &candidates));
  EXPECT_EQ(Hex(Bytes(candidates.mgd1, candidates.mgd1 + 14)), "0405060708090a0b0c0d0e0f1011");
  EXPECT_EQ(Hex(Bytes(candidates.fds, candidates.fds + 14)), "11121314ffffffffffffffffffff");
}

}  // namespace
}  // namespace dsktwin
