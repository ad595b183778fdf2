// The CRC that follows each block of a QD side, as the drive checks it: CRC-16 over the block's
// bytes, its code included, reflected polynomial 0x8408, data bits least significant first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/stream.h"

namespace dsktwin {

// The register a block's CRC starts from. The disk's own description starts at 0x8000 and passes
// 16 zero bits after the block; a table over the block alone gives the same from here.
constexpr uint16_t kCrcStart = 0x8408;

// The CRC of the `n` bytes at `bytes`, going on from `crc` (kCrcStart for a block's first bytes).
uint16_t CrcOf(const uint8_t* bytes, size_t n, uint16_t crc = kCrcStart);

// Goes on with `*crc` over the `n` bytes of `source` at `offset`, which holds them all; false on
// a read error or where it holds fewer.
bool CrcOfSource(ByteSource& source, uint64_t offset, uint64_t n, uint16_t* crc);

// `crc` as a block's two CRC bytes, little-endian.
inline void PutCrc(uint16_t crc, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(crc & 0xFF);
  bytes[1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace dsktwin
