// Builders of disk sides in both layouts, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dsktwin {

using Bytes = std::vector<uint8_t>;

// `n` bytes that differ from their neighbours and from other seeds, so misplaced bytes show.
Bytes Pattern(size_t n, uint8_t seed);

// One file: a file header block and a file data block.
struct TestFile {
  uint8_t seed;     // fills the header's carried bytes and the data
  uint32_t length;  // data length, at most 65535
};

// The blocks of one side: counted files, and at most one extra file after them.
struct TestSide {
  std::vector<TestFile> files;  // the counted files
  bool has_extra = false;       // whether an extra file follows
  TestFile extra = {0, 0};      // the extra file
  int file_count = -1;          // the file count block's count; -1 for files.size()
};

// A file header block and file data block: header bytes 1-12 and 15 carried, length little-endian.
Bytes FileBlocks(const TestFile& file);

// An FDS file of `side`: the 16-byte header and its blocks, with no fill.
Bytes FdsBlocks(const TestSide& side);

// `bytes` followed by zeros up to `length` bytes.
Bytes PaddedTo(Bytes bytes, size_t length);

// `side` as an FDS file filled to a full side.
Bytes FdsFile(const TestSide& side);

// An FDS file of several sides: the header with their number, then each side's blocks filled to
// a full side of 65500 bytes.
Bytes FdsSides(const std::vector<TestSide>& sides);

// `side` as an MGD1 image whose block trailers all hold `trailer`.
Bytes Mgd1Image(const TestSide& side, uint8_t trailer = 0x00);

// The CRC a QD block of the bytes `block` is followed by, worked out a bit at a time.
uint16_t DiskCrc(const Bytes& block);

// The CRC-32 of `bytes` as zlib gives it, worked out a bit at a time.
uint32_t Crc32(const Bytes& bytes);

// A file's data bytes, as FileBlocks writes them after the data block's code.
Bytes DataOf(const TestFile& file);

// `block` followed by its CRC, little-endian.
Bytes WithCrc(const Bytes& block);

// The blocks of `side` as a QD side holds them, each followed by its CRC, with no fill.
Bytes QdBlocks(const TestSide& side);

// A QD file of `sides`, each side's blocks filled to 65536 bytes.
Bytes QdSides(const std::vector<TestSide>& sides);

// `a` followed by `b`.
Bytes Join(Bytes a, const Bytes& b);

// Puts `b` at the end of `a`.
void Append(Bytes& a, const Bytes& b);

// `bytes` as a string of lowercase hex digits, for readable failures.
std::string Hex(const Bytes& bytes);

}  // namespace dsktwin
