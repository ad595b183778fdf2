// Recognising the layout of a base file.
#include "image/detect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/memory_stream.h"
#include "tests/builders.h"

namespace dsktwin {
namespace {

Bytes WithIdAt(size_t offset, size_t length) {
  Bytes bytes(length, 'x');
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
