// The conversions between the FDS file layout and the MGD1 layout: each copies a walked side
// from its base to the output in one forward pass.
#pragma once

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
  bool files_follow = false;     // FDS to MGD1: more files follow the extra file, not converted
  bool data_follows = false;     // bytes other than zero follow the converted blocks, dropped
  bool more_sides = false;       // FDS to MGD1: another side follows this one, not converted
};

// The notes a conversion of the walked side `map` gives.
Notes NotesOf(const SideMap& map);

// Whether the side's blocks fit one side length, so that other sides can stand after it.
bool FitsAmongSides(const SideMap& map);

// Converts the walked side `map` of `base` into the other layout: an FDS side into an MGD1
// image, an MGD1 image into a one-sided FDS file filled to its full length.
ConvertStatus Convert(ByteSource& base, const SideMap& map, ByteSink& out);

// Writes the MGD1 side `map` of `base` as side `side` of an FDS file of `sides` sides; every other
// side is copied, a whole side length each, from `kept`, an FDS file with its header. The new
// side must fit one side length.
ConvertStatus ConvertIntoSide(ByteSource& base, const SideMap& map, ByteSource& kept, unsigned side,
                              unsigned sides, ByteSink& out);

}  // namespace dsktwin
