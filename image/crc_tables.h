// What the QD blocks' CRC-16 and the CRC-32 of catalogues share: the tables a reflected CRC is
// worked out with eight bytes at a time, for a register of any width, and the reading of a
// source's bytes for one.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "image/stream.h"

namespace dsktwin {

// Bytes taken at once, a table each, rather than one after another.
constexpr int kCrcSlices = 8;

// The tables of a register of type `Register` under the reflected `polynomial`.
template <typename Register>
using CrcTables = std::array<std::array<Register, 256>, kCrcSlices>;

// What each byte value does to the register, and in table k what it does when k more bytes
// follow it.
template <typename Register>
constexpr CrcTables<Register> MakeCrcTables(Register polynomial) {
  CrcTables<Register> tables{};
  for (unsigned value = 0; value < 256; ++value) {
    Register crc = static_cast<Register>(value);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<Register>((crc & 1) != 0 ? (crc >> 1) ^ polynomial : crc >> 1);
    tables[0][value] = crc;
  }
  for (int k = 1; k < kCrcSlices; ++k)
    for (unsigned value = 0; value < 256; ++value) {
      const Register before = tables[k - 1][value];
      tables[k][value] = static_cast<Register>((before >> 8) ^ tables[0][before & 0xFF]);
    }
  return tables;
}

// Bytes are read from a source for their CRC in pieces of this size, small enough for the stack.
constexpr size_t kCrcPiece = 16 << 10;

// Calls `each(piece, n)` for the bytes of `source` from `offset`, `most` of them or to its end, a
// piece at a time, `*length` telling how many there were; false on a read error.
template <typename Each>
bool EachCrcPiece(ByteSource& source, uint64_t offset, uint64_t most, uint64_t* length, Each each) {
  uint8_t piece[kCrcPiece];
  *length = 0;
  while (*length < most) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(most - *length, sizeof(piece)));
    size_t got = 0;
    if (!source.ReadAt(offset + *length, piece, want, &got)) return false;
    each(piece, got);
    *length += got;
    if (got < want) break;
  }
  return true;
}

}  // namespace dsktwin
