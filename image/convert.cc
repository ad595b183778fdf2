#include "image/convert.h"

#include <algorithm>
#include <cstring>

#include "image/layouts.h"

namespace dsktwin {
namespace {

// File data moves in pieces of this size: one file's data (at most 65535 bytes and its code)
// takes about one piece, and memory stays the same whatever the base file holds.
constexpr size_t kChunkSize = 64 * 1024;

// Source of the zero bytes for block trailers and the FDS fill.
constexpr uint8_t kZeros[1024] = {};
static_assert(sizeof(kZeros) >= kTrailerLength, "a trailer comes from the zero bytes");

// One run of a conversion: the two streams, the output length so far, and why it stopped.
struct Pass {
  ByteSource& base;
  ByteSink& out;
  uint64_t written = 0;
  ConvertStatus status = ConvertStatus::kDone;

  bool Fail(ConvertStatus why) {
    status = why;
    return false;
  }

  bool SeekTo(uint64_t offset) { return base.Seek(offset) || Fail(ConvertStatus::kReadFailed); }
  bool Skip(uint64_t n) { return SeekTo(base.Position() + n); }

  // Reads up to `n` bytes, fewer only at the end of the base file.
  bool ReadSome(uint8_t* buf, size_t n, size_t* got) {
    return base.Read(buf, n, got) || Fail(ConvertStatus::kReadFailed);
  }

  bool ReadExactly(uint8_t* buf, size_t n) {
    size_t got = 0;
    if (!ReadSome(buf, n, &got)) return false;
    return got == n || Fail(ConvertStatus::kEndedEarly);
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

  // Changes a byte written already.
  bool Rewrite(uint64_t offset, uint8_t byte) {
    return out.Rewrite(offset, byte) || Fail(ConvertStatus::kWriteFailed);
  }

  bool Copy(uint64_t n) {
    const uint64_t moved = out.Transfer(base, n);
    written += moved;
    n -= moved;
    uint8_t chunk[kChunkSize];
    while (n > 0) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof(chunk)));
      if (!ReadExactly(chunk, k) || !Put(chunk, k)) return false;
      n -= k;
    }
    return true;
  }

  // Copies one file's data block, whose data length its file header block gives.
  bool CopyDataBlock(const uint8_t* file_header) { return Copy(1 + DataLength(file_header)); }

  // Reads the 17 bytes where a further file would start. `*found` tells whether they are a file
  // header block and a file data block's code whose data lies wholly in the base file.
  bool ReadFurtherFile(uint8_t (&lead)[kFileLeadLength], bool* found) {
    size_t got = 0;
    *found = false;
    if (!ReadSome(lead, sizeof(lead), &got)) return false;
    if (got < sizeof(lead) || lead[0] != kFileHeaderCode ||
        lead[kFileHeaderLength] != kFileDataCode)
      return true;
    uint64_t size = 0;
    if (!base.Size(&size)) return Fail(ConvertStatus::kReadFailed);
    *found = base.Position() + DataLength(lead) <= size;
    return true;
  }

  // Tells whether a disk information block starts at `offset`.
  bool DiskInfoAt(uint64_t offset, bool* found) {
    uint8_t lead[1 + kIdLength];
    size_t got = 0;
    *found = false;
    if (!SeekTo(offset) || !ReadSome(lead, sizeof(lead), &got)) return false;
    *found = got == sizeof(lead) && lead[0] == kDiskInfoCode &&
             memcmp(lead + 1, kIdString, kIdLength) == 0;
    return true;
  }
};

ConvertResult Finish(const Pass& pass, ConvertResult result) {
  if (pass.status != ConvertStatus::kDone) return ConvertResult{pass.status};
  return result;
}

}  // namespace

