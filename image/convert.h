// The conversions between the FDS file layout and the MGD1 layout: each copies a walked side
// from its base to the output in one forward pass.
#pragma once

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
  bool over_fds_length = false;  // MGD1 to FDS: the blocks alone pass a one-sided FDS file
  bool not_a_file = false;       // a counted file lacks the file block codes, carried all the same
  bool files_follow = false;     // files follow that are not converted: after the extra file,
                                 // or an MGD1 extra file that its file-count byte leaves out
  bool data_follows = false;     // bytes other than zero follow the converted blocks, dropped
  bool more_sides = false;       // FDS to MGD1: another side follows this one, not converted
};

// How a conversion ends that stops where the walk of its side stopped.
ConvertStatus ConvertStatusOf(WalkStatus walk);

// The notes a conversion of the walked side `walked` gives.
Notes NotesOf(const Side& walked);

// Whether the blocks a conversion carries of the walked side fit one side length, so that other
// sides can stand after it.
bool FitsAmongSides(const Side& walked);

// Converts the walked side `walked` into the other layout, its files' data read where the walk
// found them: an FDS side into an MGD1 image, an MGD1 image into a one-sided FDS file filled to
// its full length.
ConvertStatus Convert(const Side& walked, ByteSink& out);

// Copies the `length` bytes at `offset` of `source`, which holds them all, to `out`.
ConvertStatus CopyRange(ByteSource& source, uint64_t offset, uint64_t length, ByteSink& out);

// Whether side `side` can be written into `file`.
enum class JoinFit {
  kFits,        // it replaces a side, or is added right after the last one over zeros
  kGap,         // a side would be missing before it
  kCoversData,  // added after the last side, it would cover bytes other than zero
};

// Tells in `*fit` whether side `side` can be written into `file`, the old output `kept`; false
// on a read error.
bool CheckJoin(ByteSource& kept, const FdsFileShape& file, unsigned side, JoinFit* fit);

// Writes the walked MGD1 side `walked` as side `side` of `file`, the old output `kept`, which
// CheckJoin found it fits, as FindFdsFile found it: every byte of `kept` outside that side's
// place is copied as it is, the header's side count but raised to count a side added after the
// last; zeros stand where `kept` ends before the side's place. No FDS file gives way to an FDS
// file of the new side alone. The new side must fit one side length.
ConvertStatus ConvertIntoSide(const Side& walked, ByteSource& kept, const FdsFileShape& file,
                              unsigned side, ByteSink& out);

// Writes the `length` bytes of `side_bytes`, an FDS side's place (its blocks and what follows
// them), as side `side` of `file`, the old output `kept`, which CheckJoin found it fits, as
// ConvertIntoSide writes a side: only the first side length of them, every byte of `kept` outside
// that place kept. Where `kept` ends within that place, the output ends with them, unfilled.
ConvertStatus PutIntoSide(ByteSource& side_bytes, uint64_t length, ByteSource& kept,
                          const FdsFileShape& file, unsigned side, ByteSink& out);

}  // namespace dsktwin
