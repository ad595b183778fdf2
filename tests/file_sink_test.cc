// The writer of outputs: every byte reaches the file in its place, however the writes and the
// copies that feed it meet its buffer's end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "image/memory_stream.h"
#include "system/file_stream.h"
#include "tests/builders.h"
#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

TEST(FileSinkTest, WritesAndCopiesReachTheFileWholeAcrossItsBuffer) {
  const std::string folder = fixture::MakeTestFolder("sink");
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/out";
  // Far more than the buffer holds, in writes of odd lengths and then with copies all but as long
  // as the buffer between them, so that writes and copies alike fill it.
  const Bytes data = Pattern(size_t{1200} << 10, 0x5C);
  MemorySource source(data.data(), data.size());
  Bytes expected;
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    FileSink sink(fd);
    for (size_t at = 0; at < data.size();) {
      const size_t n = std::min<size_t>(997, data.size() - at);
      ASSERT_TRUE(sink.Write(data.data() + at, n)) << at;
      Append(expected, Bytes(data.begin() + at, data.begin() + at + n));
      at += n;
      // Writes alone past the first buffer, then copies between them.
      if (at < (size_t{300} << 10)) continue;
      const uint64_t copied = std::min<uint64_t>(262000, data.size() - at);
      ASSERT_EQ(sink.Transfer(source, at, copied), copied) << at;
      Append(expected, Bytes(data.begin() + at, data.begin() + at + copied));
      at += copied;
    }
    ASSERT_TRUE(sink.Finish());
    ASSERT_EQ(close(fd), 0);
  }
  EXPECT_TRUE(fixture::ReadFile(path) == expected);
  unlink(path.c_str());
  rmdir(folder.c_str());
}

}  // namespace
}  // namespace dsktwin
