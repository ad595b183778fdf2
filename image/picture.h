// The picture of a walked side: each block, trailer and stretch of what follows them, where it
// stands from the side's first byte and what a conversion makes of it.
#pragma once

#include <cstdint>
#include <vector>

#include "image/side.h"
#include "image/stream.h"

namespace dsktwin {

// What a piece of a side is.
enum class PieceKind {
  kImageHeader,  // an MGD1 image's three bytes before its disk information block
  kDiskInfo,
  kFileCount,
  kFileHeader,
  kFileData,
  kTrailer,  // an MGD1 block's two zero bytes
  kCrc,      // a QD block's CRC
  kDropped,  // data after the blocks, up to its last byte other than zero
  kFill,     // zeros after that
  kAbsent,   // what the side's place holds past the end of the file
};

// What a conversion makes of a piece.
enum class PieceRole {
  kCarried,
  kExtra,  // carried as the extra file
  kDropped,
};

// One piece of a side's picture.
struct Piece {
  PieceKind kind;
  uint64_t start;   // from the side's first byte
  uint64_t length;  // as far as the file holds it, but for kAbsent
  int row;          // the listing's row of the file it belongs to; -1 for none
  PieceRole role;
  bool wrong;         // kCrc: not its block's own
  uint16_t stored;    // kCrc: as the side holds it
  uint16_t computed;  // kCrc: its block's own
};

// A side's pieces, one after another, and how far they reach from its first byte.
struct SidePicture {
  uint64_t length = 0;
  std::vector<Piece> pieces;
};

// The picture of the side `walked` of `base`, `size` bytes long: an FDS or QD side to its full
// length, an MGD1 image as far as its blocks and the look for data after them reach; false on a
// read error.
bool PictureSide(ByteSource& base, const Side& walked, uint64_t size, SidePicture* picture);

}  // namespace dsktwin
