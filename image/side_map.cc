#include "image/side_map.h"

#include <algorithm>
#include <cstring>

namespace dsktwin {
namespace {

// Bytes after the blocks are read in pieces of this size: few reads over a side's fill or a
// megabyte of zeros, and little memory.
constexpr size_t kScanPiece = size_t{64} << 10;
// Within a piece, zeros are told apart a stretch of this many bytes at a time.
constexpr size_t kZeroStretch = 256;

// The MGD1 lead: the file-count byte, the disk information block, its trailer and the file count
// block, read as one run.
constexpr size_t kMgd1LeadLength = 1 + kDiskInfoLength + kTrailerLength + kFileCountBlockLength;
static_assert(kMgd1FileCountByteOffset + kMgd1LeadLength == kMgd1FileCountOffset + 1,
              "the MGD1 lead ends with the file count");
// The FDS lead: the disk information block and the file count block, which stand together.
constexpr size_t kFdsLeadLength = kDiskInfoLength + kFileCountBlockLength;
static_assert(kFdsDiskInfoOffset + kFdsLeadLength == kFdsFileCountOffset + 1,
              "the FDS lead ends with the file count");

// Takes a file's header block and its data block's code, `gap` bytes after it, from `lead` read at
// `offset`; `*end` is then just past the file's data.
void TakeFile(const uint8_t* lead, uint64_t offset, size_t gap, FileEntry* file, uint64_t* end) {
  memcpy(file->header, lead, kFileHeaderLength);
  file->data_code = lead[kFileHeaderLength + gap];
  file->data_offset = offset + kFileHeaderLength + gap;
  *end = file->data_offset + 1 + DataLengthOf(*file);
}

// One walk over a side: the base, and why it stopped, the one record of a failure. Once a step
// fails, every later step does nothing and finds nothing.
struct Walker {
  ByteSource& base;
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

  // Reads a counted file whose header starts at `offset`, its data block's code `gap` bytes after
  // the header; `*end` is then just past its data. Reading the next file's header shows that
  // this one's data is whole; after the last file, EndsAfter() does.
  void CountedFile(uint64_t offset, size_t gap, FileEntry* file, uint64_t* end) {
    uint8_t lead[kFileHeaderLength + kTrailerLength + 1];
    ReadExactly(offset, lead, kFileHeaderLength + gap + 1);
    if (ok()) TakeFile(lead, offset, gap, file, end);
  }

  // Ends the walk early unless the base holds every byte before `end`.
  void EndsAfter(uint64_t end) {
    if (!Holds(0, end)) Fail(WalkStatus::kEndedEarly);
  }

  // Whether a whole file, its header and data block's code together, starts at `offset`; `*end`
  // is then just past its data.
  bool FileAt(uint64_t offset, FileEntry* file, uint64_t* end) {
    uint8_t lead[kFileLeadLength];
    if (ReadSome(offset, lead, sizeof(lead)) < sizeof(lead) || lead[0] != kFileHeaderCode ||
        lead[kFileHeaderLength] != kFileDataCode)
      return false;
    TakeFile(lead, offset, 0, file, end);
    return Holds(offset + kFileLeadLength, DataLengthOf(*file));
  }

  // Whether a byte other than zero stands in [from, to) of the base.
  bool NonZeroIn(uint64_t from, uint64_t to) {
    bool found = false;
    if (ok() && !dsktwin::NonZeroIn(base, from, to, &found)) Fail(WalkStatus::kReadFailed);
    return ok() && found;
  }
};

WalkStatus WalkMgd1(ByteSource& base, SideMap* map) {
  Walker walk{base};
  uint8_t lead[kMgd1LeadLength];
  walk.ReadExactly(kMgd1FileCountByteOffset, lead, sizeof(lead));
  if (!walk.ok()) return walk.status;
  map->file_count_byte = lead[0];
  memcpy(map->disk_info, lead + 1, kDiskInfoLength);
  memcpy(map->file_count_block, lead + 1 + kDiskInfoLength + kTrailerLength, kFileCountBlockLength);
  // Each file: a trailer, the header, a trailer, the data block.
  uint64_t end = kMgd1FileCountOffset + 1;
  map->files.resize(FileCountOf(*map));
  for (FileEntry& file : map->files)
    walk.CountedFile(end + kTrailerLength, kTrailerLength, &file, &end);
  walk.EndsAfter(end);
  if (!walk.ok()) return walk.status;

  // The extra file's header and data block stand together after the last trailer; the file-count
  // byte tells whether the image counts it.
  uint64_t extra_end = 0;
  map->has_extra = walk.FileAt(end + kTrailerLength, &map->extra, &extra_end);
  map->extra_carried =
      map->has_extra && map->file_count_byte == FileCountByte(FileCountOf(*map) + 1);
  // A file is no data that follows, whether or not the image counts it.
  if (map->has_extra) end = extra_end;
  const uint64_t after = end + kTrailerLength;
  map->data_follows = walk.NonZeroIn(after, after + kDataFollowsLook);
  return walk.status;
}

WalkStatus WalkFds(ByteSource& base, uint64_t disk_info_offset, SideMap* map) {
  Walker walk{base};
  uint8_t lead[kFdsLeadLength];
  walk.ReadExactly(disk_info_offset, lead, sizeof(lead));
  if (!walk.ok()) return walk.status;
  memcpy(map->disk_info, lead, kDiskInfoLength);
  memcpy(map->file_count_block, lead + kDiskInfoLength, kFileCountBlockLength);
  uint64_t end = disk_info_offset + sizeof(lead);
  map->files.resize(FileCountOf(*map));
  for (FileEntry& file : map->files) walk.CountedFile(end, 0, &file, &end);
  walk.EndsAfter(end);
  if (!walk.ok()) return walk.status;

  // One extra file may follow the counted ones, and whole files may follow it.
  uint64_t after = end;
  map->has_extra = walk.FileAt(end, &map->extra, &after);
  map->extra_carried = map->has_extra;
  if (map->has_extra) end = after;
  uint64_t scan_from = end;
  for (bool found = map->has_extra; found && map->further.size() < kMaxFurtherFiles;) {
    FileEntry file;
    found = walk.FileAt(scan_from, &file, &after);
    if (found) {
      map->further.push_back(file);
      scan_from = after;
    }
  }

  // A side ends a full side length after its start, where the next one starts.
  map->data_follows = walk.NonZeroIn(scan_from, disk_info_offset + kSideLength);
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
    if (!base.ReadAt(FdsSideOffset(layout, place), mark, sizeof(mark), &got)) return false;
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
    if (!base.ReadAt(FdsSideOffset(Layout::kFds, counted), &first, 1, &got)) return false;
    if (got == 1) {
      *sides = counted;
      break;
    }
  }
  return true;
}

}  // namespace

