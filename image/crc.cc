#include "image/crc.h"

#include <array>

#include "image/crc_tables.h"

namespace dsktwin {
namespace {

// The reflected polynomial x^16 + x^12 + x^5 + 1.
constexpr uint16_t kPolynomial = 0x8408;

constexpr CrcTables<uint16_t> kTables = MakeCrcTables(kPolynomial);
static_assert(kTables[0][1] == 0x1189 && kTables[0][128] == kPolynomial, "the table of 0x8408");

}  // namespace

uint16_t CrcOf(const uint8_t* bytes, size_t n, uint16_t crc) {
  size_t i = 0;
  for (; i + kCrcSlices <= n; i += kCrcSlices) {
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
  uint64_t length = 0;
  const auto each = [crc](const uint8_t* piece, size_t got) { *crc = CrcOf(piece, got, *crc); };
  return EachCrcPiece(source, offset, n, &length, each) && length == n;
}

}  // namespace dsktwin
