#include "image/crc.h"

#include <algorithm>
#include <array>

namespace dsktwin {
namespace {

// The reflected polynomial x^16 + x^12 + x^5 + 1.
constexpr uint16_t kPolynomial = 0x8408;

// Data is read for its CRC in pieces of this size, small enough for the stack.
constexpr size_t kCrcPiece = 16 << 10;

// What each byte value does to the register, and in table k what it does when k more bytes
// follow: eight bytes are taken at once, a table each, rather than one after another.
constexpr int kSlices = 8;

constexpr std::array<std::array<uint16_t, 256>, kSlices> MakeTables() {
  std::array<std::array<uint16_t, 256>, kSlices> tables{};
  for (unsigned value = 0; value < 256; ++value) {
    uint16_t crc = static_cast<uint16_t>(value);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1);
    tables[0][value] = crc;
  }
  for (int k = 1; k < kSlices; ++k)
    for (unsigned value = 0; value < 256; ++value) {
      const uint16_t before = tables[k - 1][value];
      tables[k][value] = static_cast<uint16_t>((before >> 8) ^ tables[0][before & 0xFF]);
    }
  return tables;
}

constexpr std::array<std::array<uint16_t, 256>, kSlices> kTables = MakeTables();
static_assert(kTables[0][1] == 0x1189 && kTables[0][128] == kPolynomial, "the table of 0x8408");

}  // namespace

uint16_t CrcOf(const uint8_t* bytes, size_t n, uint16_t crc) {
  size_t i = 0;
  for (; i + kSlices <= n; i += kSlices) {
    const uint8_t* b = bytes + i;
    // The register stands over the first two bytes; each byte is then as far from the end as
    // its table says.
    const unsigned low = (crc ^ b[0]) & 0xFF;
    const unsigned high = ((crc >> 8) ^ b[1]) & 0xFF;
    crc = static_cast<uint16_t>(kTables[7][low] ^ kTables[6][high] ^ kTables[5][b[2]] ^
                                kTables[4][b[3]] ^ kTables[3][b[4]] ^ kTables[2][b[5]] ^
                                kTables[1][b[6]] ^ kTables[0][b[7]]);
  }
  for (; i < n; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kTables[0][(crc ^ bytes[i]) & 0xFF]);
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
