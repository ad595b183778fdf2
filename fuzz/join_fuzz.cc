// A join on any bytes: the input is an MGD1 base, and its last bytes shape a file of several
// sides to join it into (headered or not, sides damaged or blank, the first among them, bytes
// after the last). Whenever the join is taken, every byte of that file outside the side's place
// is kept, the header's side count but raised to count a side added after the last, and the
// side taken out again is what converting the input gives; a join is refused exactly when it
// would leave a gap or cover bytes that are no side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/convert_in_memory.h"
#include "fuzz/side_walk.h"

using namespace dsktwin;

namespace {

constexpr size_t kSide = 65500;

// Header counts to try: none, fewer, as many and more sides than a file holds, and the most.
constexpr uint8_t kCounts[] = {0, 1, 2, 3, 6, 255};

// The file to join into: `slots` sides' worth of the input's bytes from its disk information
// block on, the sides in `damaged` with their first bytes zeroed, `tail` bytes after them.
std::vector<uint8_t> KeptFile(const uint8_t* data, size_t size, bool header, uint8_t count,
                              unsigned slots, unsigned damaged, size_t tail) {
  std::vector<uint8_t> file;
  if (header) file = {'F', 'D', 'S', 0x1A, count, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Each side, and the tail, starts again from the disk information block.
  for (unsigned k = 0; k <= slots; ++k)
    for (size_t i = 0; i < (k < slots ? kSide : tail); ++i)
      file.push_back(data[3 + i % (size - 3)]);
  for (unsigned k = 0; k < slots; ++k)
    if ((damaged >> k) & 1) std::fill_n(file.begin() + (header ? 16 : 0) + k * kSide, 20, 0);
  return file;
}

// Whether the identification string starts at `at` of `file`.
bool MarkedAt(const std::vector<uint8_t>& file, size_t at) {
  return at + 14 <= file.size() && memcmp(file.data() + at, "*NINTENDO-HVC*", 14) == 0;
}

// `file` read plainly as an FDS file of sides: with a header where it starts with "FDS" and 0x1A
// or the string stands at a headered side's place, else headerless where it stands at a
// headerless side's place. Its sides run to the last place marked so, and with a header, as far
// as its count reaches where the file holds the first byte of that side.
struct Plain {
  bool fds = false;
  bool headered = false;
  unsigned sides = 0;
};

unsigned LastMarked(const std::vector<uint8_t>& file, size_t first) {
  unsigned last = 0;
  for (unsigned k = 0; k < 255; ++k)
    if (MarkedAt(file, first + k * kSide + 1)) last = k + 1;
  return last;
}

Plain PlainFile(const std::vector<uint8_t>& file) {
  Plain plain;
  const bool mark = file.size() >= 4 && memcmp(file.data(), "FDS\x1a", 4) == 0;
  plain.headered = mark || LastMarked(file, 16) > 0;
  plain.sides = LastMarked(file, plain.headered ? 16 : 0);
  if (plain.headered && file.size() > 4)
    for (unsigned k = file[4]; k > plain.sides; --k)
      if (16 + (k - 1) * kSide < file.size()) {
        plain.sides = k;
        break;
      }
  plain.fds = plain.headered || plain.sides > 0;
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 64) return 0;
  const Walk walk = WalkMgd1(data, size - 3);
  const uint8_t shape = data[size - 2], damage = data[size - 3];
  const bool header = (shape & 0x10) == 0;
  std::vector<uint8_t> kept = KeptFile(data, size - 3, header, kCounts[damage % 6], shape % 4,
                                       damage >> 3, (shape >> 5) * 700);
  MemorySource base(data, size - 3);
  MemorySource kept_source(kept);
  Side map;
  if (WalkSide(base, Layout::kMgd1, 1, 1, &map) != WalkStatus::kWhole ||
      !FitsSidePlace(map, Layout::kFds))
    return 0;
  Check(walk.complete, "a whole walk is whole plainly too");

  FileOfSides file;
  Check(FindFileOfSides(kept_source, &file), "the file is read");
  const Plain plain = PlainFile(kept);
  // A first side that shows QD, its file count code after its disk information's CRC, makes a
  // QD file, and so does, where there is no FDS file, the string at a later QD side's place: a
  // QD file takes no FDS side.
  bool qd = kept.size() >= 59 && memcmp(kept.data() + 1, "*NINTENDO-HVC*", 14) == 0 &&
            kept[58] == 0x02 &&
            (kept[56] != 0x02 || (kept[56] | kept[57] << 8) == BitCrc(kept.data(), 56));
  for (size_t at = 1; !plain.fds && at + 14 <= kept.size(); at += 65536)
    qd = qd || memcmp(kept.data() + at, "*NINTENDO-HVC*", 14) == 0;
  if (qd) {
    JoinFit fit = JoinFit::kFits;
    Check(file.layout == Layout::kQd, "a QD file is told by its sides");
    Check(CheckJoin(kept_source, file, 1, Layout::kFds, &fit) && fit == JoinFit::kOtherLayout,
          "no FDS side goes into a QD file");
    return 0;
  }
  const bool fds = plain.fds, headered = plain.headered;
  Check(file.layout == (!fds       ? Layout::kNeither
                        : headered ? Layout::kFds
                                   : Layout::kHeaderlessFds),
        "an FDS file is told by the plain rule");
  if (fds) Check(file.sides == plain.sides, "sides are counted by the plain rule");
  const unsigned side = data[size - 1] % (file.sides + 3) + 1;
  JoinFit fit = JoinFit::kFits;
  Check(CheckJoin(kept_source, file, side, Layout::kFds, &fit), "the join is checked");
  const uint64_t start = SideOffset(headered || !fds ? Layout::kFds : Layout::kHeaderlessFds, side);
  bool covers = false;
  for (size_t i = start; i < std::min<size_t>(kept.size(), start + kSide) && fds; ++i)
    covers = covers || kept[i] != 0;
  Check((fit == JoinFit::kGap) == (side > file.sides + 1), "a gap is refused");
  Check((fit == JoinFit::kCoversData) == (fds && side == file.sides + 1 && covers),
        "bytes that are no side are never covered");
  if (fit != JoinFit::kFits) return 0;

  MemorySink sink;
  Check(ConvertIntoSide(map, kept_source, file, side, Layout::kFds, sink) == ConvertStatus::kDone,
        "a join that fits is written");
  const std::vector<uint8_t>& out = sink.bytes();
  if (!fds) {
    Check(out == FdsFileOf(walk), "no FDS file gives way to the side alone");
    return 0;
  }
  Check(out.size() == std::max<size_t>(kept.size(), start + kSide), "the file keeps its length");
  for (size_t i = 0; i < out.size(); ++i) {
    if (i >= start && i < start + kSide) continue;
    // The header's count is raised only to count a side added after the last.
    const uint8_t want = headered && i == 4 && side > plain.sides && kept[4] < side
                             ? static_cast<uint8_t>(side)
                         : i < kept.size() ? kept[i]
                                           : 0;
    if (out[i] != want) Check(false, "every byte outside the side is kept");
  }
  std::vector<uint8_t> blocks(kSide, 0);
  std::copy(walk.fds_blocks.begin(), walk.fds_blocks.end(), blocks.begin());
  Check(std::equal(blocks.begin(), blocks.end(), out.begin() + start), "the side is in its place");

  // Taken out again, the side is what converting the input gives.
  MemorySource joined(out);
  unsigned sides = 0;
  // A side is found by its identification string, or by a header that counts it.
  const bool marked = memcmp(data + 4, "*NINTENDO-HVC*", 14) == 0;
  Check(CountSides(joined, file.layout, &sides) && (side <= sides || !marked),
        "the side written is found");
  if (side > sides) return 0;
  const Converted back = ConvertInMemory(out.data(), out.size(), file.layout, side);
  Check(back.end == RunEnd::kDone && back.bytes == walk.mgd1,
        "the side taken out is the input converted");
  return 0;
}
