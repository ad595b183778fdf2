#include "image/side.h"

#include <algorithm>
#include <cstring>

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

uint8_t FileCountByteOf(const Side& side) {
  if (side.count_byte_given) return side.file_count_byte;
  const SideFile* extra = ExtraOf(side);
  return FileCountByte(CountedFiles(side) + (extra != nullptr && extra->counted ? 1 : 0));
}

uint64_t FdsBlocksLength(const Side& side) {
  uint64_t length = kDiskInfoLength + kFileCountBlockLength;
  for (const SideFile& file : side.files) length += kFileLeadLength + uint64_t{file.data_length};
  return length;
}

Side CarriedSide(const Side& walked) {
  Side carried;
  carried.layout = walked.layout;
  memcpy(carried.disk_info, walked.disk_info, kDiskInfoLength);
  carried.file_count_code = walked.file_count_code;
  for (const SideFile& file : walked.files) {
    if (!Carried(file)) continue;
    SideFile kept = file;
    memset(kept.header_trailer, 0, kTrailerLength);
    memset(kept.data_trailer, 0, kTrailerLength);
    carried.files.push_back(kept);
  }
  return carried;
}

}  // namespace dsktwin
