// MGD1 to FDS on any bytes: the walk ends early exactly when the blocks run past the base, and
// then nothing is written; the map holds what a plain reading of the image finds; the output is
// what that reading gives; and FDS back to MGD1 returns the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/convert_in_memory.h"
#include "fuzz/side_walk.h"

using namespace dsktwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Walk walk = WalkMgd1(data, size);
  const Converted out = ConvertInMemory(data, size, Layout::kMgd1, 1);

  // The 63 bytes of the lead become 74 and every trailer is dropped: past the fill, never more
  // than the base plus 11 bytes.
  Check(out.bytes.size() <= std::max<size_t>(65516, size + 11), "FDS output within its bound");
  if (!walk.complete) {
    Check(out.end == RunEnd::kEndedEarly, "a short base ends early");
    Check(out.bytes.empty(), "nothing is written of a short base");
    return 0;
  }
  Check(out.end == RunEnd::kDone, "a whole image converts");
  Check(CountedFiles(out.map) == walk.file_count, "the map holds every counted file");
  Check((ExtraOf(out.map) != nullptr && ExtraOf(out.map)->counted) == walk.extra,
        "the map finds the extra file");
  const Notes notes = NotesOf(out.map, DefaultTarget(out.map.layout));
  Check(notes.over_fds_length == (16 + walk.fds_blocks.size() > 65516), "over-length note");
  Check(notes.data_follows == walk.data_follows, "data-follows note");
  Check(notes.files_follow == walk.extra_left_out, "files-follow note of an extra file left out");
  Check(!notes.more_sides, "no note of sides");
  Check(out.bytes == FdsFileOf(walk), "FDS output is the side filled");

  const Converted back = ConvertInMemory(out.bytes.data(), out.bytes.size(), Layout::kFds, 1);
  Check(back.end == RunEnd::kDone, "FDS output converts back");
  Check(back.bytes == walk.mgd1, "MGD1 to FDS to MGD1 returns the blocks, trailers zeroed");
  return 0;
}
