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
  uint8_t piece[kCrcPiece];
  *length = 0;
  while (*length < most) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(most - *length, sizeof(piece)));
    size_t got = 0;
    if (!source.ReadAt(offset + *length, piece, want, &got)) return false;
    *crc = Crc32Of(piece, got, *crc);
    *length += got;
    if (got < want) break;
  }
  return true;
}

bool HashSide(ByteSource& base, const Side& walked, SideHashes* hashes) {
  *hashes = SideHashes();
  hashes->offset = walked.start;
  // An FDS or QD side's place, or as far as its blocks run past it; an MGD1 image as far as its
  // walk reaches. The base's end comes first where it is nearer.
  const uint64_t most =
      walked.layout == Layout::kMgd1
          ? kMgd1Reach
          : std::max(walked.blocks_end, walked.start + SidePlaceLength(walked.layout)) -
                walked.start;
  if (!Crc32OfSource(base, walked.start, most, &hashes->crc32, &hashes->length)) return false;
  for (const SideFile& file : walked.files) {
    uint32_t crc = 0;
    uint64_t length = 0;
    if (!Crc32OfSource(*file.data, file.data_offset, file.data_length, &crc, &length) ||
        length != file.data_length)
      return false;
    hashes->data_crc32.push_back(crc);
  }
  return true;
}

}  // namespace dsktwin
