#include "image/side_map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace dsktwin {
namespace {

// Bytes after the blocks are read in pieces of this size: few reads over a side's fill or a
// megabyte of zeros, and little memory.
constexpr size_t kScanPiece = size_t{64} << 10;
// The piece from the stack where memory cannot be had for a larger one.
constexpr size_t kSmallScanPiece = 4096;
// Within a piece, zeros are told apart a stretch of this many bytes at a time.
constexpr size_t kZeroStretch = 256;

// The MGD1 lead: the image header, the disk information block, its trailer and the file count
// block, read as one run.
constexpr size_t kMgd1LeadLength =
    kMgd1HeaderLength + kDiskInfoLength + kTrailerLength + kFileCountBlockLength;
static_assert(kMgd1LeadLength == kMgd1FileCountOffset + 1,
              "the MGD1 lead ends with the file count");
// The FDS lead: the disk information block and the file count block, which stand together.
constexpr size_t kFdsLeadLength = kDiskInfoLength + kFileCountBlockLength;
static_assert(kFdsDiskInfoOffset + kFdsLeadLength == kFdsFileCountOffset + 1,
              "the FDS lead ends with the file count");
// The most a file's lead takes: a trailer before its header, the header, a trailer, the code.
constexpr size_t kMostFileLead = kTrailerLength + kFileHeaderLength + kTrailerLength + 1;

// One walk over a side: the base, the side it fills in, and why it stopped, the one record of a
// failure. Once a step fails, every later step does nothing and finds nothing.
struct Walker {
  ByteSource& base;
  Side& side;
  WalkStatus status = WalkStatus::kWhole;

  bool ok() const { return status == WalkStatus::kWhole; }

  void Fail(WalkStatus why) {
    if (ok()) status = why;
  }

  // Reads up to `n` bytes at `offset`, fewer only at the end of the base; returns how many.
  size_t ReadSome(uint64_t offset, uint8_t* buf, size_t n) {
    size_t got = 0;
    if (ok() && !base.ReadAt(offset, buf, n, &got)) Fail(WalkStatus::kReadFailed);
    return ok() ? got : 0;
  }

  void ReadExactly(uint64_t offset, uint8_t* buf, size_t n) {
    if (ReadSome(offset, buf, n) != n) Fail(WalkStatus::kEndedEarly);
  }

  // Whether the base holds the `length` bytes at `offset`, told by reading the last of them:
  // what the system reports as a file's size is not always its length.
  bool Holds(uint64_t offset, uint64_t length) {
    uint8_t last = 0;
    return length == 0 || ReadSome(offset + length - 1, &last, 1) == 1;
  }

  // Adds a block of `kind` at `offset`; returns where it and its trailer end.
  uint64_t AddBlock(BlockKind kind, uint64_t offset, uint64_t length, FileRole role, int file) {
    const size_t trailer = TrailerAfter(side.layout, kind, role);
    side.blocks.push_back({kind, offset, length, trailer, file});
    return offset + length + trailer;
  }

  // Adds the file whose header block is at `lead` (read at `offset`), of `role`; returns where
  // its data block and the trailer after it end.
  uint64_t AddFile(const uint8_t* lead, uint64_t offset, FileRole role) {
    SideFile file;
    file.role = role;
    memcpy(file.header, lead, kFileHeaderLength);
    const size_t gap = TrailerAfter(side.layout, BlockKind::kFileHeader, role);
    memcpy(file.header_trailer, lead + kFileHeaderLength, gap);
    file.data_code = lead[kFileHeaderLength + gap];
    file.data = &base;
    file.data_offset = offset + kFileHeaderLength + gap + 1;
    file.data_length = DataLength(file.header);
    // A file's data is read for its CRC now, while the walk's reads follow each other.
    if (side.crcs_read && ok() && !ReadDataCrc(&file))
      Fail(Holds(file.data_offset, file.data_length) ? WalkStatus::kReadFailed
                                                     : WalkStatus::kEndedEarly);
    const int index = static_cast<int>(side.files.size());
    side.files.push_back(file);
    AddBlock(BlockKind::kFileHeader, offset, kFileHeaderLength, role, index);
    return AddBlock(BlockKind::kFileData, file.data_offset - 1, 1 + uint64_t{file.data_length},
                    role, index);
  }

