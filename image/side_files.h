// A side taken apart into what its bytes hold (its blocks' fields, the bytes between and after
// them, each file's data apart) and put together again from those parts, byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/convert.h"
#include "image/layouts.h"
#include "image/side_map.h"
#include "image/stream.h"

namespace dsktwin {

// The most zeros a side built may have after its blocks: an MGD1 image followed by a disk's worth
// of them is far shorter.
constexpr uint64_t kMaxFill = uint64_t{1} << 32;

// How far a base that can only be read once (a pipe) is read to take a side apart, which needs it
// whole: the largest FDS file there is and the most zeros a side built has after it. A longer one
// is refused, never taken apart short.
constexpr uint64_t kExtractReach = kFdsHeaderLength + uint64_t{kMaxSides} * kSideLength + kMaxFill;

// Where a file of the side stands among its files.
enum class FileRole {
  kCounted,  // one of the files the file count counts
  kExtra,    // the whole file after them
  kFurther,  // FDS: a whole file after the extra file, which no conversion carries
};

// One file of a side apart.
struct SideFile {
  uint8_t header[kFileHeaderLength] = {kFileHeaderCode};  // its length is the data's
  uint8_t data_code = kFileDataCode;
  FileRole role = FileRole::kCounted;
  bool counted = true;                          // MGD1 extra: the file-count byte counts it
  uint8_t header_trailer[kTrailerLength] = {};  // MGD1 counted: after the header block
  uint8_t data_trailer[kTrailerLength] = {};    // MGD1 counted: after the data, where no tail
                                                // follows it
  ByteSource* data = nullptr;                   // where its data (after the code) is read
  uint64_t data_offset = 0;                     // in `data`
  uint32_t data_length = 0;
};

// A side apart: what it takes to write its bytes again.
struct ExtractedSide {
  Layout layout = Layout::kNeither;
  unsigned side = 1;                            // its number in the base
  unsigned sides = 1;                           // the sides the base holds
  uint8_t fds_header[kFdsHeaderLength] = {};    // kFds: the base's header
  uint8_t lead[kMgd1FileCountByteOffset] = {};  // MGD1: the bytes before the file-count byte
  bool count_byte_given = false;  // MGD1: the file-count byte is not what the files give
  uint8_t file_count_byte = 0;    // and that byte
  uint8_t disk_info[kDiskInfoLength] = {};
  uint8_t disk_info_trailer[kTrailerLength] = {};  // MGD1
  uint8_t file_count_code = 0x02;  // the file count block's first byte; its count is the files'
  uint8_t file_count_trailer[kTrailerLength] = {};  // MGD1
  std::vector<SideFile> files;  // counted, then the extra, then the further ones
  uint64_t tail_offset = 0;     // where the bytes after the last block stood in the base
  ByteSource* after = nullptr;  // the tail up to its last byte other than zero
  uint64_t after_offset = 0;    // in `after`
  uint64_t after_length = 0;
  uint64_t fill = 0;         // the zeros after that
  uint64_t side_length = 0;  // FDS: from the disk information block to the end of those zeros,
                             // which a side built of files of other lengths keeps; 0 for none
};

// The counted files of `parts`, which its file count gives.
unsigned CountedFiles(const ExtractedSide& extracted);

// The file-count byte `parts` gives an MGD1 image.
uint8_t FileCountByteOf(const ExtractedSide& extracted);

// Takes apart side `side` of `base`, which WalkSide walked whole as `map` among `sides` sides;
// the parts' data are read from `base`. False on a read error.
bool TakeApart(ByteSource& base, const SideMap& map, unsigned side, unsigned sides,
               ExtractedSide* extracted);

// What the parts cannot be put together as, found before anything is written.
enum class BuildFault {
  kNone,
  kTooManyFiles,  // more counted files than a count byte holds
  kOrder,         // a counted file after the extra, or a second extra, or a further file without
                  // an extra, or one in an MGD1 image
};

// Checks `parts` for what keeps them from being written.
BuildFault CheckBuild(const ExtractedSide& extracted);

// The bytes of a side put together: read at any position, as a base is.
class BuiltSide : public ByteSource {
 public:
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override;
  // How many bytes it holds.
  uint64_t length() const { return length_; }
  // Appends a copy of the `n` bytes at `bytes`.
  void AddBytes(const uint8_t* bytes, size_t n);
  // Appends `n` zeros.
  void AddZeros(uint64_t n);
  // Appends the `n` bytes of `source` at `offset`.
  void AddSource(ByteSource* source, uint64_t offset, uint64_t n);

 private:
  // One stretch of the side's bytes: copied, zero, or read from a source.
  struct Stretch {
    uint64_t start;
    uint64_t length;
    size_t bytes;  // into bytes_, for a copied stretch
    ByteSource* source;
    uint64_t offset;
    bool zero;
  };
  std::vector<Stretch> stretches_;
  std::vector<uint8_t> bytes_;
  uint64_t length_ = 0;
};

// How the parts are put together.
enum class BuildAs {
  kOwnLayout,  // the layout the parts came from, as a file of its own
  kFdsSide,    // FDS: the side's place alone, the blocks and what follows them, no header
};

// Puts `parts`, which CheckBuild passed, together into `*side`. A side from a file of several
// sides, built as a file of its own, is a one-sided FDS file with the header.
void PutTogether(const ExtractedSide& extracted, BuildAs as, BuiltSide* side);

// The bytes an FDS side's files take from its disk information block to the end of the last of
// them: what must fit one side's place among other sides.
uint64_t FdsFilesLength(const ExtractedSide& extracted);

}  // namespace dsktwin
