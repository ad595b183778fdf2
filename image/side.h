// One disk side, as every run sees it: its blocks in order, where each stands in the base and how
// it is framed, its files, and what lies after them. A walk makes it; converting, joining,
// listing, picturing, taking apart and building are passes over it.
#pragma once

#include <cstdint>
#include <vector>

#include "image/detect.h"
#include "image/layouts.h"
#include "image/stream.h"

namespace dsktwin {

// Where a file of the side stands among its files.
enum class FileRole {
  kCounted,  // one of the files the file count counts
  kExtra,    // the whole file after them
  kFurther,  // FDS: a whole file after the extra file, which no conversion carries
};

// One file of a side: its blocks' bytes but the data, and where its data is read.
struct SideFile {
  uint8_t header[kFileHeaderLength] = {kFileHeaderCode};  // its length is the data's
  uint8_t data_code = kFileDataCode;
  FileRole role = FileRole::kCounted;
  bool counted = true;                          // an extra file: the side counts it, and a
                                                // conversion carries it (MGD1: its count byte)
  uint8_t header_trailer[kTrailerLength] = {};  // MGD1 counted: after the header block
  uint8_t data_trailer[kTrailerLength] = {};    // MGD1: after the data, where a block follows
  ByteSource* data = nullptr;                   // where its data (after the code) is read
  uint64_t data_offset = 0;                     // in `data`
  uint32_t data_length = 0;
};

// The kinds of block a side holds.
enum class BlockKind {
  kImageHeader,  // MGD1: the three bytes before the disk information block
  kDiskInfo,
  kFileCount,
  kFileHeader,
  kFileData,
};

// One block of a walked side, as it stands in the base.
struct Block {
  BlockKind kind;
  uint64_t offset;  // in the base
  uint64_t length;  // its bytes, its code included
  size_t trailer;   // the trailer bytes after it
  int file;         // the file it belongs to, in Side::files; -1 for none
};

// A side: what it takes to write its bytes again in any layout, and, once walked, where each of
// its blocks stood.
struct Side {
  Layout layout = Layout::kNeither;
  unsigned side = 1;                            // its number in the base
  unsigned sides = 1;                           // the sides the base holds
  uint64_t start = 0;                           // where its first block stands in the base
  uint8_t fds_header[kFdsHeaderLength] = {};    // kFds: the base's header
  uint8_t lead[kMgd1FileCountByteOffset] = {};  // MGD1: the bytes before the file-count byte
  bool count_byte_given = false;  // MGD1: the file-count byte is not what the files give
  uint8_t file_count_byte = 0;    // and that byte
  uint8_t disk_info[kDiskInfoLength] = {};
  uint8_t disk_info_trailer[kTrailerLength] = {};  // MGD1
  uint8_t file_count_code = 0x02;  // the file count block's first byte; its count is the files'
  uint8_t file_count_trailer[kTrailerLength] = {};  // MGD1: where a block follows
  std::vector<SideFile> files;                      // counted, then the extra, then further ones
  std::vector<Block> blocks;                        // walked: every block, in order
  uint64_t blocks_end = 0;    // walked: where the last block (and its trailer) ends in the base
  bool data_follows = false;  // walked: bytes other than zero after the carried blocks
  bool next_side = false;     // walked, FDS: the file holds a side after this one
  // What follows the blocks, once measured for taking the side apart.
  uint64_t tail_offset = 0;     // where the bytes after the last block stood, from `start`
  ByteSource* after = nullptr;  // the tail up to its last byte other than zero
  uint64_t after_offset = 0;    // in `after`
  uint64_t after_length = 0;
  uint64_t fill = 0;         // the zeros after that
  uint64_t side_length = 0;  // FDS: from the disk information block to the end of those zeros,
                             // which a side built of files of other lengths keeps; 0 for none
};

// The trailer that follows a block of `kind` of a file of `role` in `layout`: the one framing
// rule, read by the walk and kept by every writer. MGD1 follows each block with one, but for the
// extra file's header, whose data block follows it at once; FDS has none.
constexpr size_t TrailerAfter(Layout layout, BlockKind kind, FileRole role) {
  return layout != Layout::kMgd1 || kind == BlockKind::kImageHeader     ? 0
         : kind == BlockKind::kFileHeader && role != FileRole::kCounted ? 0
                                                                        : kTrailerLength;
}

// The side's files of `role`.
unsigned FilesOfRole(const Side& side, FileRole role);

// The files that the file count counts.
inline unsigned CountedFiles(const Side& side) { return FilesOfRole(side, FileRole::kCounted); }

// The extra file, null where there is none.
const SideFile* ExtraOf(const Side& side);

// Whether a conversion carries `file`: a counted file, or an extra file the side counts.
inline bool Carried(const SideFile& file) {
  return file.role == FileRole::kCounted || (file.role == FileRole::kExtra && file.counted);
}

// Whether a file's blocks carry the file header and file data codes, as a real file does.
inline bool HasFileCodes(const SideFile& file) {
  return file.header[0] == kFileHeaderCode && file.data_code == kFileDataCode;
}

// The file-count byte the side gives an MGD1 image.
uint8_t FileCountByteOf(const Side& side);

// The bytes the side's blocks take in an FDS file, from the disk information block to the end of
// the last file: what must fit one side's place among other sides.
uint64_t FdsBlocksLength(const Side& side);

// The side as a conversion writes it: the files it carries, read where the walk found them, and
// nothing else it held (trailers, lead, the bytes after the blocks).
Side CarriedSide(const Side& walked);

}  // namespace dsktwin
