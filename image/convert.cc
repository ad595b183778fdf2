#include "image/convert.h"

#include <algorithm>

#include "image/layouts.h"

namespace dsktwin {
namespace {

// Bytes that a sink cannot take straight from the base move through a piece of this size, small
// enough for the stack.
constexpr size_t kCopyPiece = 4096;

// No offset is ever this far: it stands for the end of an input.
constexpr uint64_t kEndOfInput = UINT64_MAX;

// Source of the zero bytes for block trailers and the FDS fill.
constexpr uint8_t kZeros[1024] = {};
static_assert(sizeof(kZeros) >= kTrailerLength, "a trailer comes from the zero bytes");

// One forward pass over the output: the output, its length so far, and why it stopped. Once a
// step fails, the conversion goes no further.
struct Copier {
  ByteSink& out;
  uint64_t written = 0;
  ConvertStatus status = ConvertStatus::kDone;

  bool Fail(ConvertStatus why) {
    status = why;
    return false;
  }

  bool Put(const uint8_t* buf, size_t n) {
    if (!out.Write(buf, n)) return Fail(ConvertStatus::kWriteFailed);
    written += n;
    return true;
  }

  bool PutZeros(uint64_t n) {
    while (n > 0) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof(kZeros)));
      if (!Put(kZeros, k)) return false;
      n -= k;
    }
    return true;
  }

  bool PutTrailer() { return Put(kZeros, kTrailerLength); }

  // Fills with zeros until the output is `length` bytes long; nothing when it is already longer.
  bool FillTo(uint64_t length) { return written >= length || PutZeros(length - written); }

  // Copies up to `n` bytes of `base` at `offset`; `*copied` tells how many there were.
  bool CopySome(ByteSource& base, uint64_t offset, uint64_t n, uint64_t* copied) {
    *copied = out.Transfer(base, offset, n);
    written += *copied;
    uint8_t piece[kCopyPiece];
    while (*copied < n) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - *copied, sizeof(piece)));
      size_t got = 0;
      if (!base.ReadAt(offset + *copied, piece, want, &got))
        return Fail(ConvertStatus::kReadFailed);
      if (!Put(piece, got)) return false;
      *copied += got;
      if (got < want) break;
    }
    return true;
  }

  // Copies a file data block, its code and data, which the walk found whole in `base`.
  bool CopyDataBlock(ByteSource& base, const FileEntry& file) {
    const uint64_t n = 1 + uint64_t{DataLengthOf(file)};
    uint64_t copied = 0;
    return CopySome(base, file.data_offset, n, &copied) &&
           (copied == n || Fail(ConvertStatus::kEndedEarly));
  }

  // The blocks of a side as an FDS file holds them, back to back.
  bool PutFdsBlocks(ByteSource& base, const SideMap& map) {
    if (!Put(map.disk_info, kDiskInfoLength) || !Put(map.file_count_block, kFileCountBlockLength))
      return false;
    for (const FileEntry& file : map.files)
      if (!Put(file.header, kFileHeaderLength) || !CopyDataBlock(base, file)) return false;
    return !map.extra_carried ||
           (Put(map.extra.header, kFileHeaderLength) && CopyDataBlock(base, map.extra));
  }

  // The blocks of a side as an MGD1 image holds them: a trailer after each, none between the
  // extra file's header and data block.
  bool PutMgd1Blocks(ByteSource& base, const SideMap& map) {
    const unsigned held = FileCountOf(map) + (map.extra_carried ? 1 : 0);
    const uint8_t header[kMgd1HeaderLength] = {0, 0, FileCountByte(held)};
    if (!Put(header, sizeof(header)) || !Put(map.disk_info, kDiskInfoLength) || !PutTrailer() ||
        !Put(map.file_count_block, kFileCountBlockLength))
      return false;
    for (const FileEntry& file : map.files)
      if (!PutTrailer() || !Put(file.header, kFileHeaderLength) || !PutTrailer() ||
          !CopyDataBlock(base, file))
        return false;
    if (!PutTrailer()) return false;
    return !map.extra_carried || (Put(map.extra.header, kFileHeaderLength) &&
                                  CopyDataBlock(base, map.extra) && PutTrailer());
  }

  // The bytes of `kept` from where the output stands up to `end`, zeros where it ends sooner.
  bool CopyKeptTo(ByteSource& kept, uint64_t end) {
    uint64_t copied = 0;
    return written >= end || (CopySome(kept, written, end - written, &copied) && FillTo(end));
  }

  // The bytes of `kept` from `offset` to its end, at the same offset of the output.
  bool CopyKeptRest(ByteSource& kept, uint64_t offset) {
    uint64_t copied = 0;
    return CopySome(kept, offset, kEndOfInput - offset, &copied);
  }
};

}  // namespace

