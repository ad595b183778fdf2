// The tool's own walk and conversion of one side, in memory, for the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/convert.h"
#include "image/memory_stream.h"
#include "image/side_map.h"

namespace dsktwin {

// What the tool made of a side.
struct Converted {
  WalkStatus walk = WalkStatus::kWhole;         // how the walk ended
  ConvertStatus status = ConvertStatus::kDone;  // how the conversion ended, after a whole walk
  SideMap map;                                  // what the walk found
  std::vector<uint8_t> bytes;                   // what the conversion wrote
};

// Walks side `side` of `layout` in the `size` bytes at `data`, and converts it when the walk found
// it whole.
inline Converted ConvertInMemory(const uint8_t* data, size_t size, Layout layout, unsigned side) {
  Converted out;
  MemorySource base(data, size);
  MemorySink sink;
  unsigned sides = 0;
  out.walk = CountSides(base, layout, &sides) ? WalkSide(base, layout, side, sides, &out.map)
                                              : WalkStatus::kReadFailed;
  if (out.walk == WalkStatus::kWhole) out.status = Convert(base, out.map, sink);
  out.bytes = sink.bytes();
  return out;
}

}  // namespace dsktwin
