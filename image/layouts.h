// The three byte layouts of one disk side: the FDS file layout, the MGD1 layout and QD, a side as
// it stands on the disk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dsktwin {

// The identification string that opens every disk information block after its code byte.
constexpr uint8_t kIdString[] = {'*', 'N', 'I', 'N', 'T', 'E', 'N',
                                 'D', 'O', '-', 'H', 'V', 'C', '*'};
// Length of the identification string; it carries no terminating zero.
constexpr size_t kIdLength = sizeof(kIdString);
static_assert(kIdLength == 14, "the identification string is 14 bytes");

// Block codes: the first byte of each block kind. That of the disk information block (0x01) is
// carried as it stands and never looked at: a side is known by its identification string, its
// files by the last two, and the file count block's code tells a QD side from an FDS one.
constexpr uint8_t kFileCountCode = 0x02;
constexpr uint8_t kFileHeaderCode = 0x03;
constexpr uint8_t kFileDataCode = 0x04;

// Block lengths; a file data block is its code byte plus the data length.
constexpr size_t kDiskInfoLength = 56;
constexpr size_t kFileCountBlockLength = 2;
constexpr size_t kFileHeaderLength = 16;
// Bytes 13 (low) and 14 (high) of a file header block hold the data length.
constexpr size_t kDataLengthIndex = 13;
// The most a data length and a file count can say: they are two bytes and one.
constexpr uint32_t kMaxDataLength = 0xFFFF;
constexpr unsigned kMaxFileCount = 0xFF;
// A file header block and the code of its file data block, as an FDS side holds them.
constexpr size_t kFileLeadLength = kFileHeaderLength + 1;
// The disk information block's code and identification string: what starts a side.
constexpr size_t kSideMarkLength = 1 + kIdLength;

// Fields of the disk information block that a listing shows, by their index in the block.
constexpr size_t kMakerCodeIndex = 15;
constexpr size_t kGameNameIndex = 16;
constexpr size_t kGameNameLength = 3;
constexpr size_t kGameTypeIndex = 19;
constexpr size_t kRevisionIndex = 20;
constexpr size_t kSideNumberIndex = 21;
constexpr size_t kDiskNumberIndex = 22;
constexpr size_t kBootFileIndex = 25;
// Year, month and day, each one byte of two decimal digits.
constexpr size_t kMadeOnIndex = 31;
constexpr size_t kMadeOnLength = 3;
static_assert(kMadeOnIndex + kMadeOnLength <= kDiskInfoLength, "the date lies in the block");

// Fields of the file header block that a listing shows, by their index in the block.
constexpr size_t kFileNumberIndex = 1;
constexpr size_t kFileIdIndex = 2;
constexpr size_t kFileNameIndex = 3;
constexpr size_t kFileNameLength = 8;
// The load address, little-endian like the data length after it.
constexpr size_t kLoadAddressIndex = 11;
constexpr size_t kFileKindIndex = 15;
static_assert(kFileNameIndex + kFileNameLength == kLoadAddressIndex &&
                  kLoadAddressIndex + 2 == kDataLengthIndex,
              "name, load address and data length stand back to back");

// Every block in an MGD1 image is followed by this many trailer bytes, all written as zero.
constexpr size_t kTrailerLength = 2;

// FDS file layout.
// The constant 16-byte FDS file header: "FDS", 0x1A, the number of sides, eleven zeros.
constexpr uint8_t kFdsHeader[] = {'F', 'D', 'S', 0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr size_t kFdsHeaderLength = sizeof(kFdsHeader);
// The FDS file header's first bytes, which mark a file of FDS sides whatever follows them.
constexpr uint8_t kFdsMark[] = {'F', 'D', 'S', 0x1A};
// Where the FDS file header keeps its number of sides.
constexpr size_t kFdsSideCountIndex = 4;
// The first side's disk information block follows the FDS file header directly.
constexpr size_t kFdsDiskInfoOffset = kFdsHeaderLength;
// The identification string follows the disk information block's code.
constexpr size_t kFdsIdOffset = kFdsDiskInfoOffset + 1;
// The file count block follows the disk information block; the count is its second byte.
constexpr size_t kFdsFileCountOffset = kFdsDiskInfoOffset + kDiskInfoLength + 1;
// One side's blocks and zero fill; the sides of an FDS file follow each other at this stride.
constexpr size_t kSideLength = 65500;
// A one-sided FDS file, header included: the length a side is filled to.
constexpr size_t kFdsFileLength = kFdsHeaderLength + kSideLength;
// An FDS file without the header holds its first disk information block at its start.
constexpr size_t kHeaderlessIdOffset = 1;
// The most sides an FDS file names: its side count is one byte, and so is a side number asked.
constexpr unsigned kMaxSides = 255;
static_assert(kFdsHeaderLength == 16, "the FDS file header is 16 bytes");
static_assert(kFdsIdOffset == 17 && kFdsFileCountOffset == 73, "FDS offsets");
static_assert(kFdsFileLength == 0xFFEC, "a one-sided FDS file is 0xFFEC bytes");

// MGD1 layout.
// Two zero bytes, then the file-count byte, before the first block.
constexpr size_t kMgd1HeaderLength = 3;
// Offset of the file-count byte: (0x80 + files held) modulo 256.
constexpr size_t kMgd1FileCountByteOffset = 2;
// The file-count byte counts every file held upward from this base.
constexpr uint8_t kFileCountByteBase = 0x80;
constexpr size_t kMgd1DiskInfoOffset = kMgd1HeaderLength;
constexpr size_t kMgd1IdOffset = kMgd1DiskInfoOffset + 1;
constexpr size_t kMgd1FileCountOffset = kMgd1DiskInfoOffset + kDiskInfoLength + kTrailerLength + 1;
// Length of an MGD1 image that holds no file.
constexpr size_t kMgd1EmptyLength =
    kMgd1HeaderLength + kDiskInfoLength + kTrailerLength + kFileCountBlockLength + kTrailerLength;
static_assert(kMgd1IdOffset == 4 && kMgd1FileCountOffset == 62, "MGD1 offsets");
static_assert(kMgd1EmptyLength == 65, "an MGD1 image without files is 65 bytes");

// QD layout.
// A side as it stands on the disk, each block followed by its CRC, in a place of this length; the
// sides of a QD file follow each other at this stride from its start.
constexpr size_t kQdSideLength = 65536;
// The CRC after each block: two bytes, little-endian, where MGD1 keeps a trailer.
constexpr size_t kCrcLength = 2;
static_assert(kCrcLength == kTrailerLength, "a CRC stands where MGD1 keeps a trailer");
// The file count block's code in a QD side, after the disk information block and its CRC; in an
// FDS file without the header it follows that block at once.
constexpr size_t kQdFileCountOffset = kDiskInfoLength + kCrcLength;
constexpr size_t kHeaderlessFileCountOffset = kDiskInfoLength;
static_assert(kQdFileCountOffset == 58 && kHeaderlessFileCountOffset == 56, "QD offsets");
static_assert(kQdSideLength > kSideLength, "a QD side's place is longer than an FDS side's");

// Assembles the little-endian 16-bit number at `bytes`.
constexpr uint32_t LittleEndian16(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

// The data length of a file header block.
constexpr uint32_t DataLength(const uint8_t* file_header) {
  return LittleEndian16(file_header + kDataLengthIndex);
}

// The file-count byte for an image that holds `files` files.
constexpr uint8_t FileCountByte(unsigned files) {
  return static_cast<uint8_t>((kFileCountByteBase + files) & 0xFF);
}

}  // namespace dsktwin
