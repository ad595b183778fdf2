// MGD1 to FDS on any bytes: it ends early exactly when the blocks run past the base, its output
// is what a plain reading of the image gives, and FDS back to MGD1 returns the image.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/side_walk.h"
#include "image/convert.h"
#include "image/memory_stream.h"

using namespace dsktwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Walk walk = WalkMgd1(data, size);
  MemorySource base(data, size);
  MemorySink out;
  const ConvertResult result = ConvertMgd1ToFds(base, out);

  // The 63 bytes of the lead become 74 and every trailer is dropped: past the fill, never more
  // than the base plus 11 bytes.
  Check(out.bytes().size() <= std::max<size_t>(65516, size + 11), "FDS output within its bound");
  if (!walk.complete) {
    Check(result.status == ConvertStatus::kEndedEarly, "a short base ends early");
    return 0;
  }
  Check(result.status == ConvertStatus::kDone, "a whole image converts");
  Check(out.bytes() == FdsFileOf(walk), "FDS output is the side filled");
  Check(result.over_fds_length == (16 + walk.fds_blocks.size() > 65516), "over-length note");

  MemorySource fds(out.bytes());
  MemorySink back;
  Check(ConvertFdsToMgd1(fds, back).status == ConvertStatus::kDone, "FDS output converts back");
  Check(back.bytes() == walk.mgd1, "MGD1 to FDS to MGD1 returns the blocks, trailers zeroed");
  return 0;
}