WalkStatus WalkSide(ByteSource& base, Layout layout, unsigned side, unsigned sides, SideMap* map) {
  *map = SideMap();
  map->layout = layout;
  if (layout == Layout::kMgd1) return WalkMgd1(base, map);
  map->next_side = sides > side;
  return WalkFds(base, FdsSideOffset(layout, side), map);
}

uint64_t FdsBlocksLength(const SideMap& map) {
  uint64_t length = kDiskInfoLength + kFileCountBlockLength;
  for (const FileEntry& file : map.files) length += kFileLeadLength + DataLengthOf(file);
  if (map.extra_carried) length += kFileLeadLength + DataLengthOf(map.extra);
  return length;
}

uint64_t FdsSideOffset(Layout layout, unsigned side) {
  const uint64_t first = layout == Layout::kHeaderlessFds ? 0 : kFdsDiskInfoOffset;
  return first + uint64_t{side - 1} * kSideLength;
}

namespace {

// Whether the `n` bytes at `bytes` are all zero: each is its neighbour, and the first is zero,
// compared by the library's memcmp rather than a byte at a time.
bool AllZero(const uint8_t* bytes, size_t n) {
  return n == 0 || (bytes[0] == 0 && memcmp(bytes, bytes + 1, n - 1) == 0);
}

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
  std::vector<uint8_t> piece(
      static_cast<size_t>(std::min<uint64_t>(to - std::min(from, to), kScanPiece)));
  *end = from;
  while (from < to) {
    size_t got = 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(to - from, piece.size()));
    if (!base.ReadAt(from, piece.data(), want, &got)) return false;
    const size_t data_end =
        first_only ? (AllZero(piece.data(), got) ? 0 : got) : DataEndOf(piece.data(), got);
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
  if (!CountFdsSides(base, layout, &counted)) return false;
  *sides = std::max(counted, 1u);
  return true;
}

bool CountFdsSides(ByteSource& base, Layout layout, unsigned* sides) {
  return LastMarkedSide(base, layout, sides) &&
         (layout != Layout::kFds || RaiseToHeaderCount(base, sides));
}

bool FindFdsFile(ByteSource& file, FdsFileShape* found) {
  *found = FdsFileShape();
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
  found->sides = sides;
  if (headered || sides > 0) found->layout = headered ? Layout::kFds : Layout::kHeaderlessFds;
  return true;
}

uint64_t BaseReach(Layout layout, unsigned side) {
  if (layout == Layout::kMgd1) return kMgd1Reach;
  // Counting the sides reads every side's place; the header's count, the first byte of each.
  return std::max(FdsSideOffset(layout, side) + kFdsSideReach,
                  FdsSideOffset(layout, kMaxSides) + kSideMarkLength);
}

bool RecogniseBase(ByteSource& base, const IdPlaces& candidates, BaseShape* found) {
  *found = BaseShape();
  found->layout = DetectLayout(candidates);
  found->first_recognised = found->layout != Layout::kNeither;
  if (found->first_recognised) return CountSides(base, found->layout, &found->sides);
  FdsFileShape file;
  if (!FindFdsFile(base, &file)) return false;
  // A file of the FDS header's mark alone holds no side to convert or list.
  if (file.sides > 0) {
    found->layout = file.layout;
    found->sides = file.sides;
  }
  return true;
}

}  // namespace dsktwin
