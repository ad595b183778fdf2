#include "image/run.h"

namespace dsktwin {
namespace {

RunEnd EndOf(ConvertStatus status) {
  switch (status) {
    case ConvertStatus::kDone:
      return RunEnd::kDone;
    case ConvertStatus::kEndedEarly:
      return RunEnd::kEndedEarly;
    case ConvertStatus::kReadFailed:
      return RunEnd::kCannotReadBase;
    case ConvertStatus::kWriteFailed:
      break;
  }
  return RunEnd::kCannotWrite;
}

// Chooses side `side` of the base and walks it, its heading told once it is there; false where
// the run ends.
bool WalkChosen(ByteSource& base, const BaseShape& found, unsigned side, SideMap* map,
                RunOutcome* outcome) {
  outcome->side = side;
  if (side > found.sides) {
    outcome->end = RunEnd::kSideMissing;
    return false;
  }
  outcome->stage = RunStage::kWalk;
  outcome->end = EndOf(ConvertStatusOf(WalkSide(base, found.layout, side, found.sides, map)));
  return outcome->end == RunEnd::kDone;
}

// The end of a run that wrote its output, with its notes; a side asked for is converted alone,
// knowingly, so another side after it is not noted.
void Wrote(ConvertStatus status, const SideMap& map, bool side_asked, RunOutcome* outcome) {
  outcome->stage = RunStage::kWrite;
  outcome->end = EndOf(status);
  outcome->notes = NotesOf(map);
  if (side_asked) outcome->notes.more_sides = false;
}

}  // namespace

bool RecogniseRun(ByteSource& base, BaseShape* found, RunOutcome* outcome) {
  if (!ReadIdPlaces(base, &outcome->candidates) ||
      !RecogniseBase(base, outcome->candidates, found)) {
    outcome->end = RunEnd::kCannotReadBase;
    return false;
  }
  outcome->layout = found->layout;
  if (found->layout != Layout::kNeither) return true;
  outcome->end = RunEnd::kWrongLayout;
  return false;
}

void ConvertRun(ByteSource& base, const BaseShape& found, unsigned side, ByteSink& out,
                RunOutcome* outcome, SideMap* map) {
  outcome->kind = RunKind::kConvert;
  if (!ShowsLayout(found, side)) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  // The heading comes before the side is chosen: a side that is missing is one to convert.
  outcome->stage = RunStage::kWalk;
  // From an FDS file, the side asked for; the first is the one the layout was recognised by.
  SideMap own;
  SideMap& walked = map != nullptr ? *map : own;
  const unsigned chosen = found.layout != Layout::kMgd1 && side > 0 ? side : 1;
  if (!WalkChosen(base, found, chosen, &walked, outcome)) return;
  Wrote(Convert(base, walked, out), walked, side > 0, outcome);
}

namespace {

// Writes a side that `put_side` writes into the old output `kept`, as side `side`, once the old
// output shows where it goes; the side itself has fit one side's place.
template <typename PutSide>
void WriteIntoOld(unsigned side, OldOutput& kept, RunOutcome* outcome, PutSide put_side) {
  outcome->side = side;
  ByteSource* old = kept.Open();
  FdsFileShape file;
  JoinFit fit = JoinFit::kFits;
  if (old == nullptr || !FindFdsFile(*old, &file) || !CheckJoin(*old, file, side, &fit)) {
    outcome->end = RunEnd::kCannotReadOutput;
    return;
  }
  if (fit != JoinFit::kFits) {
    outcome->end = fit == JoinFit::kGap ? RunEnd::kSideMissing : RunEnd::kSideCoversData;
    outcome->side_in_output = fit == JoinFit::kGap;
    if (fit == JoinFit::kGap) outcome->side = file.sides + 1;
    return;
  }
  put_side(*old, file);
}

// Joins the MGD1 image `base`, walked whole as `map`, as side `side` of `kept`.
void JoinWalked(ByteSource& base, const SideMap& map, unsigned side, OldOutput& kept, ByteSink& out,
                RunOutcome* outcome) {
  outcome->side = side;
  if (!FitsAmongSides(map)) {
    outcome->end = RunEnd::kSideTooLong;
    return;
  }
  WriteIntoOld(side, kept, outcome, [&](ByteSource& old, const FdsFileShape& file) {
    Wrote(ConvertIntoSide(base, map, old, file, side, out), map, true, outcome);
  });
}

}  // namespace

void JoinRun(ByteSource& base, const BaseShape& found, unsigned side, OldOutput& kept,
             ByteSink& out, RunOutcome* outcome) {
  outcome->kind = RunKind::kJoin;
  if (found.layout != Layout::kMgd1) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  SideMap map;
  if (!WalkChosen(base, found, 1, &map, outcome)) return;
  JoinWalked(base, map, side, kept, out, outcome);
}

void ExtractRun(ByteSource& base, const BaseShape& found, unsigned side, ExtractedSide* extracted,
                RunOutcome* outcome) {
  outcome->kind = RunKind::kExtract;
  if (!ShowsLayout(found, side)) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  SideMap map;
  const unsigned chosen = found.layout != Layout::kMgd1 && side > 0 ? side : 1;
  if (!WalkChosen(base, found, chosen, &map, outcome)) return;
  outcome->stage = RunStage::kWrite;
  if (!TakeApart(base, map, chosen, found.sides, extracted)) outcome->end = RunEnd::kCannotReadBase;
}

void BuildRun(const ExtractedSide& extracted, unsigned side, OldOutput& kept, ByteSink& out,
              RunOutcome* outcome) {
  outcome->kind = RunKind::kBuild;
  outcome->layout = extracted.layout;
  outcome->stage = RunStage::kWrite;
  BuiltSide built;
  const bool mgd1 = extracted.layout == Layout::kMgd1;
  if (side == 0) {
    PutTogether(extracted, BuildAs::kOwnLayout, &built);
    outcome->end = EndOf(CopyRange(built, 0, built.length(), out));
    outcome->notes.over_fds_length = !mgd1 && FdsFilesLength(extracted) > kSideLength;
    return;
  }
  if (mgd1) {
    // The image as it would stand in a file, joined as that file would be.
    PutTogether(extracted, BuildAs::kOwnLayout, &built);
    SideMap map;
    outcome->end = EndOf(ConvertStatusOf(WalkSide(built, Layout::kMgd1, 1, 1, &map)));
    if (outcome->end == RunEnd::kDone) JoinWalked(built, map, side, kept, out, outcome);
    return;
  }
  outcome->side = side;
  // Whatever passes the side's place, files, the bytes after them or zeros, would be cut off.
  PutTogether(extracted, BuildAs::kFdsSide, &built);
  if (built.length() > kSideLength) {
    outcome->end = RunEnd::kSideTooLong;
    return;
  }
  WriteIntoOld(side, kept, outcome, [&](ByteSource& old, const FdsFileShape& file) {
    outcome->end = EndOf(PutIntoSide(built, built.length(), old, file, side, out));
  });
}

void ListRun(ByteSource& base, const BaseShape& found, unsigned side, SideMap* map,
             RunOutcome* outcome) {
  outcome->kind = RunKind::kList;
  if (!WalkChosen(base, found, side, map, outcome)) return;
  // The notes of converting this side alone; the listing itself shows any other side.
  outcome->notes = NotesOf(*map);
  outcome->notes.more_sides = false;
}

}  // namespace dsktwin
