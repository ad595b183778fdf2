#include "image/parts.h"

#include <algorithm>
#include <cstring>

namespace dsktwin {
namespace {

// Reads the `n` bytes at `offset` of `base`, which the walk found there.
bool ReadWhole(ByteSource& base, uint64_t offset, uint8_t* buf, size_t n) {
  size_t got = 0;
  return base.ReadAt(offset, buf, n, &got) && got == n;
}

// The parts of one file found by the walk; its data stays in `base`.
PartFile PartOf(ByteSource& base, const FileEntry& file, PartRole role) {
  PartFile part;
  memcpy(part.header, file.header, kFileHeaderLength);
  part.data_code = file.data_code;
  part.role = role;
  part.data = &base;
  part.data_offset = file.data_offset + 1;
  part.data_length = DataLengthOf(file);
  return part;
}

// Whether the side's last block is followed by the extra file rather than its tail.
bool ExtraFollows(const SideParts& parts) {
  return std::any_of(parts.files.begin(), parts.files.end(),
                     [](const PartFile& file) { return file.role == PartRole::kExtra; });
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

unsigned CountedFiles(const SideParts& parts) {
  return static_cast<unsigned>(
      std::count_if(parts.files.begin(), parts.files.end(),
                    [](const PartFile& file) { return file.role == PartRole::kCounted; }));
}

uint8_t FileCountByteOf(const SideParts& parts) {
  if (parts.count_byte_given) return parts.file_count_byte;
  unsigned held = CountedFiles(parts);
  for (const PartFile& file : parts.files)
    if (file.role == PartRole::kExtra && file.counted) ++held;
  return FileCountByte(held);
}

bool TakeApart(ByteSource& base, const SideMap& map, unsigned side, unsigned sides,
               SideParts* parts) {
  *parts = SideParts();
  const bool mgd1 = map.layout == Layout::kMgd1;
  parts->layout = map.layout;
  parts->side = mgd1 ? 1 : side;
  parts->sides = mgd1 ? 1 : sides;
  memcpy(parts->disk_info, map.disk_info, kDiskInfoLength);
  parts->file_count_code = map.file_count_block[0];
  for (const FileEntry& file : map.files)
    parts->files.push_back(PartOf(base, file, PartRole::kCounted));
  if (map.has_extra) {
    parts->files.push_back(PartOf(base, map.extra, PartRole::kExtra));
    parts->files.back().counted = map.extra_carried;
  }
  for (const FileEntry& file : map.further)
    parts->files.push_back(PartOf(base, file, PartRole::kFurther));
  const uint64_t start = mgd1 ? 0 : FdsSideOffset(map.layout, side);
  uint64_t end =
      start + (mgd1 ? kMgd1FileCountOffset + 1 : kDiskInfoLength + kFileCountBlockLength);
  if (!parts->files.empty()) {
    const PartFile& last = parts->files.back();
    end = last.data_offset + last.data_length;
  }
  if (map.layout == Layout::kFds && !ReadWhole(base, 0, parts->fds_header, kFdsHeaderLength))
    return false;
  if (mgd1) {
    if (!ReadWhole(base, 0, parts->lead, sizeof(parts->lead))) return false;
    parts->file_count_byte = map.file_count_byte;
    parts->count_byte_given = FileCountByteOf(*parts) != map.file_count_byte;
    // The trailers between blocks; the last block's, where no extra file follows, is the tail's.
    const bool extra = ExtraFollows(*parts);
    if (!ReadWhole(base, kMgd1DiskInfoOffset + kDiskInfoLength, parts->disk_info_trailer,
                   kTrailerLength))
      return false;
    if ((!map.files.empty() || extra) &&
        !ReadWhole(base, kMgd1FileCountOffset + 1, parts->file_count_trailer, kTrailerLength))
      return false;
    for (size_t i = 0; i < map.files.size(); ++i) {
      PartFile& part = parts->files[i];
      if (!ReadWhole(base, part.data_offset - 1 - kTrailerLength, part.header_trailer,
                     kTrailerLength))
        return false;
      if ((i + 1 < map.files.size() || extra) &&
          !ReadWhole(base, part.data_offset + part.data_length, part.data_trailer, kTrailerLength))
        return false;
    }
  }
  // What follows the blocks: an FDS side's place to its end, or to the file's end after the
  // last side; an MGD1 image to the file's end.
  uint64_t to = 0;
  if (!mgd1 && side < sides) {
    to = std::max(end, start + kSideLength);
  } else if (!EndOfBase(base, end, &to)) {
    return false;
  }
  uint64_t last = end;
  if (!DataEndIn(base, end, to, &last)) return false;
  parts->tail_offset = end - start;
  parts->after = &base;
  parts->after_offset = end;
  parts->after_length = last - end;
  parts->fill = to - last;
  if (!mgd1) parts->side_length = to - start;
  return true;
}

PartsFault CheckParts(const SideParts& parts) {
  if (CountedFiles(parts) > kMaxFileCount) return PartsFault::kTooManyFiles;
  PartRole at = PartRole::kCounted;
  for (const PartFile& file : parts.files) {
    // Roles only move forward: counted, one extra, then further files after it.
    if (file.role < at || (file.role == PartRole::kExtra && at == PartRole::kExtra))
      return PartsFault::kOrder;
    if (file.role == PartRole::kFurther &&
        (at == PartRole::kCounted || parts.layout == Layout::kMgd1))
      return PartsFault::kOrder;
    at = file.role;
  }
  return PartsFault::kNone;
}

bool BuiltSide::ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  auto run = std::upper_bound(runs_.begin(), runs_.end(), offset,
                              [](uint64_t at, const Run& r) { return at < r.start; });
  if (run == runs_.begin()) return true;
  for (--run; run != runs_.end() && *got < n; ++run) {
    const uint64_t from = offset + *got - run->start;
    if (from >= run->length) continue;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(run->length - from, n - *got));
    uint8_t* into = buf + *got;
    if (run->zero) {
      memset(into, 0, take);
    } else if (run->source == nullptr) {
      memcpy(into, bytes_.data() + run->bytes + from, take);
    } else {
      // A side's sources hold every byte it names: fewer is a read that failed.
      size_t read = 0;
      if (!run->source->ReadAt(run->offset + from, into, take, &read) || read != take) return false;
    }
    *got += take;
  }
  return true;
}

void BuiltSide::AddBytes(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  runs_.push_back({length_, n, bytes_.size(), nullptr, 0, false});
  bytes_.insert(bytes_.end(), bytes, bytes + n);
  length_ += n;
}

void BuiltSide::AddZeros(uint64_t n) {
  if (n == 0) return;
  runs_.push_back({length_, n, 0, nullptr, 0, true});
  length_ += n;
}

void BuiltSide::AddSource(ByteSource* source, uint64_t offset, uint64_t n) {
  if (n == 0) return;
  runs_.push_back({length_, n, 0, source, offset, false});
  length_ += n;
}

namespace {

// A file's header block with its data length the data's own.
void AddHeader(const PartFile& file, BuiltSide* side) {
  uint8_t header[kFileHeaderLength];
  memcpy(header, file.header, kFileHeaderLength);
  header[kDataLengthIndex] = static_cast<uint8_t>(file.data_length & 0xFF);
  header[kDataLengthIndex + 1] = static_cast<uint8_t>(file.data_length >> 8);
  side->AddBytes(header, sizeof(header));
}

void AddData(const PartFile& file, BuiltSide* side) {
  side->AddBytes(&file.data_code, 1);
  side->AddSource(file.data, file.data_offset, file.data_length);
}

void AddFileCountBlock(const SideParts& parts, BuiltSide* side) {
  const uint8_t block[kFileCountBlockLength] = {parts.file_count_code,
                                                static_cast<uint8_t>(CountedFiles(parts))};
  side->AddBytes(block, sizeof(block));
}

// What follows the blocks: the bytes kept of it, then zeros, as many as taken apart or, for an FDS
// side of a length, as fill it to that length.
void AddTail(const SideParts& parts, BuiltSide* side) {
  side->AddSource(parts.after, parts.after_offset, parts.after_length);
  const uint64_t held = FdsFilesLength(parts) + parts.after_length;
  if (parts.layout == Layout::kMgd1 || parts.side_length == 0)
    side->AddZeros(parts.fill);
  else if (parts.side_length > held)
    side->AddZeros(parts.side_length - held);
}

void AddFdsSide(const SideParts& parts, BuiltSide* side) {
  side->AddBytes(parts.disk_info, kDiskInfoLength);
  AddFileCountBlock(parts, side);
  for (const PartFile& file : parts.files) {
    AddHeader(file, side);
    AddData(file, side);
  }
  AddTail(parts, side);
}

// An MGD1 image: a trailer after each block but the last before the tail, and none between the
// extra file's header and data blocks.
void AddMgd1Image(const SideParts& parts, BuiltSide* side) {
  side->AddBytes(parts.lead, sizeof(parts.lead));
  const uint8_t count_byte = FileCountByteOf(parts);
  side->AddBytes(&count_byte, 1);
  side->AddBytes(parts.disk_info, kDiskInfoLength);
  side->AddBytes(parts.disk_info_trailer, kTrailerLength);
  AddFileCountBlock(parts, side);
  const unsigned counted = CountedFiles(parts);
  const bool extra = ExtraFollows(parts);
  if (counted > 0 || extra) side->AddBytes(parts.file_count_trailer, kTrailerLength);
  unsigned place = 0;
  for (const PartFile& file : parts.files) {
    AddHeader(file, side);
    if (file.role != PartRole::kCounted) {
      AddData(file, side);
      continue;
    }
    side->AddBytes(file.header_trailer, kTrailerLength);
    AddData(file, side);
    if (++place < counted || extra) side->AddBytes(file.data_trailer, kTrailerLength);
  }
  AddTail(parts, side);
}

}  // namespace

void PutTogether(const SideParts& parts, BuildAs as, BuiltSide* side) {
  *side = BuiltSide();
  if (parts.layout == Layout::kMgd1) return AddMgd1Image(parts, side);
  if (as == BuildAs::kOwnLayout && parts.layout == Layout::kFds && parts.sides == 1)
    side->AddBytes(parts.fds_header, kFdsHeaderLength);
  else if (as == BuildAs::kOwnLayout && parts.sides > 1)
    side->AddBytes(kFdsHeader, kFdsHeaderLength);
  AddFdsSide(parts, side);
}

uint64_t FdsFilesLength(const SideParts& parts) {
  uint64_t length = kDiskInfoLength + kFileCountBlockLength;
  for (const PartFile& file : parts.files) length += kFileLeadLength + uint64_t{file.data_length};
  return length;
}

}  // namespace dsktwin
