#include "image/hash.h"

#include <algorithm>
#include <array>

#include "image/crc_tables.h"
#include "image/side_map.h"

namespace dsktwin {
namespace {

// The reflected polynomial of IEEE 802.3.
constexpr uint32_t kPolynomial = 0xEDB88320;

constexpr CrcTables<uint32_t> kTables = MakeCrcTables(kPolynomial);
static_assert(kTables[0][1] == 0x77073096 && kTables[0][128] == kPolynomial, "IEEE's table");

// `a` times `b` modulo the polynomial, both reflected; `a` is never 0.
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = uint32_t{1} << 31;; m >>= 1) {
    if ((a & m) != 0) {
      product ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x to the 2^k modulo the polynomial, for k from 0: a register moved past any number of zero bits
// in as many steps as the number has bits.
constexpr std::array<uint32_t, 64> MakePowers() {
  std::array<uint32_t, 64> powers{};
  powers[0] = uint32_t{1} << 30;
  for (size_t k = 1; k < powers.size(); ++k) powers[k] = MultiplyModP(powers[k - 1], powers[k - 1]);
  return powers;
}

constexpr std::array<uint32_t, 64> kPowers = MakePowers();

// The CRC of bytes whose first stretch has the CRC `first` and whose next `second_length` bytes
// have the CRC `second`, without reading either again.
uint32_t Crc32Joined(uint32_t first, uint32_t second, uint64_t second_length) {
  uint32_t shift = uint32_t{1} << 31;  // x to the 0
  // Each byte is eight bits: 2^3 a step.
  for (size_t k = 3; second_length != 0; second_length >>= 1, ++k)
    if ((second_length & 1) != 0) shift = MultiplyModP(kPowers[k % 32], shift);
  return MultiplyModP(shift, first) ^ second;
}

}  // namespace

uint32_t Crc32Of(const uint8_t* bytes, size_t n, uint32_t crc) {
  crc = ~crc;
  size_t i = 0;
  for (; i + kCrcSlices <= n; i += kCrcSlices) {
    const uint8_t* b = bytes + i;
    // The register stands over the first four bytes; each byte is then as far from the end as
    // its table says.
    const uint32_t over =
        crc ^ (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    crc = kTables[7][over & 0xFF] ^ kTables[6][(over >> 8) & 0xFF] ^
          kTables[5][(over >> 16) & 0xFF] ^ kTables[4][over >> 24] ^ kTables[3][b[4]] ^
          kTables[2][b[5]] ^ kTables[1][b[6]] ^ kTables[0][b[7]];
  }
  for (; i < n; ++i) crc = (crc >> 8) ^ kTables[0][(crc ^ bytes[i]) & 0xFF];
  return ~crc;
}

bool Crc32OfSource(ByteSource& source, uint64_t offset, uint64_t most, uint32_t* crc,
                   uint64_t* length) {
  const auto each = [crc](const uint8_t* piece, size_t got) { *crc = Crc32Of(piece, got, *crc); };
  return EachCrcPiece(source, offset, most, length, each);
}

uint64_t SideBytesMost(const Side& walked) {
  if (walked.layout == Layout::kMgd1) return kMgd1Reach;
  return std::max(walked.blocks_end, walked.start + SidePlaceLength(walked.layout)) - walked.start;
}

bool HashSide(ByteSource& base, const Side& walked, SideHashes* hashes) {
  *hashes = SideHashes();
  hashes->offset = walked.start;
  const uint64_t end = walked.start + SideBytesMost(walked);
  // One pass over the side: each file's data is read once, for its own CRC, which then joins the
  // side's, and the bytes between them for the side's alone.
  uint64_t at = walked.start;
  bool ended = false;
  for (const SideFile& file : walked.files) {
    uint32_t crc = 0;
    uint64_t length = 0;
    if (!Crc32OfSource(*file.data, file.data_offset, file.data_length, &crc, &length) ||
        length != file.data_length)
      return false;
    hashes->data_crc32.push_back(crc);
    // A walked side's data stands in the base, after what came before it.
    const bool within = file.data == &base && file.data_offset >= at && !ended;
    if (!within) continue;
    uint64_t before = 0;
    if (!Crc32OfSource(base, at, file.data_offset - at, &hashes->crc32, &before)) return false;
    hashes->length += before;
    ended = before < file.data_offset - at;
    if (ended) continue;
    hashes->crc32 = Crc32Joined(hashes->crc32, crc, length);
    hashes->length += length;
    at = file.data_offset + length;
  }
  if (ended || at > end) return true;
  uint64_t rest = 0;
  if (!Crc32OfSource(base, at, end - at, &hashes->crc32, &rest)) return false;
  hashes->length += rest;
  return true;
}

}  // namespace dsktwin
