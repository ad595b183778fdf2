// The walk of one disk side in a base file, by positioned small reads before anything is written,
// and what a base holds: its layout and its sides.
#pragma once

#include <cstdint>
#include <vector>

#include "image/detect.h"
#include "image/layouts.h"
#include "image/side.h"
#include "image/stream.h"

namespace dsktwin {

// How far after an MGD1 image's blocks bytes other than zero are looked for: the image has no
// fill, and what follows it, however long (a side followed by a disk's worth of zeros, a block
// device), is not read to its end.
constexpr uint64_t kDataFollowsLook = uint64_t{1} << 20;

// The most whole files looked for after the extra file: they are only listed and noted, and a
// side holds few of them.
constexpr size_t kMaxFurtherFiles = 255;

// The most a walk reads into a side, from its disk information block: the lead, the most counted
// files, the extra file and the further files looked for, each of the longest.
constexpr uint64_t kFdsSideReach =
    kDiskInfoLength + kFileCountBlockLength +
    (kMaxFileCount + 1 + kMaxFurtherFiles) * (kFileLeadLength + uint64_t{kMaxDataLength});
// The most a walk reads into a QD side: as into an FDS side, and a CRC after each block.
constexpr uint64_t kQdSideReach =
    kFdsSideReach + (2 + 2 * (kMaxFileCount + 1 + uint64_t{kMaxFurtherFiles})) * kCrcLength;
// The most a walk reads of an MGD1 image: the most counted files of the longest, each with its
// two trailers, the extra file, its trailer and the look after it.
constexpr uint64_t kMgd1Reach =
    kMgd1FileCountOffset + 1 +
    kMaxFileCount * (2 * kTrailerLength + kFileLeadLength + uint64_t{kMaxDataLength}) +
    kTrailerLength + kFileLeadLength + kMaxDataLength + kTrailerLength + kDataFollowsLook;

// How a walk ended.
enum class WalkStatus {
  kWhole,       // every byte the blocks call for is in the base
  kEndedEarly,  // the base ends before a byte its blocks call for
  kReadFailed,  // the base could not be read
};

// Walks side `side` (1 for the first) of `base`, which holds `layout` and the `sides` sides that
// CountSides counted, into `*walked`: its blocks and files, each file's data read from `base`,
// for its CRC too where `with_crcs` asks (a QD side's always). On kWhole it holds the whole side;
// otherwise what was found before the walk stopped.
WalkStatus WalkSide(ByteSource& base, Layout layout, unsigned side, unsigned sides, Side* walked,
                    bool with_crcs = false);

// Where side `side` (1 for the first) of an FDS or QD file of `layout` starts.
uint64_t SideOffset(Layout layout, unsigned side);

// Whether the `n` bytes at `bytes` are all zero.
bool AllZero(const uint8_t* bytes, size_t n);

// Tells in `*found` whether a byte other than zero stands in [from, to) of `base`, which may end
// sooner; false on a read error.
bool NonZeroIn(ByteSource& base, uint64_t from, uint64_t to, bool* found);

// Tells in `*end` where the last byte other than zero in [from, to) of `base`, which may end
// sooner, ends; `from` where there is none. False on a read error.
bool DataEndIn(ByteSource& base, uint64_t from, uint64_t to, uint64_t* end);

// Tells in `*sides` how many sides `base`, of `layout`, holds, counted once for a run: an MGD1
// image one, an FDS or QD file those CountFileSides counts, and always the first. False on a read
// error.
bool CountSides(ByteSource& base, Layout layout, unsigned* sides);

// Counts the sides of an FDS or QD file of `layout`, the one rule for every run that reads or
// writes one: they run to the last side's place that holds the identification string, and with the
// header at least as far as it counts where the file holds the first byte of the last of them,
// so that a blank or damaged side among them is still a side; false on a read error.
bool CountFileSides(ByteSource& base, Layout layout, unsigned* sides);

// A file as a file of sides.
struct FileOfSides {
  Layout layout = Layout::kNeither;  // kFds, kHeaderlessFds or kQd; kNeither for none at all
  unsigned sides = 0;                // the sides it holds, as CountFileSides counts them
};

// Finds whether `file` is a file of sides: QD where its first side shows QD; else FDS with the
// header where it starts with the FDS header's mark or the identification string stands at a
// headered side's place, else headerless where it stands at a headerless side's place, else QD
// where it stands at a QD side's place; false on a read error.
bool FindFileOfSides(ByteSource& file, FileOfSides* found);

// What a base holds, by the one rule.
struct BaseShape {
  Layout layout = Layout::kNeither;  // kNeither for a base of neither layout
  unsigned sides = 0;                // its sides, the first included
  bool first_recognised = false;     // its first side shows its layout, as DetectLayout tells
};

// Whether converting side `side` (0 or 1 for the first) of a base that RecogniseBase found starts
// where its layout shows: any side it holds but a first side that shows none, which gets the
// wrong-layout report.
inline bool ShowsLayout(const BaseShape& found, unsigned side) {
  return found.layout != Layout::kNeither && (found.first_recognised || side > 1);
}

// How far into a base of `layout` a run that walks side `side` (kMaxSides for every side) and
// counts the sides can read: what lies past it is never read.
uint64_t BaseReach(Layout layout, unsigned side);

// Recognises `base`, whose `candidates` were read: the layout that its first side shows, else an
// FDS or QD file whose first side is blank or damaged but that holds sides; false on a read
// error.
bool RecogniseBase(ByteSource& base, const IdPlaces& candidates, BaseShape* found);

}  // namespace dsktwin