  // Where the trailer before the block at `end` is kept: the last block's own, whichever it is.
  uint8_t* TrailerBefore() {
    if (side.files.empty()) return side.file_count_trailer;
    return side.files.back().data_trailer;
  }

  // Reads a counted file at `end`, the end of the block before it and its trailer; returns where
  // it ends. Reading the next file's header shows that this one's data is whole; after the last
  // file, EndsAfter() does.
  uint64_t CountedFile(uint64_t end) {
    const size_t before = side.blocks.back().trailer;
    const size_t gap = TrailerAfter(side.layout, BlockKind::kFileHeader, FileRole::kCounted);
    uint8_t lead[kMostFileLead];
    ReadExactly(end - before, lead, before + kFileHeaderLength + gap + 1);
    if (!ok()) return end;
    memcpy(TrailerBefore(), lead, before);
    return AddFile(lead + before, end, FileRole::kCounted);
  }

  // Ends the walk early unless the base holds every byte of the blocks before `end`, which the
  // last block's trailer ends: in MGD1 the tail holds that trailer where no block follows.
  void EndsAfter(uint64_t end) {
    const size_t tail = LastTrailerInTail(side.layout) ? side.blocks.back().trailer : 0;
    if (!Holds(0, end - tail)) Fail(WalkStatus::kEndedEarly);
  }

  // Whether a whole file of `role`, its header and data block's code together, starts at `end`,
  // the end of the block before it and its trailer; `*next` is then where it ends. A QD file is
  // whole with its data's CRC.
  bool FileAt(uint64_t end, FileRole role, uint64_t* next) {
    const size_t before = side.blocks.back().trailer;
    const size_t gap = TrailerAfter(side.layout, BlockKind::kFileHeader, role);
    const size_t after =
        LastTrailerInTail(side.layout) ? 0 : TrailerAfter(side.layout, BlockKind::kFileData, role);
    const size_t lead_length = before + kFileLeadLength + gap;
    uint8_t lead[kMostFileLead];
    if (ReadSome(end - before, lead, lead_length) < lead_length ||
        lead[before] != kFileHeaderCode ||
        lead[before + kFileHeaderLength + gap] != kFileDataCode ||
        !Holds(end + kFileLeadLength + gap, DataLength(lead + before) + after))
      return false;
    memcpy(TrailerBefore(), lead, before);
    *next = AddFile(lead + before, end, role);
    return true;
  }

  // Finds the extra file that may follow the counted ones at `end`, and the whole files that may
  // follow it; returns where the last of them ends.
  uint64_t FilesAfter(uint64_t end) {
    if (ok() && FileAt(end, FileRole::kExtra, &end))
      for (size_t further = 0; further < kMaxFurtherFiles && FileAt(end, FileRole::kFurther, &end);)
        ++further;
    return end;
  }

  // Reads the last block's trailer where it belongs to the side: a QD block's CRC.
  void LastTrailer(uint64_t end) {
    const size_t trailer = side.blocks.back().trailer;
    if (!LastTrailerInTail(side.layout) && trailer > 0)
      ReadExactly(end - trailer, TrailerBefore(), trailer);
  }

