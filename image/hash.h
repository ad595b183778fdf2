// The CRC-32 that catalogues of dumps give (zlib's and PNG's: IEEE 802.3, reflected), of a side's
// bytes as the file holds them and of each file's data, so that a dump can be checked against
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/side.h"
#include "image/stream.h"

namespace dsktwin {

// The CRC-32 of the `n` bytes at `bytes`, going on from `crc` (0 for a first piece).
uint32_t Crc32Of(const uint8_t* bytes, size_t n, uint32_t crc = 0);

// Goes on with `*crc` over the bytes of `source` from `offset`, `most` of them or to its end,
// `*length` telling how many; false on a read error.
bool Crc32OfSource(ByteSource& source, uint64_t offset, uint64_t most, uint32_t* crc,
                   uint64_t* length);

// A side's hashes, and what they are taken over.
struct SideHashes {
  uint64_t offset = 0;               // where the side's bytes start in the base: its first block
  uint64_t length = 0;               // how many there are: its place, or as far as its blocks
                                     // run, to the base's end; an MGD1 image's to its end
  uint32_t crc32 = 0;                // of those bytes
  std::vector<uint32_t> data_crc32;  // of each file's data, as Side::files orders them
};

// How far past its first block the walked side `walked` reaches as the file holds it: its place,
// or as far as its blocks run past it; an MGD1 image as far as its walk could read. The base may
// end before.
uint64_t SideBytesMost(const Side& walked);

// Hashes the walked side `walked` of `base`, over SideBytesMost of its bytes or to the base's end;
// false on a read error.
bool HashSide(ByteSource& base, const Side& walked, SideHashes* hashes);

}  // namespace dsktwin
