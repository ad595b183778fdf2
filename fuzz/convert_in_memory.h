// The tool's own walk and conversion of one side, in memory, for the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/convert.h"
#include "image/memory_stream.h"
#include "image/run.h"
#include "image/side_map.h"

namespace dsktwin {

// What the tool made of a side.
struct Converted {
  RunEnd end = RunEnd::kDone;  // how the run ended
  Side map;                    // what the walk found
  std::vector<uint8_t> bytes;  // what the conversion wrote
};

// Converts side `side` of `layout` in the `size` bytes at `data` as a run does.
inline Converted ConvertInMemory(const uint8_t* data, size_t size, Layout layout, unsigned side) {
  Converted out;
  MemorySource base(data, size);
  MemorySink sink;
  BaseShape found{layout, 0, true};
  RunOutcome outcome;
  if (CountSides(base, layout, &found.sides)) {
    ConvertRun(base, found, side, Layout::kNeither, sink, &outcome, &out.map);
    out.end = outcome.end;
  } else {
    out.end = RunEnd::kCannotReadBase;
  }
  out.bytes = sink.bytes();
  return out;
}

}  // namespace dsktwin