  // Whether a byte other than zero stands in [from, to) of the base.
  bool NonZeroIn(uint64_t from, uint64_t to) {
    bool found = false;
    if (ok() && !dsktwin::NonZeroIn(base, from, to, &found)) Fail(WalkStatus::kReadFailed);
    return ok() && found;
  }
};

WalkStatus WalkMgd1(Walker& walk) {
  Side& side = walk.side;
  uint8_t lead[kMgd1LeadLength];
  walk.ReadExactly(0, lead, sizeof(lead));
  if (!walk.ok()) return walk.status;
  memcpy(side.lead, lead, sizeof(side.lead));
  side.file_count_byte = lead[kMgd1FileCountByteOffset];
  memcpy(side.disk_info, lead + kMgd1DiskInfoOffset, kDiskInfoLength);
  memcpy(side.disk_info_trailer, lead + kMgd1DiskInfoOffset + kDiskInfoLength, kTrailerLength);
  side.file_count_code = lead[kMgd1FileCountOffset - 1];
  walk.AddBlock(BlockKind::kImageHeader, 0, kMgd1HeaderLength, FileRole::kCounted, -1);
  walk.AddBlock(BlockKind::kDiskInfo, kMgd1DiskInfoOffset, kDiskInfoLength, FileRole::kCounted, -1);
  uint64_t end = walk.AddBlock(BlockKind::kFileCount, kMgd1FileCountOffset - 1,
                               kFileCountBlockLength, FileRole::kCounted, -1);
  for (unsigned i = lead[kMgd1FileCountOffset]; i > 0 && walk.ok(); --i)
    end = walk.CountedFile(end);
  walk.EndsAfter(end);
  if (!walk.ok()) return walk.status;

  // The extra file's header and data block stand together after the last trailer; the file-count
  // byte tells whether the image counts it. A file is no data that follows, whether or not the
  // image counts it.
  if (walk.FileAt(end, FileRole::kExtra, &end)) {
    SideFile& extra = side.files.back();
    extra.counted = side.file_count_byte == FileCountByte(CountedFiles(side) + 1);
  }
  side.count_byte_given = FileCountByteOf(side) != side.file_count_byte;
  side.blocks_end = end;
  side.data_follows = walk.NonZeroIn(end, end + kDataFollowsLook);
  return walk.status;
}

WalkStatus WalkFds(Walker& walk) {
  Side& side = walk.side;
  uint8_t lead[kFdsLeadLength];
  walk.ReadExactly(side.start, lead, sizeof(lead));
  if (!walk.ok()) return walk.status;
  memcpy(side.disk_info, lead, kDiskInfoLength);
  side.file_count_code = lead[kDiskInfoLength];
  walk.AddBlock(BlockKind::kDiskInfo, side.start, kDiskInfoLength, FileRole::kCounted, -1);
  uint64_t end = walk.AddBlock(BlockKind::kFileCount, side.start + kDiskInfoLength,
                               kFileCountBlockLength, FileRole::kCounted, -1);
  for (unsigned i = lead[kDiskInfoLength + 1]; i > 0 && walk.ok(); --i) end = walk.CountedFile(end);
  walk.EndsAfter(end);
  if (!walk.ok()) return walk.status;

  end = walk.FilesAfter(end);
  side.blocks_end = end;
  // A side ends a full side length after its start, where the next one starts.
  side.data_follows = walk.NonZeroIn(end, side.start + kSideLength);
  return walk.status;
}

WalkStatus WalkQd(Walker& walk) {
  Side& side = walk.side;
  uint8_t lead[kQdLeadLength + 1];
  walk.ReadExactly(side.start, lead, sizeof(lead));
  if (!walk.ok()) return walk.status;
  memcpy(side.disk_info, lead, kDiskInfoLength);
  memcpy(side.disk_info_trailer, lead + kDiskInfoLength, kCrcLength);
  side.file_count_code = lead[kQdFileCountOffset];
  walk.AddBlock(BlockKind::kDiskInfo, side.start, kDiskInfoLength, FileRole::kCounted, -1);
  uint64_t end = walk.AddBlock(BlockKind::kFileCount, side.start + kQdFileCountOffset,
                               kFileCountBlockLength, FileRole::kCounted, -1);
  for (unsigned i = lead[kQdFileCountOffset + 1]; i > 0 && walk.ok(); --i)
    end = walk.CountedFile(end);
  walk.EndsAfter(end);
  // As on an FDS side.
  end = walk.FilesAfter(end);
  walk.LastTrailer(end);
  if (!walk.ok()) return walk.status;
  KeepWrongCrcs(&side);
  side.blocks_end = end;
  side.data_follows = walk.NonZeroIn(end, side.start + kQdSideLength);
  return walk.status;
}

// Tells in `*last` the last side's place of an FDS file of `layout` (1 for the first) that holds
// the identification string, 0 for none, looking up to where the file ends; false on a read
// error.
bool LastMarkedSide(ByteSource& base, Layout layout, unsigned* last) {
  *last = 0;
  for (unsigned place = 1; place <= kMaxSides; ++place) {
    uint8_t mark[kSideMarkLength];
    size_t got = 0;
    if (!base.ReadAt(SideOffset(layout, place), mark, sizeof(mark), &got)) return false;
    if (got < sizeof(mark)) break;
    if (memcmp(mark + 1, kIdString, kIdLength) == 0) *last = place;
  }
  return true;
}

// Raises `*sides` of an FDS file with its header to as many as the header counts where the file
// holds the first byte of the last of them: a side there may be damaged or blank. False on a
// read error.
bool RaiseToHeaderCount(ByteSource& base, unsigned* sides) {
  uint8_t header[kFdsHeaderLength];
  size_t got = 0;
  if (!base.ReadAt(0, header, sizeof(header), &got)) return false;
  if (got <= kFdsSideCountIndex) return true;
  for (unsigned counted = header[kFdsSideCountIndex]; counted > *sides; --counted) {
    uint8_t first = 0;
    if (!base.ReadAt(SideOffset(Layout::kFds, counted), &first, 1, &got)) return false;
    if (got == 1) {
      *sides = counted;
      break;
    }
  }
  return true;
}

}  // namespace

