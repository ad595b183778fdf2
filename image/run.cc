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
  // A side written as QD reads its files' data for their CRCs in the walk's one pass.
  const bool crcs = outcome->to == Layout::kQd;
  outcome->end =
      EndOf(ConvertStatusOf(WalkSide(base, found.layout, side, found.sides, walked, crcs)));
  return outcome->end == RunEnd::kDone;
}

// The end of a run that wrote its output, with its notes; a side asked for is converted alone,
// knowingly, so another side after it is not noted.
void Wrote(ConvertStatus status, const Side& walked, bool side_asked, RunOutcome* outcome) {
  outcome->stage = RunStage::kWrite;
  outcome->end = EndOf(status);
  outcome->notes = NotesOf(walked, outcome->to);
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

void ConvertRun(ByteSource& base, const BaseShape& found, unsigned side, Layout to, ByteSink& out,
                RunOutcome* outcome, Side* walked) {
  outcome->kind = RunKind::kConvert;
  outcome->to = TargetOf(found.layout, to);
  if (!ShowsLayout(found, side)) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  // The heading comes before the side is chosen: a side that is missing is one to convert.
  outcome->stage = RunStage::kWalk;
  // From a file of sides, the side asked for; the first is the one the layout was recognised by.
  // An MGD1 image holds one side, which is side 1 when it is asked for.
  Side own;
  Side& side_walked = walked != nullptr ? *walked : own;
  const unsigned chosen = HoldsSides(found.layout) && side > 0 ? side : 1;
  if (found.layout == Layout::kMgd1 && side > 1) {
    outcome->side = side;
    outcome->end = RunEnd::kSideMissing;
    return;
  }
  if (!WalkChosen(base, found, chosen, &side_walked, outcome)) return;
  // QD has no room past its side's place: a side that passes it is refused, nothing written.
  if (outcome->to == Layout::kQd && !FitsSidePlace(side_walked, Layout::kQd)) {
    outcome->end = RunEnd::kSideTooLong;
    return;
  }
  Wrote(Convert(side_walked, outcome->to, out), side_walked, side > 0, outcome);
}

namespace {

// Writes a side that `put_side` writes into the old output `kept`, as side `side`, once the old
// output shows where it goes; the side itself has fit one side's place.
template <typename PutSide>
void WriteIntoOld(unsigned side, OldOutput& kept, RunOutcome* outcome, PutSide put_side) {
  outcome->side = side;
  ByteSource* old = kept.Open();
  FileOfSides file;
  JoinFit fit = JoinFit::kFits;
  if (old == nullptr || !FindFileOfSides(*old, &file) ||
      !CheckJoin(*old, file, side, outcome->to, &fit)) {
    outcome->end = RunEnd::kCannotReadOutput;
    return;
  }
  if (fit == JoinFit::kOtherLayout) {
    outcome->end = RunEnd::kOtherLayout;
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

// Joins the MGD1 image `walked` as side `side` of `kept`, in `outcome->to`.
void JoinWalked(const Side& walked, unsigned side, OldOutput& kept, ByteSink& out,
                RunOutcome* outcome) {
  outcome->side = side;
  if (!FitsSidePlace(walked, outcome->to)) {
    outcome->end = RunEnd::kSideTooLong;
    return;
  }
  WriteIntoOld(side, kept, outcome, [&](ByteSource& old, const FileOfSides& file) {
    Wrote(ConvertIntoSide(walked, old, file, side, outcome->to, out), walked, true, outcome);
  });
}

}  // namespace

void JoinRun(ByteSource& base, const BaseShape& found, unsigned side, Layout to, OldOutput& kept,
             ByteSink& out, RunOutcome* outcome) {
  outcome->kind = RunKind::kJoin;
  outcome->to = TargetOf(found.layout, to);
  if (found.layout != Layout::kMgd1) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  Side walked;
  if (!WalkChosen(base, found, 1, &walked, outcome)) return;
  JoinWalked(walked, side, kept, out, outcome);
}

void WriteRun(ByteSource& base, const BaseShape& found, unsigned side, Layout to, OldOutput& kept,
              ByteSink& out, RunOutcome* outcome) {
  if (found.layout == Layout::kMgd1 && side > 0 && HoldsSides(TargetOf(found.layout, to)))
    return JoinRun(base, found, side, to, kept, out, outcome);
  ConvertRun(base, found, side, to, out, outcome);
}

void ExtractRun(ByteSource& base, const BaseShape& found, unsigned side, Side* extracted,
                RunOutcome* outcome) {
  outcome->kind = RunKind::kExtract;
  if (!ShowsLayout(found, side)) {
    outcome->end = RunEnd::kWrongLayout;
    return;
  }
  const unsigned chosen = HoldsSides(found.layout) && side > 0 ? side : 1;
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
  const bool qd = extracted.layout == Layout::kQd;
  Side read = extracted;
  if (qd && !ReadDataCrcs(&read)) {
    outcome->end = RunEnd::kCannotReadBase;
    return;
  }
  if (side == 0) {
    PutTogether(read, BuildAs::kOwnLayout, &built);
    outcome->end = EndOf(CopyRange(built, 0, built.length(), out));
    outcome->notes.over_fds_length = !mgd1 && !qd && BlocksLength(read, Layout::kFds) > kSideLength;
    return;
  }
  if (mgd1) {
    // The image as it would stand in a file, joined as that file would be.
    PutTogether(read, BuildAs::kOwnLayout, &built);
    Side walked;
    outcome->to = Layout::kFds;
    outcome->end = EndOf(ConvertStatusOf(WalkSide(built, Layout::kMgd1, 1, 1, &walked)));
    if (outcome->end == RunEnd::kDone) JoinWalked(walked, side, kept, out, outcome);
    return;
  }
  outcome->side = side;
  outcome->to = qd ? Layout::kQd : Layout::kFds;
  // Whatever passes the side's place, files, the bytes after them or zeros, would be cut off.
  PutTogether(read, BuildAs::kSidePlace, &built);
  if (built.length() > SidePlaceLength(outcome->to)) {
    outcome->end = RunEnd::kSideTooLong;
    return;
  }
  WriteIntoOld(side, kept, outcome, [&](ByteSource& old, const FileOfSides& file) {
    outcome->end = EndOf(PutIntoSide(built, built.length(), old, file, side, outcome->to, out));
  });
}

void ListRun(ByteSource& base, const BaseShape& found, unsigned side, Side* walked,
             RunOutcome* outcome, SideHashes* hashes) {
  outcome->kind = RunKind::kList;
  if (!WalkChosen(base, found, side, walked, outcome)) return;
  if (hashes != nullptr && !HashSide(base, *walked, hashes)) {
    outcome->end = RunEnd::kCannotReadBase;
    return;
  }
  // The notes of converting this side alone; the listing itself shows any other side.
  outcome->to = DefaultTarget(found.layout);
  outcome->notes = NotesOf(*walked, outcome->to);
  outcome->notes.more_sides = false;
}

}  // namespace dsktwin
