// The conversions between the FDS file layout, the MGD1 layout and QD: each copies a walked side
// from its base to the output in one forward pass.
#pragma once

#include <vector>

#include "image/side.h"
#include "image/side_map.h"
#include "image/stream.h"

namespace dsktwin {

// How a conversion ended.
enum class ConvertStatus {
  kDone,         // the whole image was written
  kEndedEarly,   // the base file ends before a byte its blocks call for
  kReadFailed,   // the base file could not be read
  kWriteFailed,  // the output could not be written
};

// What a conversion tells beside its output, in the order it tells it.
struct Notes {
  std::vector<BlockCrc> wrong_crcs;  // from QD: the blocks whose CRC held is not their own, as
                                     // CrcNoted tells, in order
  bool over_fds_length = false;      // to FDS: the blocks alone pass a one-sided FDS file
  bool not_a_file = false;    // a counted file lacks the file block codes, carried all the same
  bool files_follow = false;  // files follow that are not converted: after the extra file,
                              // or an MGD1 extra file that its file-count byte leaves out
  bool data_follows = false;  // bytes other than zero follow the converted blocks, dropped
  bool more_sides = false;    // from FDS or QD: another side follows this one, not converted
};

// The layout a base of `layout` is converted to where none is asked for: MGD1 to FDS, FDS to
// MGD1, QD to FDS.
constexpr Layout DefaultTarget(Layout layout) {
  return layout == Layout::kMgd1 || layout == Layout::kQd ? Layout::kFds : Layout::kMgd1;
}

// How a conversion ends that stops where the walk of its side stopped.
ConvertStatus ConvertStatusOf(WalkStatus walk);

// The notes a conversion of the walked side `walked` into `to` gives.
Notes NotesOf(const Side& walked, Layout to);

// Whether the blocks a conversion carries of the walked side fit one side's place in a file of
// `to` (FDS or QD), so that other sides can stand after it.
bool FitsSidePlace(const Side& walked, Layout to);

// Converts the walked side `walked` into `to`, its files' data read where the walk found them: an
// MGD1 image as it is; an FDS file as one side with the header, filled to its full length; QD as
// one side, each block followed by its CRC, filled to the side's place, which it must fit.
ConvertStatus Convert(const Side& walked, Layout to, ByteSink& out);

// Copies the `length` bytes at `offset` of `source`, which holds them all, to `out`.
ConvertStatus CopyRange(ByteSource& source, uint64_t offset, uint64_t length, ByteSink& out);

// Whether side `side` can be written into `file`.
enum class JoinFit {
  kFits,         // it replaces a side, or is added right after the last one over zeros
  kGap,          // a side would be missing before it
  kCoversData,   // added after the last side, it would cover bytes other than zero
  kOtherLayout,  // the file holds sides of the other layout of sides
};

// Tells in `*fit` whether side `side` in `to` (FDS or QD) can be written into `file`, the old
// output `kept`; false on a read error.
bool CheckJoin(ByteSource& kept, const FileOfSides& file, unsigned side, Layout to, JoinFit* fit);

// Writes the walked MGD1 side `walked` in `to` (FDS or QD) as side `side` of `file`, the old
// output `kept`, which CheckJoin found it fits, as FindFileOfSides found it: every byte of `kept`
// outside that side's place is copied as it is, an FDS header's side count but raised to count a
// side added after the last; zeros stand where `kept` ends before the side's place. No file of
// sides gives way to a file of the new side alone. The new side must fit one side's place.
ConvertStatus ConvertIntoSide(const Side& walked, ByteSource& kept, const FileOfSides& file,
                              unsigned side, Layout to, ByteSink& out);

// Writes the `length` bytes of `side_bytes`, a side's place of `to` (its blocks and what follows
// them), as side `side` of `file`, the old output `kept`, which CheckJoin found it fits, as
// ConvertIntoSide writes a side: only the first side's place of them, every byte of `kept`
// outside that place kept. Where `kept` ends within that place, the output ends with them,
// unfilled.
ConvertStatus PutIntoSide(ByteSource& side_bytes, uint64_t length, ByteSource& kept,
                          const FileOfSides& file, unsigned side, Layout to, ByteSink& out);

}  // namespace dsktwin
