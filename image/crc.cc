#include "image/crc.h"

#include <algorithm>
#include <array>

namespace dsktwin {
namespace {

// The reflected polynomial x^16 + x^12 + x^5 + 1.
constexpr uint16_t kPolynomial = 0x8408;

// Data is read for its CRC in pieces of this size, small enough for the stack.
constexpr size_t kCrcPiece = 16 << 10;

// What each byte value does to the register: a byte at a time, never a bit at a time.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    uint16_t crc = static_cast<uint16_t>(value);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1);
    table[value] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x1189 && kTable[128] == kPolynomial, "the table of 0x8408");

}  // namespace

uint16_t CrcOf(const uint8_t* bytes, size_t n, uint16_t crc) {
  for (size_t i = 0; i < n; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFF]);
  return crc;
}

bool CrcOfSource(ByteSource& source, uint64_t offset, uint64_t n, uint16_t* crc) {
  uint8_t piece[kCrcPiece];
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, sizeof(piece)));
    size_t got = 0;
    if (!source.ReadAt(offset, piece, want, &got) || got != want) return false;
    *crc = CrcOf(piece, got, *crc);
    offset += got;
    n -= got;
  }
  return true;
}

}  // namespace dsktwin
