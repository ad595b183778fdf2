#include "image/side_files.h"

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
SideFile SideFileOf(ByteSource& base, const FileEntry& file, FileRole role) {
  SideFile side_file;
  memcpy(side_file.header, file.header, kFileHeaderLength);
  side_file.data_code = file.data_code;
  side_file.role = role;
  side_file.data = &base;
  side_file.data_offset = file.data_offset + 1;
  side_file.data_length = DataLengthOf(file);
  return side_file;
}

// Whether the side's last block is followed by the extra file rather than its tail.
bool ExtraFollows(const ExtractedSide& extracted) {
  return std::any_of(extracted.files.begin(), extracted.files.end(),
                     [](const SideFile& file) { return file.role == FileRole::kExtra; });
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

unsigned CountedFiles(const ExtractedSide& extracted) {
  return static_cast<unsigned>(
      std::count_if(extracted.files.begin(), extracted.files.end(),
                    [](const SideFile& file) { return file.role == FileRole::kCounted; }));
}

uint8_t FileCountByteOf(const ExtractedSide& extracted) {
  if (extracted.count_byte_given) return extracted.file_count_byte;
  unsigned held = CountedFiles(extracted);
  for (const SideFile& file : extracted.files)
    if (file.role == FileRole::kExtra && file.counted) ++held;
  return FileCountByte(held);
}

bool TakeApart(ByteSource& base, const SideMap& map, unsigned side, unsigned sides,
               ExtractedSide* extracted) {
  *extracted = ExtractedSide();
  const bool mgd1 = map.layout == Layout::kMgd1;
  extracted->layout = map.layout;
  extracted->side = mgd1 ? 1 : side;
  extracted->sides = mgd1 ? 1 : sides;
  memcpy(extracted->disk_info, map.disk_info, kDiskInfoLength);
  extracted->file_count_code = map.file_count_block[0];
  for (const FileEntry& file : map.files)
    extracted->files.push_back(SideFileOf(base, file, FileRole::kCounted));
  if (map.has_extra) {
    extracted->files.push_back(SideFileOf(base, map.extra, FileRole::kExtra));
    extracted->files.back().counted = map.extra_carried;
  }
  for (const FileEntry& file : map.further)
    extracted->files.push_back(SideFileOf(base, file, FileRole::kFurther));
  const uint64_t start = mgd1 ? 0 : FdsSideOffset(map.layout, side);
  uint64_t end =
      start + (mgd1 ? kMgd1FileCountOffset + 1 : kDiskInfoLength + kFileCountBlockLength);
  if (!extracted->files.empty()) {
    const SideFile& last = extracted->files.back();
    end = last.data_offset + last.data_length;
  }
  if (map.layout == Layout::kFds && !ReadWhole(base, 0, extracted->fds_header, kFdsHeaderLength))
    return false;
  if (mgd1) {
    if (!ReadWhole(base, 0, extracted->lead, sizeof(extracted->lead))) return false;
    extracted->file_count_byte = map.file_count_byte;
    extracted->count_byte_given = FileCountByteOf(*extracted) != map.file_count_byte;
    // The trailers between blocks; the last block's, where no extra file follows, is the tail's.
    const bool extra = ExtraFollows(*extracted);
    if (!ReadWhole(base, kMgd1DiskInfoOffset + kDiskInfoLength, extracted->disk_info_trailer,
                   kTrailerLength))
      return false;
    if ((!map.files.empty() || extra) &&
        !ReadWhole(base, kMgd1FileCountOffset + 1, extracted->file_count_trailer, kTrailerLength))
      return false;
    for (size_t i = 0; i < map.files.size(); ++i) {
      SideFile& side_file = extracted->files[i];
      if (!ReadWhole(base, side_file.data_offset - 1 - kTrailerLength, side_file.header_trailer,
                     kTrailerLength))
        return false;
      if ((i + 1 < map.files.size() || extra) &&
          !ReadWhole(base, side_file.data_offset + side_file.data_length, side_file.data_trailer,
                     kTrailerLength))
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
  extracted->tail_offset = end - start;
  extracted->after = &base;
  extracted->after_offset = end;
  extracted->after_length = last - end;
  extracted->fill = to - last;
  if (!mgd1) extracted->side_length = to - start;
  return true;
}

BuildFault CheckBuild(const ExtractedSide& extracted) {
  if (CountedFiles(extracted) > kMaxFileCount) return BuildFault::kTooManyFiles;
  FileRole at = FileRole::kCounted;
  for (const SideFile& file : extracted.files) {
    // Roles only move forward: counted, one extra, then further files after it.
    if (file.role < at || (file.role == FileRole::kExtra && at == FileRole::kExtra))
      return BuildFault::kOrder;
    if (file.role == FileRole::kFurther &&
        (at == FileRole::kCounted || extracted.layout == Layout::kMgd1))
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
void AddHeader(const SideFile& file, BuiltSide* side) {
  uint8_t header[kFileHeaderLength];
  memcpy(header, file.header, kFileHeaderLength);
  header[kDataLengthIndex] = static_cast<uint8_t>(file.data_length & 0xFF);
  header[kDataLengthIndex + 1] = static_cast<uint8_t>(file.data_length >> 8);
  side->AddBytes(header, sizeof(header));
}

void AddData(const SideFile& file, BuiltSide* side) {
  side->AddBytes(&file.data_code, 1);
  side->AddSource(file.data, file.data_offset, file.data_length);
}

void AddFileCountBlock(const ExtractedSide& extracted, BuiltSide* side) {
  const uint8_t block[kFileCountBlockLength] = {extracted.file_count_code,
                                                static_cast<uint8_t>(CountedFiles(extracted))};
  side->AddBytes(block, sizeof(block));
}

// What follows the blocks: the bytes kept of it, then zeros, as many as taken apart or, for an FDS
// side of a length, as fill it to that length.
void AddTail(const ExtractedSide& extracted, BuiltSide* side) {
  side->AddSource(extracted.after, extracted.after_offset, extracted.after_length);
  const uint64_t held = FdsFilesLength(extracted) + extracted.after_length;
  if (extracted.layout == Layout::kMgd1 || extracted.side_length == 0)
    side->AddZeros(extracted.fill);
  else if (extracted.side_length > held)
    side->AddZeros(extracted.side_length - held);
}

void AddFdsSide(const ExtractedSide& extracted, BuiltSide* side) {
  side->AddBytes(extracted.disk_info, kDiskInfoLength);
  AddFileCountBlock(extracted, side);
  for (const SideFile& file : extracted.files) {
    AddHeader(file, side);
    AddData(file, side);
  }
  AddTail(extracted, side);
}

// An MGD1 image: a trailer after each block but the last before the tail, and none between the
// extra file's header and data blocks.
void AddMgd1Image(const ExtractedSide& extracted, BuiltSide* side) {
  side->AddBytes(extracted.lead, sizeof(extracted.lead));
  const uint8_t count_byte = FileCountByteOf(extracted);
  side->AddBytes(&count_byte, 1);
  side->AddBytes(extracted.disk_info, kDiskInfoLength);
  side->AddBytes(extracted.disk_info_trailer, kTrailerLength);
  AddFileCountBlock(extracted, side);
  const unsigned counted = CountedFiles(extracted);
  const bool extra = ExtraFollows(extracted);
  if (counted > 0 || extra) side->AddBytes(extracted.file_count_trailer, kTrailerLength);
  unsigned place = 0;
  for (const SideFile& file : extracted.files) {
    AddHeader(file, side);
    if (file.role != FileRole::kCounted) {
      AddData(file, side);
      continue;
    }
    side->AddBytes(file.header_trailer, kTrailerLength);
    AddData(file, side);
    if (++place < counted || extra) side->AddBytes(file.data_trailer, kTrailerLength);
  }
  AddTail(extracted, side);
}

}  // namespace

void PutTogether(const ExtractedSide& extracted, BuildAs as, BuiltSide* side) {
  *side = BuiltSide();
  if (extracted.layout == Layout::kMgd1) return AddMgd1Image(extracted, side);
  if (as == BuildAs::kOwnLayout && extracted.layout == Layout::kFds && extracted.sides == 1)
    side->AddBytes(extracted.fds_header, kFdsHeaderLength);
  else if (as == BuildAs::kOwnLayout && extracted.sides > 1)
    side->AddBytes(kFdsHeader, kFdsHeaderLength);
  AddFdsSide(extracted, side);
}

uint64_t FdsFilesLength(const ExtractedSide& extracted) {
  uint64_t length = kDiskInfoLength + kFileCountBlockLength;
  for (const SideFile& file : extracted.files)
    length += kFileLeadLength + uint64_t{file.data_length};
  return length;
}

}  // namespace dsktwin
