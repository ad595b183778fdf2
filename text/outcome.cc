#include "text/outcome.h"

#include <utility>

#include "text/fields.h"

namespace dsktwin {
namespace {

RunLine Line(const ConsoleText& text, RunFile file = RunFile::kNone, std::string value = "",
             std::string tail = "") {
  return {&text, file, std::move(value), std::move(tail)};
}

}  // namespace

std::vector<RunLine> HeadingLines(const RunOutcome& outcome) {
  // Taking apart and putting together change no layout: they have no heading.
  if (outcome.stage == RunStage::kRecognise || outcome.kind == RunKind::kExtract ||
      outcome.kind == RunKind::kBuild)
    return {};
  const bool mgd1 = outcome.layout == Layout::kMgd1;
  if (outcome.kind == RunKind::kList)
    return {mgd1 ? Line(kListMgd1Side)
                 : Line(kListFdsSide, RunFile::kNone, std::to_string(outcome.side))};
  return {Line(mgd1 ? kHeadingMgd1ToFds : kHeadingFdsToMgd1)};
}

std::vector<RunLine> EndingLines(const RunOutcome& outcome) {
  const std::string side = std::to_string(outcome.side);
  switch (outcome.end) {
    case RunEnd::kDone:
      break;
    case RunEnd::kCannotReadBase:
      return {Line(kCannotRead, RunFile::kBase)};
    case RunEnd::kWrongLayout:
      return WrongLayoutLines(outcome.candidates);
    case RunEnd::kSideMissing:
      return {Line(kSideMissing, outcome.side_in_output ? RunFile::kOutput : RunFile::kBase, side)};
    case RunEnd::kEndedEarly:
      return {Line(kEndedEarly, RunFile::kBase)};
    case RunEnd::kSideTooLong:
      return {Line(kSideTooLong, RunFile::kBase)};
    case RunEnd::kCannotReadOutput:
      return {Line(kCannotRead, RunFile::kOutput)};
    case RunEnd::kSideCoversData:
      return {Line(kSideCoversData, RunFile::kOutput, side)};
    case RunEnd::kCannotWrite:
      return {Line(kCannotWrite, RunFile::kOutput)};
  }
  std::vector<RunLine> lines;
  for (const ConsoleText* text : NoteTexts(outcome.notes)) lines.push_back(Line(*text));
  if (outcome.kind != RunKind::kList) lines.push_back(Line(kDone));
  return lines;
}

bool UsageFollows(const RunOutcome& outcome) {
  return outcome.end == RunEnd::kCannotReadBase || outcome.end == RunEnd::kCannotReadOutput;
}

std::vector<RunLine> WrongLayoutLines(const IdPlaces& candidates) {
  return {Line(kWrongLayoutTitle), Line(kWrongLayoutBase),
          Line(kWrongLayoutExpected, RunFile::kNone, "", HexOf(kIdString, kIdLength)),
          Line(kWrongLayoutMgd1, RunFile::kNone, "", HexOf(candidates.mgd1, kIdLength)),
          Line(kWrongLayoutFds, RunFile::kNone, "", HexOf(candidates.fds, kIdLength))};
}

std::string SubstitutedLine(const std::string& text, const RunLine& told, const std::string& name) {
  if (told.file == RunFile::kNone) return Substituted(text, told.value) + told.tail;
  return (told.value.empty() ? Substituted(text, name) : Substituted(text, name, told.value)) +
         told.tail;
}

namespace {

// The name of the file that `told` names, of `base` and `output`.
const std::string& NameIn(const RunLine& told, const std::string& base, const std::string& output) {
  return told.file == RunFile::kBase ? base : output;
}

}  // namespace

std::string Rendered(Encoding encoding, const RunLine& told, const std::string& base,
                     const std::string& output) {
  return SubstitutedLine(In(encoding, *told.text), told, NameIn(told, base, output));
}

std::string Glossed(const RunLine& told, const std::string& base, const std::string& output) {
  if (told.text->en == nullptr) return "";
  // The hex that follows a text is the tool's own; the gloss names what it is.
  RunLine plain = told;
  plain.tail.clear();
  return SubstitutedLine(told.text->en, plain, NameIn(told, base, output));
}

}  // namespace dsktwin
