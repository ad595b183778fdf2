/*
 * Turns the outcome of a run into RunLine records, and such records into strings. HeadingLines and
 * EndingLines choose the texts and their order without settling an encoding or a file name.
 * Rendered and Glossed then take one record with both file names, pick the wording, and leave it
 * to SubstitutedLine to fill the "%s" places and add the tail.
 */
#include "text/outcome.h"

#include <utility>

#include "text/fields.h"

namespace dsktwin {
namespace {

// Keeps the address of `text`, so it must be given a text that outlives the line, such as the
// constants of texts.h; a temporary would leave the pointer dangling.
RunLine Line(const ConsoleText& text, RunFile file = RunFile::kNone, std::string value = "",
             std::string tail = "") {
  return {&text, file, std::move(value), std::move(tail)};
}

// The heading of a conversion from `from` into `to`, each FDS with or without the header.
const ConsoleText& HeadingText(Layout from, Layout to) {
  // The three layouts, in the order of the table's rows and columns.
  const auto index = [](Layout layout) {
    // Any layout but kMgd1 and kQd takes 1, so the index cannot leave the table. From kQd to kMgd1
    // is row 2, column 0: kHeadingQdToMgd1.
    return layout == Layout::kMgd1 ? 0 : layout == Layout::kQd ? 2 : 1;
  };
  static constexpr const ConsoleText* kHeadings[3][3] = {
      {&kHeadingMgd1ToMgd1, &kHeadingMgd1ToFds, &kHeadingMgd1ToQd},
      {&kHeadingFdsToMgd1, &kHeadingFdsToFds, &kHeadingFdsToQd},
      {&kHeadingQdToMgd1, &kHeadingQdToFds, &kHeadingQdToQd}};
  return *kHeadings[index(from)][index(to)];
}

}  // namespace

std::vector<RunLine> HeadingLines(const RunOutcome& outcome) {
  // Taking apart and putting together change no layout: they have no heading.
  if (outcome.stage == RunStage::kRecognise || outcome.kind == RunKind::kExtract ||
      outcome.kind == RunKind::kBuild)
    return {};
  const std::string side = std::to_string(outcome.side);
  if (outcome.kind == RunKind::kList) {
    // This text has no "%s", so it takes no side number.
    if (outcome.layout == Layout::kMgd1) return {Line(kListMgd1Side)};
    return {Line(outcome.layout == Layout::kQd ? kListQdSide : kListFdsSide, RunFile::kNone, side)};
  }
  return {Line(HeadingText(outcome.layout, outcome.to))};
}

std::vector<RunLine> EndingLines(const RunOutcome& outcome) {
  const std::string side = std::to_string(outcome.side);
  // Each early stop returns its own lines and drops the notes. A value without a case would fall
  // through to the code below and be told as a success.
  switch (outcome.end) {
    case RunEnd::kDone:
      break;
    case RunEnd::kCannotReadBase:
      return {Line(kCannotRead, RunFile::kBase)};
    case RunEnd::kWrongLayout:
      return WrongLayoutLines(outcome.candidates);
    case RunEnd::kSideMissing:
      return {outcome.side_in_output ? Line(kSideMissingBefore, RunFile::kOutput, side)
                                     : Line(kSideMissing, RunFile::kBase, side)};
    case RunEnd::kEndedEarly:
      return {Line(kEndedEarly, RunFile::kBase)};
    case RunEnd::kSideTooLong:
      return {Line(outcome.to == Layout::kQd ? kSideTooLongForQd : kSideTooLong, RunFile::kBase)};
    case RunEnd::kOtherLayout:
      return {Line(kOtherLayoutOutput, RunFile::kOutput)};
    case RunEnd::kCannotReadOutput:
      return {Line(kCannotRead, RunFile::kOutput)};
    case RunEnd::kSideCoversData:
      return {Line(kSideCoversData, RunFile::kOutput, side)};
    case RunEnd::kCannotWrite:
      return {Line(kCannotWrite, RunFile::kOutput)};
  }
  std::vector<RunLine> lines;
  for (const NoteLine& note : NoteLines(outcome.notes))
    lines.push_back(Line(*note.text, RunFile::kNone, note.value));
  // A listing ends with its notes, so it may give no lines at all.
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

// An empty value means the text has one place only. "File %s has no side %s." with "a.fds" and "3"
// gives "File a.fds has no side 3."; a text with two places needs a value that is not empty.
std::string SubstitutedLine(const std::string& text, const RunLine& told, const std::string& name) {
  if (told.file == RunFile::kNone) return Substituted(text, told.value) + told.tail;
  return (told.value.empty() ? Substituted(text, name) : Substituted(text, name, told.value)) +
         told.tail;
}

namespace {

// The name of the file that `told` names, of `base` and `output`.
const std::string& NameIn(const RunLine& told, const std::string& base, const std::string& output) {
  // A line that names no file gets `output` too, which SubstitutedLine then leaves unused.
  return told.file == RunFile::kBase ? base : output;
}

}  // namespace

std::string Rendered(Encoding encoding, const RunLine& told, const std::string& base,
                     const std::string& output) {
  return SubstitutedLine(In(encoding, *told.text), told, NameIn(told, base, output));
}

std::string Glossed(const RunLine& told, const std::string& base, const std::string& output) {
  // Tested first, because making a std::string from a null pointer is undefined.
  if (told.text->en == nullptr) return "";
  // The hex that follows a text is the tool's own; the gloss names what it is.
  RunLine plain = told;
  // Cleared on a copy, so the caller's line keeps its tail for Rendered.
  plain.tail.clear();
  return SubstitutedLine(told.text->en, plain, NameIn(told, base, output));
}

}  // namespace dsktwin
