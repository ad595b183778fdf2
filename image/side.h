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

// QD: whether a block is written with the CRC held after it, which is not its own: a side taken
// apart and put together again keeps a wrong CRC, but only while the block is as it was.
struct KeptCrc {
  bool kept = false;  // the CRC held is written, not the block's own
  uint16_t own = 0;   // the block's own CRC when the CRC held was found wrong
};

// One file of a side: its blocks' bytes but the data, and where its data is read.
struct SideFile {
  uint8_t header[kFileHeaderLength] = {kFileHeaderCode};  // its length is the data's
  uint8_t data_code = kFileDataCode;
  FileRole role = FileRole::kCounted;
  bool counted = true;                          // an extra file: the side counts it, and a
                                                // conversion carries it (MGD1: its count byte)
  uint8_t header_trailer[kTrailerLength] = {};  // MGD1 counted: after the header block; QD: the
                                                // header's CRC as held
  uint8_t data_trailer[kTrailerLength] = {};    // MGD1: after the data, where a block follows;
                                                // QD: the data's CRC as held
  KeptCrc header_kept;                          // QD
  KeptCrc data_kept;                            // QD
  uint16_t data_crc = 0;       // QD: the data block's own CRC, once ReadDataCrcs read it
  ByteSource* data = nullptr;  // where its data (after the code) is read
  uint64_t data_offset = 0;    // in `data`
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
  uint8_t disk_info_trailer[kTrailerLength] = {};  // MGD1; QD: the block's CRC as held
  KeptCrc disk_info_kept;                          // QD
  uint8_t file_count_code = kFileCountCode;  // the file count block's first byte; its count is
                                             // the files'
  uint8_t file_count_trailer[kTrailerLength] = {};  // MGD1: where a block follows; QD: its CRC
  KeptCrc file_count_kept;                          // QD
  std::vector<SideFile> files;                      // counted, then the extra, then further ones
  std::vector<Block> blocks;                        // walked: every block, in order
  bool crcs_read = false;     // walked: each file's `data_crc` read, as QD needs
  uint64_t blocks_end = 0;    // walked: where the last block (and its trailer) ends in the base
  bool data_follows = false;  // walked: bytes other than zero after the carried blocks
  bool next_side = false;     // walked, FDS and QD: the file holds a side after this one
  // What follows the blocks, once measured for taking the side apart.
  uint64_t tail_offset = 0;     // where the bytes after the last block stood, from `start`
  ByteSource* after = nullptr;  // the tail up to its last byte other than zero
  uint64_t after_offset = 0;    // in `after`
  uint64_t after_length = 0;
  uint64_t fill = 0;         // the zeros after that
  uint64_t side_length = 0;  // FDS and QD: from the disk information block to the end of those
                             // zeros, which a side built of files of other lengths keeps; 0 for
                             // none
};

// The trailer that follows a block of `kind` of a file of `role` in `layout`: the one framing
// rule, read by the walk and kept by every writer. MGD1 follows each block with one, but for the
// extra file's header, whose data block follows it at once; QD follows every block with its CRC;
// FDS has none.
constexpr size_t TrailerAfter(Layout layout, BlockKind kind, FileRole role) {
  return layout == Layout::kQd                                          ? kCrcLength
         : layout != Layout::kMgd1 || kind == BlockKind::kImageHeader   ? 0
         : kind == BlockKind::kFileHeader && role != FileRole::kCounted ? 0
                                                                        : kTrailerLength;
}

// Whether the last block's trailer, where no block follows it, belongs to what follows the blocks:
// MGD1 writes it only between blocks, while a QD block always has its CRC.
constexpr bool LastTrailerInTail(Layout layout) { return layout == Layout::kMgd1; }

// Whether sides of `layout` stand one after another in a file: FDS and QD do, MGD1 holds one.
constexpr bool HoldsSides(Layout layout) {
  return layout == Layout::kFds || layout == Layout::kHeaderlessFds || layout == Layout::kQd;
}

// The length of one side's place in a file of `layout`, where the next side starts.
constexpr uint64_t SidePlaceLength(Layout layout) {
  return layout == Layout::kQd ? kQdSideLength : kSideLength;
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

// The bytes the side's blocks take in `layout`, from its first block to the end of the last file
// and its trailer: what must fit one side's place among other sides.
uint64_t BlocksLength(const Side& side, Layout layout);

// A QD block's CRC: the one held after it, and its own.
struct BlockCrc {
  BlockKind kind;
  int file;       // in Side::files; -1 for none
  uint16_t held;  // as the trailer after the block holds it
  uint16_t own;   // worked out over the block as it is written
};

// Reads the CRC of the data block of `file` into its `data_crc`; false on a read error, or
// where its source holds fewer bytes.
bool ReadDataCrc(SideFile* file);

// Reads each file's data block CRC into its `data_crc`; false on a read error.
bool ReadDataCrcs(Side* side);

// The file header block of `file` as it is written: its data length the data's own.
void HeaderAsWritten(const SideFile& file, uint8_t (&header)[kFileHeaderLength]);

// The CRC of each block of `side`, in order, as its trailers hold it and as its blocks are
// written; the data's CRCs as ReadDataCrcs read them.
std::vector<BlockCrc> CrcsOf(const Side& side);

// Where the CRC of a block of `kind` (file header or file data) of file `file` stands in what
// CrcsOf gives: after the disk information and file count blocks', two for each file before it.
constexpr size_t FileCrcIndex(int file, BlockKind kind) {
  return 2 + 2 * static_cast<size_t>(file) + (kind == BlockKind::kFileData ? 1 : 0);
}

// Where the disk information and file count blocks' CRCs stand in what CrcsOf gives.
constexpr size_t kDiskInfoCrcIndex = 0;
constexpr size_t kFileCountCrcIndex = 1;

// Whether a QD block's CRC is noted as wrong: one that is not the block's own, but a disk
// information block's CRC of zero, which is deliberate.
inline bool CrcNoted(const BlockCrc& crc) {
  return crc.held != crc.own && !(crc.kind == BlockKind::kDiskInfo && crc.held == 0);
}

// Keeps every CRC of the walked QD side `side` that is not its block's own, as a side taken apart
// does, so that it is written again as it stands.
void KeepWrongCrcs(Side* side);

// The side as a conversion writes it: the files it carries, read where the walk found them, and
// nothing else it held (trailers, lead, the bytes after the blocks).
Side CarriedSide(const Side& walked);

}  // namespace dsktwin
