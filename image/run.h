// What a run does with a base, told once for every front end: recognise it, choose the side, walk
// it, and convert, join or list it; how the run ended and what it notes come back as an outcome
// that the front ends turn into their lines.
#pragma once

#include "image/convert.h"
#include "image/detect.h"
#include "image/hash.h"
#include "image/side.h"
#include "image/side_files.h"
#include "image/side_map.h"
#include "image/stream.h"

namespace dsktwin {

// What kind of run an outcome tells of.
enum class RunKind {
  kConvert,  // a side into another layout, or its own
  kJoin,     // an MGD1 image as a side of an FDS or QD file, the file's other bytes kept
  kList,     // one side's listing
  kExtract,  // a side taken apart into its files
  kBuild,    // a side put together from its files
};

// How far a run got: what it has told before it ended.
enum class RunStage {
  kRecognise,  // before the side was chosen: nothing told yet
  kWalk,       // the side chosen and its heading told
  kWrite,      // the side walked whole and the output being written
};

// How a run ended.
enum class RunEnd {
  kDone,
  kCannotReadBase,    // the base could not be read
  kWrongLayout,       // the base, or the side asked for, shows neither layout
  kSideMissing,       // side `side` is not in the base, or with `side_in_output` in the output
  kEndedEarly,        // the base ends before a byte its blocks call for
  kSideTooLong,       // a join, or a conversion to QD: the side's blocks pass one side's place
  kOtherLayout,       // a join: the old output holds sides of the other layout of sides
  kCannotReadOutput,  // a join: the old output could not be read
  kSideCoversData,    // a join: side `side`, added after the last, would cover other data
  kCannotWrite,       // the output could not be written
};

// What a run tells of itself.
struct RunOutcome {
  RunKind kind = RunKind::kConvert;
  RunStage stage = RunStage::kRecognise;
  RunEnd end = RunEnd::kDone;
  Layout layout = Layout::kNeither;  // the base's layout, once recognised
  Layout to = Layout::kNeither;      // the layout written, once chosen
  unsigned side = 0;                 // the side walked, or the one kSideMissing and
                                     // kSideCoversData tell of
  bool side_in_output = false;       // kSideMissing: the side is missing from the output
  IdPlaces candidates;               // what the base holds where the layouts' strings stand
  Notes notes;                       // on kDone: what the run notes beside its output
};

// An old output a join writes into, opened only once the join reads it.
class OldOutput {
 public:
  virtual ~OldOutput() = default;
  // The old output's bytes, none where nothing stood at its path; null where it cannot be read.
  virtual ByteSource* Open() = 0;
};

// Recognises `base` into `*found` by the one rule; false, with `*outcome` telling why, where the
// run stops there.
bool RecogniseRun(ByteSource& base, BaseShape* found, RunOutcome* outcome);

// The layout a run writes a base of `layout` in: `asked`, else the one it is converted to where
// none is asked for (kNeither).
constexpr Layout TargetOf(Layout layout, Layout asked) {
  return asked != Layout::kNeither ? asked : DefaultTarget(layout);
}

// Converts side `side` (0: a run without one asked for) of `base`, which RecogniseRun found as
// `found` into `*outcome`, to `out` in `to` (kNeither: none asked for); what the walk found goes
// into `*walked` where one is given. On kDone the output is whole but not yet committed: a caller
// whose commit fails tells it by CannotCommit.
void ConvertRun(ByteSource& base, const BaseShape& found, unsigned side, Layout to, ByteSink& out,
                RunOutcome* outcome, Side* walked = nullptr);

// Runs what writing an output of `base`, found as `found`, in `to` (kNeither: none asked for)
// means, the one rule for every front end: an MGD1 image with side `side` asked for, written as
// FDS or QD, is joined as that side of the old output `kept`, as JoinRun does; any other base is
// converted, side `side` of a file of sides (0: none asked for), as ConvertRun does.
void WriteRun(ByteSource& base, const BaseShape& found, unsigned side, Layout to, OldOutput& kept,
              ByteSink& out, RunOutcome* outcome);

// Writes the MGD1 image `base`, found as `found`, in `to` (FDS or QD) as side `side` of the old
// output `kept` into `out`, every byte of `kept` outside that side's place kept; an old output
// that is no file of sides holds no side.
void JoinRun(ByteSource& base, const BaseShape& found, unsigned side, Layout to, OldOutput& kept,
             ByteSink& out, RunOutcome* outcome);

// Walks side `side` of `base`, found as `found`, into `*walked` for its listing, and where
// `hashes` is given hashes it there; on kDone the notes are those of converting that side alone.
void ListRun(ByteSource& base, const BaseShape& found, unsigned side, Side* walked,
             RunOutcome* outcome, SideHashes* hashes = nullptr);

// Takes side `side` (0: a run without one asked for) of `base`, found as `found`, apart into
// `*extracted`, whose data are read from `base`; nothing is written.
void ExtractRun(ByteSource& base, const BaseShape& found, unsigned side, Side* extracted,
                RunOutcome* outcome);

// Writes `extracted`, which CheckBuild passed, to `out`: as a file of their own where `side` is 0,
// else as side `side` of the old output `kept` as a join writes one, every other byte of `kept`
// kept; an MGD1 side goes in exactly as a join of that MGD1 image into an FDS file does. A QD
// side's data CRCs are read from its files.
void BuildRun(const Side& extracted, unsigned side, OldOutput& kept, ByteSink& out,
              RunOutcome* outcome);

// Tells in `*outcome` that the output written whole could not be put in place.
inline void CannotCommit(RunOutcome* outcome) {
  outcome->stage = RunStage::kWrite;
  outcome->end = RunEnd::kCannotWrite;
}

}  // namespace dsktwin
