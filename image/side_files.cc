#include "image/side_files.h"

#include <algorithm>
#include <cstring>

#include "image/side_map.h"

namespace dsktwin {
namespace {

// Reads the `n` bytes at `offset` of `base`, which the walk found there.
bool ReadWhole(ByteSource& base, uint64_t offset, uint8_t* buf, size_t n) {
  size_t got = 0;
  return base.ReadAt(offset, buf, n, &got) && got == n;
}

// Tells in `*length` how long `base` is, which holds the byte before `from`: found by reading
// single bytes, as the length a system reports is not always there to be read.
bool EndOfBase(ByteSource& base, uint64_t from, uint64_t* length) {
  const auto holds = [&](uint64_t at, bool* held) {
    uint8_t byte = 0;
    size_t got = 0;
    if (!base.ReadAt(at, &byte, 1, &got)) return false;
    *held = got == 1;
    return true;
  };
  // The end lies in [low, high): `low` is held, or is the start; `high` is not.
  uint64_t low = from;
  uint64_t step = 1;
  uint64_t high = from;
  for (bool held = true; held; step *= 2) {
    high = from + step;
    if (!holds(high - 1, &held)) return false;
    if (held) low = high;
  }
  while (high - low > 1) {
    const uint64_t mid = low + (high - low) / 2;
    bool held = false;
    if (!holds(mid - 1, &held)) return false;
    (held ? low : high) = mid;
  }
  *length = low;
  return true;
}

}  // namespace

bool MeasureTail(ByteSource& base, Side* side) {
  const bool mgd1 = side->layout == Layout::kMgd1;
  if (side->layout == Layout::kFds && !ReadWhole(base, 0, side->fds_header, kFdsHeaderLength))
    return false;
  // The last block's trailer, where no block follows it, is the tail's.
  const uint64_t end = side->blocks_end - side->blocks.back().trailer;
  // What follows the blocks: an FDS side's place to its end, or to the file's end after the
  // last side; an MGD1 image to the file's end.
  uint64_t to = 0;
  if (!mgd1 && side->side < side->sides) {
    to = std::max(end, side->start + kSideLength);
  } else if (!EndOfBase(base, end, &to)) {
    return false;
  }
  uint64_t last = end;
  if (!DataEndIn(base, end, to, &last)) return false;
  side->tail_offset = end - side->start;
  side->after = &base;
  side->after_offset = end;
  side->after_length = last - end;
  side->fill = to - last;
  if (!mgd1) side->side_length = to - side->start;
  return true;
}

BuildFault CheckBuild(const Side& side) {
  if (CountedFiles(side) > kMaxFileCount) return BuildFault::kTooManyFiles;
  FileRole at = FileRole::kCounted;
  for (const SideFile& file : side.files) {
    // Roles only move forward: counted, one extra, then further files after it.
    if (file.role < at || (file.role == FileRole::kExtra && at == FileRole::kExtra))
      return BuildFault::kOrder;
    if (file.role == FileRole::kFurther &&
        (at == FileRole::kCounted || side.layout == Layout::kMgd1))
      return BuildFault::kOrder;
    at = file.role;
  }
  return BuildFault::kNone;
}

bool BuiltSide::ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  auto stretch = std::upper_bound(stretches_.begin(), stretches_.end(), offset,
                                  [](uint64_t at, const Stretch& r) { return at < r.start; });
  if (stretch == stretches_.begin()) return true;
  for (--stretch; stretch != stretches_.end() && *got < n; ++stretch) {
    const uint64_t from = offset + *got - stretch->start;
    if (from >= stretch->length) continue;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(stretch->length - from, n - *got));
    uint8_t* into = buf + *got;
    if (stretch->zero) {
      memset(into, 0, take);
    } else if (stretch->source == nullptr) {
      memcpy(into, bytes_.data() + stretch->bytes + from, take);
    } else {
      // A side's sources hold every byte it names: fewer is a read that failed.
      size_t read = 0;
      if (!stretch->source->ReadAt(stretch->offset + from, into, take, &read) || read != take)
        return false;
    }
    *got += take;
  }
  return true;
}

void BuiltSide::AddBytes(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  stretches_.push_back({length_, n, bytes_.size(), nullptr, 0, false});
  bytes_.insert(bytes_.end(), bytes, bytes + n);
  length_ += n;
}

