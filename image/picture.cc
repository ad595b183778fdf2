#include "image/picture.h"

#include <algorithm>

#include "image/layouts.h"
#include "image/side_map.h"

namespace dsktwin {
namespace {

// The pieces of a walked side, laid one after another from the side's first byte, and cut at
// the end of the file.
class Pieces {
 public:
  Pieces(uint64_t side_start, uint64_t size, std::vector<Piece>* pieces)
      : side_start_(side_start), size_(size), pieces_(*pieces) {}

  // Adds the `length` bytes at `offset` of the file, as far as the file holds them.
  void Add(PieceKind kind, uint64_t offset, uint64_t length, int row, PieceRole role,
           const BlockCrc* crc = nullptr) {
    if (offset >= size_) return;
    length = std::min(length, size_ - offset);
    const uint16_t stored = crc != nullptr ? crc->held : 0;
    const uint16_t computed = crc != nullptr ? crc->own : 0;
    pieces_.push_back(
        {kind, offset - side_start_, length, row, role, stored != computed, stored, computed});
    end_ = std::max(end_, offset + length);
  }

  // Adds [end of the pieces, `to`) as the data that a conversion drops, up to the last byte
  // other than zero, and the zero fill after it; and past the file's end, what it lacks.
  bool AddTail(ByteSource& base, uint64_t to) {
    const uint64_t from = std::max(end_, side_start_);
    const uint64_t held = std::min(to, size_);
    uint64_t last = from;
    if (!DataEndIn(base, from, held, &last)) return false;
    const PieceRole dropped = PieceRole::kDropped;
    if (last > from)
      pieces_.push_back(
          {PieceKind::kDropped, from - side_start_, last - from, -1, dropped, false, 0, 0});
    if (held > last)
      pieces_.push_back(
          {PieceKind::kFill, last - side_start_, held - last, -1, dropped, false, 0, 0});
    const uint64_t absent = std::max(held, last);
    if (to > absent)
      pieces_.push_back(
          {PieceKind::kAbsent, absent - side_start_, to - absent, -1, dropped, false, 0, 0});
    end_ = std::max(end_, to);
    return true;
  }

  // From the side's first byte to the end of the last piece.
  uint64_t length() const { return end_ > side_start_ ? end_ - side_start_ : 0; }

 private:
  uint64_t side_start_;
  uint64_t size_;
  std::vector<Piece>& pieces_;
  uint64_t end_ = 0;
};

// The piece a block of `kind` is.
PieceKind PieceOf(BlockKind kind) {
  switch (kind) {
    case BlockKind::kImageHeader:
      return PieceKind::kImageHeader;
    case BlockKind::kDiskInfo:
      return PieceKind::kDiskInfo;
    case BlockKind::kFileCount:
      return PieceKind::kFileCount;
    case BlockKind::kFileHeader:
      return PieceKind::kFileHeader;
    case BlockKind::kFileData:
      break;
  }
  return PieceKind::kFileData;
}

// What a conversion makes of `file`.
PieceRole RoleOf(const SideFile& file) {
  if (file.role == FileRole::kCounted) return PieceRole::kCarried;
  return Carried(file) ? PieceRole::kExtra : PieceRole::kDropped;
}

}  // namespace

bool PictureSide(ByteSource& base, const Side& walked, uint64_t size, SidePicture* picture) {
  const bool mgd1 = walked.layout == Layout::kMgd1;
  const bool qd = walked.layout == Layout::kQd;
  picture->pieces.clear();
  Pieces pieces(walked.start, size, &picture->pieces);
  // A QD side's CRCs stand in the order of its blocks, which carry no image header.
  const std::vector<BlockCrc> crcs = qd ? CrcsOf(walked) : std::vector<BlockCrc>();
  size_t crc = 0;
  for (const Block& block : walked.blocks) {
    const PieceRole role = block.file < 0 ? PieceRole::kCarried : RoleOf(walked.files[block.file]);
    pieces.Add(PieceOf(block.kind), block.offset, block.length, block.file, role);
    if (block.trailer == 0) continue;
    pieces.Add(qd ? PieceKind::kCrc : PieceKind::kTrailer, block.offset + block.length,
               block.trailer, block.file, role, qd && crc < crcs.size() ? &crcs[crc] : nullptr);
    ++crc;
  }
  // An FDS or QD side is its place's full length; an MGD1 image ends with its blocks, but what
  // follows them is looked at as far as the walk looks.
  const uint64_t to =
      mgd1 ? pieces.length() + kDataFollowsLook
           : walked.start + std::max<uint64_t>(SidePlaceLength(walked.layout), pieces.length());
  if (!pieces.AddTail(base, mgd1 ? std::min(to, size) : to)) return false;
  picture->length = pieces.length();
  return true;
}

}  // namespace dsktwin
