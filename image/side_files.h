// A side taken apart (its blocks' fields, the bytes between and after them, each file's data
// apart) and put together again, byte for byte; and the one writer of each layout's blocks, which
// conversions, joins and builds all write through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/layouts.h"
#include "image/side.h"
#include "image/stream.h"

namespace dsktwin {

// The most zeros a side built may have after its blocks: an MGD1 image followed by a disk's worth
// of them is far shorter.
constexpr uint64_t kMaxFill = uint64_t{1} << 32;

// How far a base that can only be read once (a pipe) is read to take a side apart, which needs it
// whole: the largest FDS file there is and the most zeros a side built has after it. A longer one
// is refused, never taken apart short.
constexpr uint64_t kExtractReach = kFdsHeaderLength + uint64_t{kMaxSides} * kSideLength + kMaxFill;

// Measures what follows the blocks of `side`, which WalkSide walked whole from `base`, for taking
// it apart: the bytes up to the last one other than zero, read from `base`, and the zeros after
// them, to the end of the side's place or, after the last side, of the base. False on a read
// error.
bool MeasureTail(ByteSource& base, Side* side);

// What keeps a side from being put together, found before anything is written.
enum class BuildFault {
  kNone,
  kTooManyFiles,  // more counted files than a count byte holds
  kOrder,         // a counted file after the extra, or a second extra, or a further file without
                  // an extra, or one in an MGD1 image
};

// Checks `side` for what keeps it from being written.
BuildFault CheckBuild(const Side& side);

// Where a side's bytes go, in order: a side being built, or an output being written.
class SideWriter {
 public:
  virtual ~SideWriter() = default;
  // Appends a copy of the `n` bytes at `bytes`.
  virtual void AddBytes(const uint8_t* bytes, size_t n) = 0;
  // Appends `n` zeros.
  virtual void AddZeros(uint64_t n) = 0;
  // Appends the `n` bytes of `source` at `offset`, which holds them all.
  virtual void AddSource(ByteSource* source, uint64_t offset, uint64_t n) = 0;
};

// Writes the blocks of `side` in `layout` to `out`, each file's header giving its data's length:
// FDS back to back, from the disk information block; MGD1 from its image header, each block
// framed as TrailerAfter says, with the side's trailers; QD each block followed by its own CRC,
// but one kept where the block is as it was; the last block's trailer left out where
// `last_trailer` is false, which then stands in the side's tail. A QD side's data CRCs must have
// been read.
void PutBlocks(const Side& side, Layout layout, bool last_trailer, SideWriter& out);

// The bytes of a side put together: read at any position, as a base is.
class BuiltSide : public ByteSource, public SideWriter {
 public:
  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override;
  // How many bytes it holds.
  uint64_t length() const { return length_; }
  void AddBytes(const uint8_t* bytes, size_t n) override;
  void AddZeros(uint64_t n) override;
  void AddSource(ByteSource* source, uint64_t offset, uint64_t n) override;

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

// How a side is put together.
enum class BuildAs {
  kOwnLayout,  // the layout it came from, as a file of its own
  kSidePlace,  // FDS or QD: the side's place alone, the blocks and what follows them, no header
};

// Puts `side`, which CheckBuild passed, together into `*built`, what follows its blocks
// included; a QD side's data CRCs must have been read. A side from an FDS file of several sides,
// built as a file of its own, is a one-sided FDS file with the header; from a QD file, a QD side.
void PutTogether(const Side& side, BuildAs as, BuiltSide* built);

}  // namespace dsktwin
