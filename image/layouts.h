// The two byte layouts of one disk side: the FDS file layout and the MGD1 layout.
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

// Block codes: the first byte of each block kind.
constexpr uint8_t kDiskInfoCode = 0x01;
constexpr uint8_t kFileCountCode = 0x02;
constexpr uint8_t kFileHeaderCode = 0x03;
constexpr uint8_t kFileDataCode = 0x04;

// Block lengths; a file data block is its code byte plus the data length.
constexpr size_t kDiskInfoLength = 56;
constexpr size_t kFileCountBlockLength = 2;
constexpr size_t kFileHeaderLength = 16;
// Bytes 13 (low) and 14 (high) of a file header block hold the data length.
constexpr size_t kDataLengthLowIndex = 13;
constexpr size_t kDataLengthHighIndex = 14;
// The largest data length that 16 bits hold.
constexpr uint32_t kMaxDataLength = 0xFFFF;
// A file header block and the code of its file data block, read as one run.
constexpr size_t kFileLeadLength = kFileHeaderLength + 1;

// Every block in an MGD1 image is followed by this many trailer bytes, all written as zero.
constexpr size_t kTrailerLength = 2;
// Byte of the block trailers and of the FDS fill.
constexpr uint8_t kFillByte = 0x00;

// FDS file layout.
// The constant 16-byte FDS file header: "FDS", 0x1A, one side, eleven zeros.
constexpr uint8_t kFdsHeader[] = {'F', 'D', 'S', 0x1A, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr size_t kFdsHeaderLength = sizeof(kFdsHeader);
// The disk information block follows the FDS file header directly.
constexpr size_t kFdsDiskInfoOffset = kFdsHeaderLength;
// The identification string follows the disk information block's code.
constexpr size_t kFdsIdOffset = kFdsDiskInfoOffset + 1;
// The file count block follows the disk information block; the count is its second byte.
constexpr size_t kFdsFileCountOffset = kFdsDiskInfoOffset + kDiskInfoLength + 1;
// One side's blocks and fill, as a disk side holds them.
constexpr size_t kSideLength = 65500;
// Header plus one side: the length an FDS file is filled to.
constexpr size_t kFdsSideLength = kFdsHeaderLength + kSideLength;
// An FDS file without the header holds the disk information block at its start.
constexpr size_t kHeaderlessDiskInfoOffset = 0;
constexpr size_t kHeaderlessIdOffset = kHeaderlessDiskInfoOffset + 1;
static_assert(kFdsHeaderLength == 16, "the FDS file header is 16 bytes");
static_assert(kFdsIdOffset == 17 && kFdsFileCountOffset == 73, "FDS offsets");
static_assert(kFdsSideLength == 0xFFEC, "an FDS side is 0xFFEC bytes with its header");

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

// Assembles the little-endian data length of a file header block.
constexpr uint32_t DataLength(const uint8_t* file_header) {
  return static_cast<uint32_t>(file_header[kDataLengthLowIndex]) |
         static_cast<uint32_t>(file_header[kDataLengthHighIndex]) << 8;
}

// The file-count byte for an image that holds `files` files.
constexpr uint8_t FileCountByte(unsigned files) {
  return static_cast<uint8_t>((kFileCountByteBase + files) & 0xFF);
}

}  // namespace dsktwin
