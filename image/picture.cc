#include "image/picture.h"

#include <algorithm>

#include "image/layouts.h"

namespace dsktwin {
namespace {

// The pieces of a walked side, laid one after another from the side's first byte, and cut at
// the end of the file.
class Pieces {
 public:
  Pieces(uint64_t side_start, uint64_t size, std::vector<Piece>* pieces)
      : side_start_(side_start), size_(size), pieces_(*pieces) {}

  // Adds the `length` bytes at `offset` of the file, as far as the file holds them.
  void Add(PieceKind kind, uint64_t offset, uint64_t length, int row, PieceRole role) {
    if (offset >= size_) return;
    length = std::min(length, size_ - offset);
    pieces_.push_back({kind, offset - side_start_, length, row, role});
    end_ = std::max(end_, offset + length);
  }

  // Adds a file's header block and data block, `gap` bytes of trailer between them.
  void AddFile(const FileEntry& file, size_t gap, int row, PieceRole role) {
    const uint64_t header = file.data_offset - gap - kFileHeaderLength;
    Add(PieceKind::kFileHeader, header, kFileHeaderLength, row, role);
    if (gap > 0) Add(PieceKind::kTrailer, header + kFileHeaderLength, gap, row, role);
    Add(PieceKind::kFileData, file.data_offset, 1 + uint64_t{DataLengthOf(file)}, row, role);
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
      pieces_.push_back({PieceKind::kDropped, from - side_start_, last - from, -1, dropped});
    if (held > last)
      pieces_.push_back({PieceKind::kFill, last - side_start_, held - last, -1, dropped});
    const uint64_t absent = std::max(held, last);
    if (to > absent)
      pieces_.push_back({PieceKind::kAbsent, absent - side_start_, to - absent, -1, dropped});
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

}  // namespace

bool PictureSide(ByteSource& base, const SideMap& map, unsigned side, uint64_t size,
                 SidePicture* picture) {
  const bool mgd1 = map.layout == Layout::kMgd1;
  const size_t gap = mgd1 ? kTrailerLength : 0;
  const uint64_t start = mgd1 ? 0 : FdsSideOffset(map.layout, side);
  const PieceRole carried = PieceRole::kCarried;
  picture->pieces.clear();
  Pieces pieces(start, size, &picture->pieces);
  uint64_t at = start;
  if (mgd1) {
    pieces.Add(PieceKind::kImageHeader, 0, kMgd1HeaderLength, -1, carried);
    at = kMgd1HeaderLength;
  }
  pieces.Add(PieceKind::kDiskInfo, at, kDiskInfoLength, -1, carried);
  at += kDiskInfoLength;
  if (mgd1) pieces.Add(PieceKind::kTrailer, at, kTrailerLength, -1, carried);
  at += gap;
  pieces.Add(PieceKind::kFileCount, at, kFileCountBlockLength, -1, carried);
  at += kFileCountBlockLength;
  if (mgd1) pieces.Add(PieceKind::kTrailer, at, kTrailerLength, -1, carried);
  int row = 0;
  for (const FileEntry& file : map.files) {
    pieces.AddFile(file, gap, row++, carried);
    if (mgd1)
      pieces.Add(PieceKind::kTrailer, file.data_offset + 1 + DataLengthOf(file), gap, row - 1,
                 carried);
  }
  if (map.has_extra) {
    const PieceRole role = map.extra_carried ? PieceRole::kExtra : PieceRole::kDropped;
    pieces.AddFile(map.extra, 0, row++, role);
    const uint64_t end = map.extra.data_offset + 1 + DataLengthOf(map.extra);
    if (mgd1 && map.extra_carried)
      pieces.Add(PieceKind::kTrailer, end, kTrailerLength, row - 1, role);
  }
  for (const FileEntry& file : map.further) pieces.AddFile(file, 0, row++, PieceRole::kDropped);
  // An FDS side is its full length; an MGD1 image ends with its blocks, but what follows them is
  // looked at as far as the walk looks.
  const uint64_t to = mgd1 ? pieces.length() + kDataFollowsLook
                           : start + std::max<uint64_t>(kSideLength, pieces.length());
  if (!pieces.AddTail(base, mgd1 ? std::min(to, size) : to)) return false;
  picture->length = pieces.length();
  return true;
}

}  // namespace dsktwin
