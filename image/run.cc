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
bool WalkChosen(ByteSource& base, const BaseShape& found, unsigned side, Side* walked,
                RunOutcome* outcome) {
  outcome->side = side;
  if (side > found.sides) {
    outcome->end = RunEnd::kSideMissing;
    return false;
  }
  outcome->stage = RunStage::kWalk;
  outcome->end = EndOf(ConvertStatusOf(WalkSide(base, found.layout, side, found.sides, walked)));
  return outcome->end == RunEnd::kDone;
}

// The end of a run that wrote its output, with its notes; a side asked for is converted alone,
// knowingly, so another side after it is not noted.
void Wrote(ConvertStatus status, const Side& walked, bool side_asked, RunOutcome* outcome) {
  outcome->stage = RunStage::kWrite;
  outcome->end = EndOf(status);
  outcome->notes = NotesOf(walked);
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
                RunOutcome* outcome, Side* walked) {
  outcome->kind = RunKind::kConvert;
  if (!ShowsLayout(found, side)) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  // The heading comes before the side is chosen: a side that is missing is one to convert.
  outcome->stage = RunStage::kWalk;
  // From an FDS file, the side asked for; the first is the one the layout was recognised by.
  Side own;
  Side& side_walked = walked != nullptr ? *walked : own;
  const unsigned chosen = found.layout != Layout::kMgd1 && side > 0 ? side : 1;
  if (!WalkChosen(base, found, chosen, &side_walked, outcome)) return;
  Wrote(Convert(side_walked, out), side_walked, side > 0, outcome);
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

// Joins the MGD1 image `walked` as side `side` of `kept`.
void JoinWalked(const Side& walked, unsigned side, OldOutput& kept, ByteSink& out,
                RunOutcome* outcome) {
  outcome->side = side;
  if (!FitsAmongSides(walked)) {
    outcome->end = RunEnd::kSideTooLong;
    return;
  }
  WriteIntoOld(side, kept, outcome, [&](ByteSource& old, const FdsFileShape& file) {
    Wrote(ConvertIntoSide(walked, old, file, side, out), walked, true, outcome);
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
  Side walked;
  if (!WalkChosen(base, found, 1, &walked, outcome)) return;
  JoinWalked(walked, side, kept, out, outcome);
}

void WriteRun(ByteSource& base, const BaseShape& found, unsigned side, OldOutput& kept,
              ByteSink& out, RunOutcome* outcome) {
  if (found.layout == Layout::kMgd1 && side > 0)
    return JoinRun(base, found, side, kept, out, outcome);
  ConvertRun(base, found, side, out, outcome);
}

void ExtractRun(ByteSource& base, const BaseShape& found, unsigned side, Side* extracted,
                RunOutcome* outcome) {
  outcome->kind = RunKind::kExtract;
  if (!ShowsLayout(found, side)) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  const unsigned chosen = found.layout != Layout::kMgd1 && side > 0 ? side : 1;
  if (!WalkChosen(base, found, chosen, extracted, outcome)) return;
  outcome->stage = RunStage::kWrite;
  if (!MeasureTail(base, extracted)) outcome->end = RunEnd::kCannotReadBase;
}

void BuildRun(const Side& extracted, unsigned side, OldOutput& kept, ByteSink& out,
              RunOutcome* outcome) {
  outcome->kind = RunKind::kBuild;
  outcome->layout = extracted.layout;
  outcome->stage = RunStage::kWrite;
  BuiltSide built;
  const bool mgd1 = extracted.layout == Layout::kMgd1;
  if (side == 0) {
    PutTogether(extracted, BuildAs::kOwnLayout, &built);
    outcome->end = EndOf(CopyRange(built, 0, built.length(), out));
    outcome->notes.over_fds_length = !mgd1 && FdsBlocksLength(extracted) > kSideLength;
    return;
  }
  if (mgd1) {
    // The image as it would stand in a file, joined as that file would be.
    PutTogether(extracted, BuildAs::kOwnLayout, &built);
    Side walked;
    outcome->end = EndOf(ConvertStatusOf(WalkSide(built, Layout::kMgd1, 1, 1, &walked)));
    if (outcome->end == RunEnd::kDone) JoinWalked(walked, side, kept, out, outcome);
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

void ListRun(ByteSource& base, const BaseShape& found, unsigned side, Side* walked,
             RunOutcome* outcome) {
  outcome->kind = RunKind::kList;
  if (!WalkChosen(base, found, side, walked, outcome)) return;
  // The notes of converting this side alone; the listing itself shows any other side.
  outcome->notes = NotesOf(*walked);
  outcome->notes.more_sides = false;
}

}  // namespace dsktwin