void BuiltSide::AddZeros(uint64_t n) {
  if (n == 0) return;
  stretches_.push_back({length_, n, 0, nullptr, 0, true});
  length_ += n;
}

void BuiltSide::AddSource(ByteSource* source, uint64_t offset, uint64_t n) {
  if (n == 0) return;
  stretches_.push_back({length_, n, 0, source, offset, false});
  length_ += n;
}

namespace {

// A file's header block with its data length the data's own.
void AddHeader(const SideFile& file, SideWriter& out) {
  uint8_t header[kFileHeaderLength];
  memcpy(header, file.header, kFileHeaderLength);
  header[kDataLengthIndex] = static_cast<uint8_t>(file.data_length & 0xFF);
  header[kDataLengthIndex + 1] = static_cast<uint8_t>(file.data_length >> 8);
  out.AddBytes(header, sizeof(header));
}

// The blocks of a side one after another, each followed by its trailer in the layout written, the
// last one's only where `last_trailer` says.
class BlockWriter {
 public:
  BlockWriter(Layout layout, bool last_trailer, SideWriter& out)
      : layout_(layout), last_trailer_(last_trailer), out_(out) {}

  // Appends a block of `kind` of a file of `role`; `trailer` is the trailer kept after it.
  void Block(BlockKind kind, FileRole role, const uint8_t* trailer) {
    Trailer();
    pending_ = TrailerAfter(layout_, kind, role) > 0 ? trailer : nullptr;
  }

  // Ends the blocks: the last one's trailer, where it is written.
  void End() {
    if (last_trailer_) Trailer();
  }

 private:
  // The trailer of the block before, now that another follows it.
  void Trailer() {
    if (pending_ != nullptr) out_.AddBytes(pending_, kTrailerLength);
    pending_ = nullptr;
  }

  Layout layout_;
  bool last_trailer_;
  SideWriter& out_;
  const uint8_t* pending_ = nullptr;
};

// What follows the blocks: the bytes kept of it, then zeros, as many as taken apart or, for an FDS
// side of a length, as fill it to that length.
void AddTail(const Side& side, SideWriter& out) {
  out.AddSource(side.after, side.after_offset, side.after_length);
  const uint64_t held = FdsBlocksLength(side) + side.after_length;
  if (side.layout == Layout::kMgd1 || side.side_length == 0)
    out.AddZeros(side.fill);
  else if (side.side_length > held)
    out.AddZeros(side.side_length - held);
}

}  // namespace

void PutBlocks(const Side& side, Layout layout, bool last_trailer, SideWriter& out) {
  BlockWriter blocks(layout, last_trailer, out);
  const FileRole none = FileRole::kCounted;
  if (layout == Layout::kMgd1) {
    blocks.Block(BlockKind::kImageHeader, none, nullptr);
    out.AddBytes(side.lead, sizeof(side.lead));
    const uint8_t count_byte = FileCountByteOf(side);
    out.AddBytes(&count_byte, 1);
  }
  blocks.Block(BlockKind::kDiskInfo, none, side.disk_info_trailer);
  out.AddBytes(side.disk_info, kDiskInfoLength);
  blocks.Block(BlockKind::kFileCount, none, side.file_count_trailer);
  const uint8_t count[kFileCountBlockLength] = {side.file_count_code,
                                                static_cast<uint8_t>(CountedFiles(side))};
  out.AddBytes(count, sizeof(count));
  for (const SideFile& file : side.files) {
    blocks.Block(BlockKind::kFileHeader, file.role, file.header_trailer);
    AddHeader(file, out);
    blocks.Block(BlockKind::kFileData, file.role, file.data_trailer);
    out.AddBytes(&file.data_code, 1);
    out.AddSource(file.data, file.data_offset, file.data_length);
  }
  blocks.End();
}

void PutTogether(const Side& side, BuildAs as, BuiltSide* built) {
  *built = BuiltSide();
  if (side.layout != Layout::kMgd1) {
    if (as == BuildAs::kOwnLayout && side.layout == Layout::kFds && side.sides == 1)
      built->AddBytes(side.fds_header, kFdsHeaderLength);
    else if (as == BuildAs::kOwnLayout && side.sides > 1)
      built->AddBytes(kFdsHeader, kFdsHeaderLength);
  }
  PutBlocks(side, side.layout, false, *built);
  AddTail(side, *built);
}

}  // namespace dsktwin
