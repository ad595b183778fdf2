/*
 * Builds disk sides byte by byte from a TestSide, in the FDS, MGD1 and QD layouts, and works out
 * the checksums to compare with. The layouts share the same block builders and differ in what
 * stands around the blocks: a header, trailers, CRCs or fill. All content comes from Pattern and
 * the seeds, so the same TestSide gives the same bytes each time.
 */
#include "tests/builders.h"

namespace dsktwin {
namespace {

Bytes DiskInfoBlock() {
  Bytes block = {0x01, '*', 'N', 'I', 'N', 'T', 'E', 'N', 'D', 'O', '-', 'H', 'V', 'C', '*'};
  const Bytes rest = Pattern(41, 0xD1);
  block.insert(block.end(), rest.begin(), rest.end());
  return block;
}

Bytes FileHeader(const TestFile& file) {
  Bytes header = Pattern(16, file.seed);
  header[0] = 0x03;
  // Little-endian over the pattern: a length of 0x1234 puts 0x34 here and 0x12 in the next byte.
  header[13] = static_cast<uint8_t>(file.length & 0xFF);
  header[14] = static_cast<uint8_t>(file.length >> 8);
  return header;
}

Bytes FileData(const TestFile& file) {
  Bytes data = {0x04};
  // The shifted seed, wrapping at 256, keeps the data from starting with the same bytes as the
  // file's header pattern.
  const Bytes rest = Pattern(file.length, static_cast<uint8_t>(file.seed + 0x55));
  data.insert(data.end(), rest.begin(), rest.end());
  return data;
}

// A file_count of 0 or more wins over the real number, so a test can make a side whose count is
// untrue. The extra file is never in it, and 256 files would wrap to 0.
uint8_t CountOf(const TestSide& side) {
  return static_cast<uint8_t>(side.file_count >= 0 ? side.file_count : side.files.size());
}

}  // namespace

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes bytes(n);
  // Steps of 7 alone repeat after 256 bytes; adding i >> 8 makes byte 256 seed + 1 where byte 0 is
  // seed.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

Bytes Join(Bytes a, const Bytes& b) {
  Append(a, b);
  return a;
}

void Append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

Bytes FileBlocks(const TestFile& file) { return Join(FileHeader(file), FileData(file)); }

Bytes FdsBlocks(const TestSide& side) {
  Bytes image = {'F', 'D', 'S', 0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Append(image, DiskInfoBlock());
  Append(image, {0x02, CountOf(side)});
  for (const TestFile& file : side.files) Append(image, FileBlocks(file));
  if (side.has_extra) Append(image, FileBlocks(side.extra));
  return image;
}

Bytes PaddedTo(Bytes bytes, size_t length) {
  // Longer input is returned whole, not cut.
  if (bytes.size() < length) bytes.resize(length, 0x00);
  return bytes;
}

Bytes FdsFile(const TestSide& side) { return PaddedTo(FdsBlocks(side), 65516); }

Bytes FdsSides(const std::vector<TestSide>& sides) {
  Bytes file = {'F', 'D', 'S', 0x1A, static_cast<uint8_t>(sides.size()), 0, 0, 0, 0, 0, 0, 0,
                0,   0,   0,   0};
  for (const TestSide& side : sides) {
    const Bytes blocks = FdsBlocks(side);
    // Each side's own 16-byte header is dropped, as the file has a single one in front.
    Append(file, PaddedTo(Bytes(blocks.begin() + 16, blocks.end()), 65500));
  }
  return file;
}

Bytes Mgd1Image(const TestSide& side, uint8_t trailer) {
  const Bytes t = {trailer, trailer};
  // The file-count byte counts the extra file too.
  const unsigned held = CountOf(side) + (side.has_extra ? 1u : 0u);
  // Two counted files and an extra one give 0x83; the sum wraps to a byte.
  Bytes image = {0x00, 0x00, static_cast<uint8_t>((0x80 + held) & 0xFF)};
  for (const Bytes& block : {DiskInfoBlock(), Bytes{0x02, CountOf(side)}}) {
    Append(image, block);
    Append(image, t);
  }
  for (const TestFile& file : side.files) {
    for (const Bytes& block : {FileHeader(file), FileData(file)}) {
      Append(image, block);
      Append(image, t);
    }
  }
  if (side.has_extra) {
    // Unlike the counted files, the extra file has no trailer between its header and data, just
    // one after both.
    Append(image, FileBlocks(side.extra));
    Append(image, t);
  }
  return image;
}

uint32_t Crc32(const Bytes& bytes) {
  // IEEE 802.3 as zlib gives it: the register from all ones, each bit least significant first,
  // the polynomial reflected, and the register inverted at the end.
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : bytes)
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = ((crc ^ (byte >> bit)) & 1) != 0;
      crc = (crc >> 1) ^ (carry ? 0xEDB88320u : 0u);
    }
  return ~crc;
}

Bytes DataOf(const TestFile& file) {
  const Bytes data = FileData(file);
  return Bytes(data.begin() + 1, data.end());
}

uint16_t DiskCrc(const Bytes& block) {
  // As the disk format's description gives it: a register from 0x8000, each bit shifted in least
  // significant first, then 16 zero bits; a bit at a time, apart from the tool's table.
  uint16_t crc = 0x8000;
  const auto shift = [&](uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = (crc & 1) != 0;
      crc = static_cast<uint16_t>((crc >> 1) | (((byte >> bit) & 1) << 15));
      if (carry) crc ^= 0x8408;
    }
  };
  for (uint8_t byte : block) shift(byte);
  // A bit enters at the top and acts on the register only after 16 shifts, so two zero bytes push
  // the last block bits through. An empty block gives 0x8408: the starting bit reaches the bottom
  // and is carried out once.
  shift(0);
  shift(0);
  return crc;
}

Bytes WithCrc(const Bytes& block) {
  const uint16_t crc = DiskCrc(block);
  return Join(block, {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)});
}

Bytes QdBlocks(const TestSide& side) {
  Bytes blocks = Join(WithCrc(DiskInfoBlock()), WithCrc({0x02, CountOf(side)}));
  std::vector<TestFile> files = side.files;
  // Here the extra file is laid out like the others, each block with its CRC; only the count
  // leaves it out.
  if (side.has_extra) files.push_back(side.extra);
  for (const TestFile& file : files) {
    Append(blocks, WithCrc(FileHeader(file)));
    Append(blocks, WithCrc(FileData(file)));
  }
  return blocks;
}

Bytes QdSides(const std::vector<TestSide>& sides) {
  Bytes file;
  for (const TestSide& side : sides) Append(file, PaddedTo(QdBlocks(side), 65536));
  return file;
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

}  // namespace dsktwin