ConvertResult ConvertMgd1ToFds(ByteSource& base, ByteSink& out) {
  Pass pass{base, out};
  ConvertResult result;
  // From the file-count byte through the file count block, with the trailer between.
  uint8_t lead[1 + kDiskInfoLength + kTrailerLength + kFileCountBlockLength];
  const uint8_t* disk_info = lead + 1;
  const uint8_t* file_count_block = disk_info + kDiskInfoLength + kTrailerLength;
  static_assert(kMgd1FileCountByteOffset + sizeof(lead) == kMgd1FileCountOffset + 1,
                "the lead ends with the file count");
  if (!pass.SeekTo(kMgd1FileCountByteOffset) || !pass.ReadExactly(lead, sizeof(lead)) ||
      !pass.Put(kFdsHeader, kFdsHeaderLength) || !pass.Put(disk_info, kDiskInfoLength) ||
      !pass.Put(file_count_block, kFileCountBlockLength))
    return Finish(pass, result);

  const unsigned file_count = file_count_block[1];
  uint8_t file_header[kFileHeaderLength];
  for (unsigned i = 0; i < file_count; ++i) {
    if (!pass.Skip(kTrailerLength) || !pass.ReadExactly(file_header, sizeof(file_header)) ||
        !pass.Put(file_header, sizeof(file_header)) || !pass.Skip(kTrailerLength) ||
        !pass.CopyDataBlock(file_header))
      return Finish(pass, result);
  }

  // The file-count byte tells whether the image holds an extra file after the counted ones.
  if (lead[0] == FileCountByte(file_count + 1)) {
    uint8_t extra[kFileLeadLength];
    bool found = false;
    if (!pass.Skip(kTrailerLength) || !pass.ReadFurtherFile(extra, &found))
      return Finish(pass, result);
    if (found && (!pass.Put(extra, sizeof(extra)) || !pass.Copy(DataLength(extra))))
      return Finish(pass, result);
  }

  if (pass.written < kFdsSideLength) {
    pass.PutZeros(kFdsSideLength - pass.written);
  } else {
    result.over_fds_length = pass.written > kFdsSideLength;
  }
  return Finish(pass, result);
}

ConvertResult ConvertFdsToMgd1(ByteSource& base, ByteSink& out, uint64_t side_offset) {
  Pass pass{base, out};
  ConvertResult result;
  // The disk information block and the file count block, which stand together.
  uint8_t lead[kDiskInfoLength + kFileCountBlockLength];
  const uint8_t* file_count_block = lead + kDiskInfoLength;
  static_assert(kFdsDiskInfoOffset + sizeof(lead) == kFdsFileCountOffset + 1,
                "the lead ends with the file count");
  if (!pass.SeekTo(side_offset) || !pass.ReadExactly(lead, sizeof(lead)))
    return Finish(pass, result);

  const unsigned file_count = file_count_block[1];
  const uint8_t header[kMgd1HeaderLength] = {0, 0, FileCountByte(file_count)};
  if (!pass.Put(header, sizeof(header)) || !pass.Put(lead, kDiskInfoLength) || !pass.PutTrailer() ||
      !pass.Put(file_count_block, kFileCountBlockLength))
    return Finish(pass, result);

  uint8_t file_header[kFileHeaderLength];
  for (unsigned i = 0; i < file_count; ++i) {
    if (!pass.PutTrailer() || !pass.ReadExactly(file_header, sizeof(file_header)) ||
        !pass.Put(file_header, sizeof(file_header)) || !pass.PutTrailer() ||
        !pass.CopyDataBlock(file_header))
      return Finish(pass, result);
  }
  if (!pass.PutTrailer()) return Finish(pass, result);

  // One extra file may follow the counted ones; it keeps its data block's code beside its header.
  uint64_t side_end = base.Position();
  uint8_t extra[kFileLeadLength];
  bool found = false;
  if (!pass.ReadFurtherFile(extra, &found)) return Finish(pass, result);
  if (found) {
    // The file-count byte, written first, counts the extra file too.
    if (!pass.Put(extra, sizeof(extra)) || !pass.Copy(DataLength(extra)) || !pass.PutTrailer() ||
        !pass.Rewrite(kMgd1FileCountByteOffset, FileCountByte(file_count + 1)))
      return Finish(pass, result);
    side_end = base.Position();
    uint8_t next[kFileLeadLength];
    if (!pass.ReadFurtherFile(next, &result.files_follow)) return Finish(pass, result);
  }

  // A second side would start where a full first side ends; none can start inside the first.
  const uint64_t second_side = side_offset + kSideLength;
  if (side_end <= second_side) pass.DiskInfoAt(second_side, &result.more_sides);
  return Finish(pass, result);
}

}  // namespace dsktwin
