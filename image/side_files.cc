#include "image/side_files.h"

#include <algorithm>
#include <cstring>

#include "image/crc.h"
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
  // The last block's trailer, where no block follows it, is the tail's in MGD1.
  const uint64_t end =
      side->blocks_end - (LastTrailerInTail(side->layout) ? side->blocks.back().trailer : 0);
  // What follows the blocks: an FDS or QD side's place to its end, or to the file's end after the
  // last side; an MGD1 image to the file's end.
  uint64_t to = 0;
  if (!mgd1 && side->side < side->sides) {
    to = std::max(end, side->start + SidePlaceLength(side->layout));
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

// The blocks of a side one after another, each followed by its trailer in the layout written, the
// last one's only where `last_trailer` says.
class BlockWriter {
 public:
  BlockWriter(Layout layout, bool last_trailer, SideWriter& out)
      : layout_(layout), last_trailer_(last_trailer), out_(out) {}

  // Appends a block of `kind` of a file of `role`, its `n` bytes at `bytes`; `held` is the
  // trailer kept after it, `kept` what keeps a QD CRC held, `own` its CRC in QD.
  void Block(BlockKind kind, FileRole role, const uint8_t* bytes, size_t n, const uint8_t* held,
             const KeptCrc& kept, uint16_t own) {
    Trailer();
    out_.AddBytes(bytes, n);
    Framed(kind, role, held, kept, own);
  }

  // Appends a file data block: its code, then the data, read from its source.
  void Data(const SideFile& file) {
    Trailer();
    out_.AddBytes(&file.data_code, 1);
    out_.AddSource(file.data, file.data_offset, file.data_length);
    Framed(BlockKind::kFileData, file.role, file.data_trailer, file.data_kept, file.data_crc);
  }

  // Ends the blocks: the last one's trailer, where it is written.
  void End() {
    if (last_trailer_) Trailer();
  }

 private:
  // Holds the trailer after a block until another block follows, or the blocks end: a QD block's
  // own CRC, but the one held while it is kept and the block as it was.
  void Framed(BlockKind kind, FileRole role, const uint8_t* held, const KeptCrc& kept,
              uint16_t own) {
    pending_ = TrailerAfter(layout_, kind, role) > 0;
    if (!pending_) return;
    if (layout_ == Layout::kQd && !(kept.kept && kept.own == own))
      PutCrc(own, trailer_);
    else
      memcpy(trailer_, held, kTrailerLength);
  }

  // The trailer of the block before, now that another follows it.
  void Trailer() {
    if (pending_) out_.AddBytes(trailer_, kTrailerLength);
    pending_ = false;
  }

  Layout layout_;
  bool last_trailer_;
  SideWriter& out_;
  bool pending_ = false;
  uint8_t trailer_[kTrailerLength] = {};
};

// What follows the blocks: the bytes kept of it, then zeros, as many as taken apart or, for an FDS
// side of a length, as fill it to that length.
void AddTail(const Side& side, SideWriter& out) {
  out.AddSource(side.after, side.after_offset, side.after_length);
  const uint64_t held = BlocksLength(side, side.layout) + side.after_length;
  if (side.layout == Layout::kMgd1 || side.side_length == 0)
    out.AddZeros(side.fill);
  else if (side.side_length > held)
    out.AddZeros(side.side_length - held);
}

}  // namespace

void PutBlocks(const Side& side, Layout layout, bool last_trailer, SideWriter& out) {
  BlockWriter blocks(layout, last_trailer, out);
  const FileRole none = FileRole::kCounted;
  const KeptCrc no_crc;
  if (layout == Layout::kMgd1) {
    const uint8_t count_byte = FileCountByteOf(side);
    uint8_t image_header[kMgd1HeaderLength];
    memcpy(image_header, side.lead, sizeof(side.lead));
    image_header[kMgd1FileCountByteOffset] = count_byte;
    blocks.Block(BlockKind::kImageHeader, none, image_header, sizeof(image_header), nullptr, no_crc,
                 0);
  }
  // The CRCs are worked out whatever the layout: a block's bytes are few, and one path is
  // written once.
  blocks.Block(BlockKind::kDiskInfo, none, side.disk_info, kDiskInfoLength, side.disk_info_trailer,
               side.disk_info_kept, CrcOf(side.disk_info, kDiskInfoLength));
  const uint8_t count[kFileCountBlockLength] = {side.file_count_code,
                                                static_cast<uint8_t>(CountedFiles(side))};
  blocks.Block(BlockKind::kFileCount, none, count, sizeof(count), side.file_count_trailer,
               side.file_count_kept, CrcOf(count, sizeof(count)));
  for (const SideFile& file : side.files) {
    uint8_t header[kFileHeaderLength];
    HeaderAsWritten(file, header);
    blocks.Block(BlockKind::kFileHeader, file.role, header, sizeof(header), file.header_trailer,
                 file.header_kept, CrcOf(header, sizeof(header)));
    blocks.Data(file);
  }
  blocks.End();
}

void PutTogether(const Side& side, BuildAs as, BuiltSide* built) {
  *built = BuiltSide();
  const bool fds = side.layout == Layout::kFds || side.layout == Layout::kHeaderlessFds;
  if (fds && as == BuildAs::kOwnLayout) {
    if (side.layout == Layout::kFds && side.sides == 1)
      built->AddBytes(side.fds_header, kFdsHeaderLength);
    else if (side.sides > 1)
      built->AddBytes(kFdsHeader, kFdsHeaderLength);
  }
  PutBlocks(side, side.layout, !LastTrailerInTail(side.layout), *built);
  AddTail(side, *built);
}

}  // namespace dsktwin
