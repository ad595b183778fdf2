// FDS to MGD1 on any bytes: the walk ends early exactly when the blocks run past the base, and
// then nothing is written; the map holds what a plain reading of the side finds; the output is
// what that reading gives; and MGD1 back to FDS returns the side.
#include <cstddef>
#include <cstdint>

#include "fuzz/convert_in_memory.h"
#include "fuzz/side_walk.h"

using namespace dsktwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A base that starts with the disk information block's code is read as headerless.
  const bool headerless = size > 0 && data[0] == 0x01;
  const size_t side = headerless ? 0 : 16;
  const Walk walk = WalkFds(data, size, side);
  const Converted out =
      ConvertInMemory(data, size, headerless ? Layout::kHeaderlessFds : Layout::kFds, 1);

  // Each counted file gains four trailer bytes, the extra file two, and the 58 bytes of the lead
  // become 65 while a header is dropped: never more than the base, plus 4 per counted file,
  // plus 9, less the header.
  Check(out.bytes.size() <= size + 4 * walk.file_count + 9 - side, "MGD1 output within bound");
  if (!walk.complete) {
    Check(out.end == RunEnd::kEndedEarly, "a short base ends early");
    Check(out.bytes.empty(), "nothing is written of a short base");
    return 0;
  }
  Check(out.end == RunEnd::kDone, "a whole side converts");
  Check(CountedFiles(out.map) == walk.file_count, "the map holds every counted file");
  Check((ExtraOf(out.map) != nullptr && ExtraOf(out.map)->counted) == walk.extra,
        "the map finds the extra file");
  Check(FilesOfRole(out.map, FileRole::kFurther) == walk.further,
        "the map finds the files after it");
  const Notes notes = NotesOf(out.map, DefaultTarget(out.map.layout));
  Check(notes.files_follow == (walk.further > 0), "files-follow note");
  Check(notes.data_follows == walk.data_follows, "data-follows note");
  Check(notes.more_sides == walk.next_side, "more-sides note");
  Check(out.bytes == walk.mgd1, "MGD1 output is the side with zero trailers");

  const Converted back = ConvertInMemory(out.bytes.data(), out.bytes.size(), Layout::kMgd1, 1);
  Check(back.end == RunEnd::kDone, "MGD1 output converts back");
  Check(!NotesOf(back.map, DefaultTarget(back.map.layout)).data_follows,
        "nothing follows in the MGD1 output");
  Check(back.bytes == FdsFileOf(walk), "FDS to MGD1 to FDS returns the side");
  return 0;
}
