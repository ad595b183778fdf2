/*
 * Derives from a side the values its writers need: counts, block lengths, CRCs and file headers.
 * The file count and data lengths come from the file list, so they follow a change to it. Data
 * CRCs must be read from their sources first, since the block-by-block pass behind CrcsOf and
 * KeepWrongCrcs takes each data_crc as it finds it.
 */
#include "image/side.h"

#include <algorithm>
#include <cstring>

#include "image/crc.h"

namespace dsktwin {

unsigned FilesOfRole(const Side& side, FileRole role) {
  return static_cast<unsigned>(
      std::count_if(side.files.begin(), side.files.end(),
                    [role](const SideFile& file) { return file.role == role; }));
}

const SideFile* ExtraOf(const Side& side) {
  for (const SideFile& file : side.files)
    if (file.role == FileRole::kExtra) return &file;
  return nullptr;
}

// A byte held as given wins over the files. Otherwise three counted files and a counted extra make
// four, while an uncounted extra leaves three.
uint8_t FileCountByteOf(const Side& side) {
  if (side.count_byte_given) return side.file_count_byte;
  const SideFile* extra = ExtraOf(side);
  return FileCountByte(CountedFiles(side) + (extra != nullptr && extra->counted ? 1 : 0));
}

uint64_t BlocksLength(const Side& side, Layout layout) {
  // Only a file header's trailer depends on the role, so any role serves for the two blocks before
  // the files.
  const FileRole none = FileRole::kCounted;
  uint64_t length = (layout == Layout::kMgd1 ? kMgd1HeaderLength : 0) + kDiskInfoLength +
                    TrailerAfter(layout, BlockKind::kDiskInfo, none) + kFileCountBlockLength +
                    TrailerAfter(layout, BlockKind::kFileCount, none);
  for (const SideFile& file : side.files)
    length += kFileLeadLength + uint64_t{file.data_length} +
              TrailerAfter(layout, BlockKind::kFileHeader, file.role) +
              TrailerAfter(layout, BlockKind::kFileData, file.role);
  return length;
}

bool ReadDataCrc(SideFile* file) {
  // The code byte belongs to the block, so its CRC is the start that the data's bytes carry on
  // from.
  file->data_crc = CrcOf(&file->data_code, 1);
  return CrcOfSource(*file->data, file->data_offset, file->data_length, &file->data_crc);
}

bool ReadDataCrcs(Side* side) {
  for (SideFile& file : side->files)
    if (!ReadDataCrc(&file)) return false;
  return true;
}

void HeaderAsWritten(const SideFile& file, uint8_t (&header)[kFileHeaderLength]) {
  memcpy(header, file.header, kFileHeaderLength);
  // Low byte first: 0x1234 is stored as 0x34, 0x12. Only 16 bits have room, so the length must not
  // pass 0xFFFF.
  header[kDataLengthIndex] = static_cast<uint8_t>(file.data_length & 0xFF);
  header[kDataLengthIndex + 1] = static_cast<uint8_t>(file.data_length >> 8);
}

namespace {

// Calls `visit` for each block of `side` in order with its kind, its file (-1 for none), the
// trailer held after it, what keeps that trailer, and the block's own CRC.
template <typename AnySide, typename Visit>
void ForEachCrc(AnySide& side, Visit visit) {
  visit(BlockKind::kDiskInfo, -1, side.disk_info_trailer, side.disk_info_kept,
        CrcOf(side.disk_info, kDiskInfoLength));
  const uint8_t count[kFileCountBlockLength] = {side.file_count_code,
                                                static_cast<uint8_t>(CountedFiles(side))};
  visit(BlockKind::kFileCount, -1, side.file_count_trailer, side.file_count_kept,
        CrcOf(count, sizeof(count)));
  int index = 0;
  for (auto& file : side.files) {
    uint8_t header[kFileHeaderLength];
    HeaderAsWritten(file, header);
    visit(BlockKind::kFileHeader, index, file.header_trailer, file.header_kept,
          CrcOf(header, sizeof(header)));
    visit(BlockKind::kFileData, index, file.data_trailer, file.data_kept, file.data_crc);
    ++index;
  }
}

}  // namespace

std::vector<BlockCrc> CrcsOf(const Side& side) {
  std::vector<BlockCrc> crcs;
  ForEachCrc(side,
             [&](BlockKind kind, int file, const uint8_t* held, const KeptCrc&, uint16_t own) {
               // FileCrcIndex relies on this order: the data CRC of file 1 lands at 2 + 2 * 1 + 1
               // = 5.
               crcs.push_back({kind, file, static_cast<uint16_t>(LittleEndian16(held)), own});
             });
  return crcs;
}

void KeepWrongCrcs(Side* side) {
  ForEachCrc(*side, [](BlockKind, int, const uint8_t* held, KeptCrc& kept, uint16_t own) {
    kept.kept = LittleEndian16(held) != own;
    // BlockWriter compares this with the CRC at writing, so a block changed since gets its own
    // CRC, not the held one.
    kept.own = own;
  });
}

Side CarriedSide(const Side& walked) {
  // Fields not copied keep their defaults: with no count byte given, FileCountByteOf works from
  // the carried files.
  Side carried;
  carried.layout = walked.layout;
  memcpy(carried.disk_info, walked.disk_info, kDiskInfoLength);
  carried.file_count_code = walked.file_count_code;
  for (const SideFile& file : walked.files) {
    if (!Carried(file)) continue;
    // What a conversion writes of a file is its blocks, framed afresh: no trailer, no CRC kept.
    SideFile kept = file;
    memset(kept.header_trailer, 0, kTrailerLength);
    memset(kept.data_trailer, 0, kTrailerLength);
    kept.header_kept = KeptCrc();
    kept.data_kept = KeptCrc();
    carried.files.push_back(kept);
  }
  return carried;
}

}  // namespace dsktwin