Notes NotesOf(const SideMap& map) {
  Notes notes;
  if (map.layout == Layout::kMgd1) {
    notes.over_fds_length = kFdsHeaderLength + FdsBlocksLength(map) > kFdsFileLength;
  } else {
    notes.files_follow = !map.further.empty();
    notes.more_sides = map.next_side;
  }
  notes.not_a_file = std::any_of(map.files.begin(), map.files.end(),
                                 [](const FileEntry& file) { return !HasFileCodes(file); });
  notes.data_follows = map.data_follows;
  return notes;
}

bool FitsAmongSides(const SideMap& map) { return FdsBlocksLength(map) <= kSideLength; }

ConvertStatus Convert(ByteSource& base, const SideMap& map, ByteSink& out) {
  Copier copier{out};
  if (map.layout == Layout::kMgd1) {
    copier.Put(kFdsHeader, kFdsHeaderLength) && copier.PutFdsBlocks(base, map) &&
        copier.FillTo(kFdsFileLength);
  } else {
    copier.PutMgd1Blocks(base, map);
  }
  return copier.status;
}

bool FindJoinedFile(ByteSource& kept, JoinedFile* file) {
  *file = JoinedFile();
  Candidates candidates;
  if (!ReadCandidates(kept, &candidates)) return false;
  const Layout layout = DetectLayout(candidates);
  if (layout != Layout::kFds && layout != Layout::kHeaderlessFds) return true;
  file->layout = layout;
  return CountFdsSides(kept, layout, &file->sides);
}

bool CheckJoin(ByteSource& kept, const JoinedFile& file, unsigned side, JoinFit* fit) {
  *fit = side > file.sides + 1 ? JoinFit::kGap : JoinFit::kFits;
  if (side <= file.sides || *fit == JoinFit::kGap || file.layout == Layout::kNeither) return true;
  const uint64_t start = FdsSideOffset(file.layout, side);
  bool data = false;
  if (!NonZeroIn(kept, start, start + kSideLength, &data)) return false;
  if (data) *fit = JoinFit::kCoversData;
  return true;
}

ConvertStatus ConvertIntoSide(ByteSource& base, const SideMap& map, ByteSource& kept,
                              const JoinedFile& file, unsigned side, ByteSink& out) {
  Copier copier{out};
  if (file.layout == Layout::kNeither) {
    copier.Put(kFdsHeader, kFdsHeaderLength) && copier.PutFdsBlocks(base, map) &&
        copier.FillTo(kFdsFileLength);
    return copier.status;
  }
  const uint64_t start = FdsSideOffset(file.layout, side);
  if (file.layout == Layout::kFds) {
    uint8_t header[kFdsHeaderLength];
    size_t got = 0;
    if (!kept.ReadAt(0, header, sizeof(header), &got)) return ConvertStatus::kReadFailed;
    if (got < sizeof(header)) return ConvertStatus::kEndedEarly;
    header[kFdsSideCountIndex] = static_cast<uint8_t>(std::max(file.sides, side));
    copier.Put(header, sizeof(header));
  }
  copier.status == ConvertStatus::kDone&& copier.CopyKeptTo(kept, start) &&
      copier.PutFdsBlocks(base, map) && copier.FillTo(start + kSideLength) &&
      copier.CopyKeptRest(kept, start + kSideLength);
  return copier.status;
}

}  // namespace dsktwin