WalkStatus WalkSide(ByteSource& base, Layout layout, unsigned side, unsigned sides, Side* walked,
                    bool with_crcs) {
  *walked = Side();
  walked->layout = layout;
  walked->crcs_read = with_crcs || layout == Layout::kQd;
  const bool mgd1 = layout == Layout::kMgd1;
  walked->side = mgd1 ? 1 : side;
  walked->sides = mgd1 ? 1 : sides;
  walked->start = mgd1 ? 0 : SideOffset(layout, side);
  walked->next_side = !mgd1 && sides > side;
  Walker walk{base, *walked};
  return mgd1 ? WalkMgd1(walk) : layout == Layout::kQd ? WalkQd(walk) : WalkFds(walk);
}

uint64_t SideOffset(Layout layout, unsigned side) {
  const uint64_t first = layout == Layout::kFds ? kFdsDiskInfoOffset : 0;
  return first + uint64_t{side - 1} * SidePlaceLength(layout);
}

namespace {

// Where the last byte other than zero among the `n` at `bytes` ends; 0 for none.
size_t DataEndOf(const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const size_t from = n > kZeroStretch ? n - kZeroStretch : 0;
    if (!AllZero(bytes + from, n - from)) {
      while (bytes[n - 1] == 0) --n;
      return n;
    }
    n = from;
  }
  return 0;
}

// Scans [from, to) of `base`, which may end sooner, for bytes other than zero: `*end` is where
// the last one found ends, `from` for none; with `first_only`, the scan stops at the first.
bool ScanForData(ByteSource& base, uint64_t from, uint64_t to, bool first_only, uint64_t* end) {
  // Where memory is short, the scan goes on in pieces from the stack, only slower: malloc gives
  // null rather than ending the run as the tool's new-handler does.
  std::unique_ptr<uint8_t, void (*)(void*)> large(static_cast<uint8_t*>(malloc(kScanPiece)), free);
  uint8_t small[kSmallScanPiece];
  uint8_t* piece = large ? large.get() : small;
  const size_t piece_size = large ? kScanPiece : sizeof(small);
  *end = from;
  while (from < to) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(to - from, piece_size));
    if (!base.ReadAt(from, piece, want, &got)) return false;
    const size_t data_end = first_only ? (AllZero(piece, got) ? 0 : got) : DataEndOf(piece, got);
    if (data_end > 0) {
      *end = from + data_end;
      if (first_only) return true;
    }
    if (got < want) break;
    from += got;
  }
  return true;
}

}  // namespace

