// FDS to MGD1 on any bytes: it ends early exactly when the blocks run past the base, its output
// is what a plain reading of the side gives, and MGD1 back to FDS returns the side.
#include <cstddef>
#include <cstdint>

#include "fuzz/side_walk.h"
#include "image/convert.h"
#include "image/memory_stream.h"

using namespace dsktwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Walk walk = WalkFds(data, size);
  MemorySource base(data, size);
  MemorySink out;
  const ConvertResult result = ConvertFdsToMgd1(base, out);

  // Each counted file gains four trailer bytes, the extra file two; the 16-byte header and the
  // 74 bytes of the lead become 65: never more than the base plus 4 per counted file.
  Check(out.bytes().size() <= size + 4 * walk.file_count, "MGD1 output within its bound");
  if (!walk.complete) {
    Check(result.status == ConvertStatus::kEndedEarly, "a short base ends early");
    return 0;
  }
  Check(result.status == ConvertStatus::kDone, "a whole side converts");
  Check(out.bytes() == walk.mgd1, "MGD1 output is the side with zero trailers");

  MemorySource mgd1(out.bytes());
  MemorySink back;
  Check(ConvertMgd1ToFds(mgd1, back).status == ConvertStatus::kDone, "MGD1 output converts back");
  Check(back.bytes() == FdsFileOf(walk), "FDS to MGD1 to FDS returns the side");
  return 0;
}
