// A second, plain reading of one disk side, written apart from the conversions so that fuzzers
// can check them against it. Offsets are spelled out here on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsktwin {

// What a side converts to, as this reading sees it.
struct Walk {
  bool complete = false;            // every byte the blocks call for is in the base
  unsigned file_count = 0;          // the file count block's count, when present
  std::vector<uint8_t> fds_blocks;  // the blocks as an FDS file holds them, header excluded
  std::vector<uint8_t> mgd1;        // the whole MGD1 image, every block trailer 00 00
  bool extra = false;               // an extra file is carried
  bool extra_left_out = false;      // MGD1: an extra file stands that the image does not count
  size_t further = 0;               // FDS: whole files after the extra file, at most 255
  bool data_follows = false;        // bytes other than zero after what is carried, no file's
  bool next_side = false;           // FDS and QD: the file holds a second side
  std::vector<uint8_t> qd;          // the side as QD, each CRC its block's own, to 65536 bytes
  size_t wrong_crcs = 0;            // QD: CRCs read that are not their blocks' own, as noted
};

// Reads the first side of an FDS file whose disk information block stands at `side`: 16 after
// the FDS file header, 0 without it.
Walk WalkFds(const uint8_t* data, size_t size, size_t side = 16);

// Reads an MGD1 image.
Walk WalkMgd1(const uint8_t* data, size_t size);

// Reads the first side of a QD file.
Walk WalkQd(const uint8_t* data, size_t size);

// The CRC after a QD block of the `n` bytes at `block`, a bit at a time as the disk format's
// description gives it.
uint16_t BitCrc(const uint8_t* block, size_t n);

// The FDS file that `walk` converts to: header, blocks, zero fill to a full side.
std::vector<uint8_t> FdsFileOf(const Walk& walk);

// Stops the fuzzer with `what` when `holds` is false.
void Check(bool holds, const char* what);

}  // namespace dsktwin