bool AllZero(const uint8_t* bytes, size_t n) {
  // Each byte is its neighbour and the first is zero: the library's memcmp, not a byte at a time.
  return n == 0 || (bytes[0] == 0 && memcmp(bytes, bytes + 1, n - 1) == 0);
}

bool NonZeroIn(ByteSource& base, uint64_t from, uint64_t to, bool* found) {
  uint64_t end = from;
  if (!ScanForData(base, from, to, true, &end)) return false;
  *found = end > from;
  return true;
}

bool DataEndIn(ByteSource& base, uint64_t from, uint64_t to, uint64_t* end) {
  return ScanForData(base, from, to, false, end);
}

bool CountSides(ByteSource& base, Layout layout, unsigned* sides) {
  *sides = 1;
  if (layout == Layout::kMgd1) return true;
  unsigned counted = 0;
  if (!CountFileSides(base, layout, &counted)) return false;
  *sides = std::max(counted, 1u);
  return true;
}

bool CountFileSides(ByteSource& base, Layout layout, unsigned* sides) {
  return LastMarkedSide(base, layout, sides) &&
         (layout != Layout::kFds || RaiseToHeaderCount(base, sides));
}

bool FindFileOfSides(ByteSource& file, FileOfSides* found) {
  *found = FileOfSides();
  // A file whose first side shows QD is a QD file, whatever else it holds.
  IdPlaces places;
  if (!ReadIdPlaces(file, &places)) return false;
  if (DetectLayout(places) == Layout::kQd) {
    found->layout = Layout::kQd;
    return CountFileSides(file, Layout::kQd, &found->sides);
  }
  uint8_t mark[sizeof(kFdsMark)];
  size_t got = 0;
  unsigned sides = 0;
  if (!file.ReadAt(0, mark, sizeof(mark), &got) || !LastMarkedSide(file, Layout::kFds, &sides))
    return false;
  // Without the mark, byte 4 is no count: a headered side must stand where one starts.
  const bool headered =
      (got == sizeof(mark) && memcmp(mark, kFdsMark, sizeof(mark)) == 0) || sides > 0;
  if (headered ? !RaiseToHeaderCount(file, &sides)
               : !LastMarkedSide(file, Layout::kHeaderlessFds, &sides))
    return false;
  if (headered || sides > 0) {
    found->sides = sides;
    found->layout = headered ? Layout::kFds : Layout::kHeaderlessFds;
    return true;
  }
  // Else a QD file whose first side is blank or damaged, with sides after it.
  if (!LastMarkedSide(file, Layout::kQd, &sides)) return false;
  if (sides > 0) *found = {Layout::kQd, sides};
  return true;
}

// Counting the sides reads every side's place, the header's count and the first byte of each:
// the reach of a walk from the first side covers them all.
static_assert(kFdsSideReach >= (kMaxSides - 1) * uint64_t{kSideLength} + kSideMarkLength,
              "a walk's reach covers the last FDS side's mark");
static_assert(kQdSideReach >= (kMaxSides - 1) * uint64_t{kQdSideLength} + kSideMarkLength,
              "a walk's reach covers the last QD side's mark");

uint64_t BaseReach(Layout layout, unsigned side) {
  if (layout == Layout::kMgd1) return kMgd1Reach;
  return SideOffset(layout, side) + (layout == Layout::kQd ? kQdSideReach : kFdsSideReach);
}

bool RecogniseBase(ByteSource& base, const IdPlaces& candidates, BaseShape* found) {
  *found = BaseShape();
  found->layout = DetectLayout(candidates);
  found->first_recognised = found->layout != Layout::kNeither;
  if (found->first_recognised) return CountSides(base, found->layout, &found->sides);
  FileOfSides file;
  if (!FindFileOfSides(base, &file)) return false;
  // A file of the FDS header's mark alone holds no side to convert or list.
  if (file.sides > 0) {
    found->layout = file.layout;
    found->sides = file.sides;
  }
  return true;
}

}  // namespace dsktwin
