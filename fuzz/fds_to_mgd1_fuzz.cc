// FDS to MGD1 on any bytes: it ends early exactly when the blocks run past the base, its output
// is what a plain reading of the side gives, and MGD1 back to FDS returns the side.
#include <cstddef>
#include <cstdint>

#include "fuzz/side_walk.h"
#include "image/convert.h"
#include "image/memory_stream.h"

using namespace dsktwin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A base that starts with the disk information block's code is read as headerless.
  const size_t side = size > 0 && data[0] == 0x01 ? 0 : 16;
  const Walk walk = WalkFds(data, size, side);
  MemorySource base(data, size);
  MemorySink out;
  const ConvertResult result = ConvertFdsToMgd1(base, out, side);

  // Each counted file gains four trailer bytes, the extra file two, and the 58 bytes of the lead
  // become 65 while a header is dropped: never more than the base, plus 4 per counted file,
  // plus 9, less the header.
  Check(out.bytes().size() <= size + 4 * walk.file_count + 9 - side, "MGD1 output within bound");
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
