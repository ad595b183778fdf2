#include "cli/driver.h"

#include <algorithm>
#include <string>

#include "cli/listing.h"
#include "cli/options.h"
#include "image/convert.h"
#include "image/detect.h"
#include "image/memory_stream.h"
#include "image/side_map.h"
#include "system/file_stream.h"
#include "system/held_base.h"
#include "system/output_file.h"
#include "system/platform.h"
#include "text/report.h"
#include "text/texts.h"

namespace dsktwin {
namespace {

// The first bytes of a base that cannot be positioned, read to tell its layout before the rest
// is copied: both places of the identification string lie within them.
constexpr size_t kPipeHead = 4096;
static_assert(kPipeHead >= kFdsIdOffset + kIdLength, "the head holds both candidates");

int FailWithUsage(Console& console, const std::string& line) {
  if (!line.empty()) Say(console, line);
  Say(console, Text(console, kUsageTitle));
  Say(console, Text(console, kUsageLine));
  return kExitFailure;
}

int Fail(Console& console, const std::string& line) {
  Say(console, line);
  return kExitFailure;
}

// A file that is only read, closed when the run ends, whichever way.
class ScopedFile {
 public:
  explicit ScopedFile(int fd) : fd_(fd) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() { Reset(-1); }
  // Closes the file held and holds `fd` instead.
  void Reset(int fd) {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = fd;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The console lines of a run that stopped: `read` names the file read, `written` the output.
int Report(Console& console, ConvertStatus status, const char* read, const char* written) {
  switch (status) {
    case ConvertStatus::kDone:
      return 0;
    case ConvertStatus::kEndedEarly:
      return Fail(console, Named(console, kEndedEarly, read));
    case ConvertStatus::kReadFailed:
      return FailWithUsage(console, Named(console, kCannotRead, read));
    case ConvertStatus::kWriteFailed:
      break;
  }
  return Fail(console, Named(console, kCannotWrite, written));
}

int WrongLayout(Console& console, const Candidates& candidates) {
  for (const std::string& line : WrongLayoutReport(console.encoding, candidates))
    Say(console, line);
  return kExitFailure;
}

int SideMissing(Console& console, const char* name, unsigned side) {
  return Fail(console, Named(console, kSideMissing, name, std::to_string(side)));
}

// Lists side `options.side` of the base, or else every side it holds; a side that cannot be
// walked is told of where it stops, and the sides after it are listed all the same.
int List(Console& console, const Options& options, const BaseSides& found, ByteSource& base) {
  const char* base_name = options.files[0];
  const unsigned first = options.side > 0 ? options.side : 1;
  if (first > found.sides) return SideMissing(console, base_name, first);
  const unsigned last = options.side > 0 ? first : found.sides;
  int status = 0;
  for (unsigned side = first; side <= last; ++side) {
    Say(console, found.layout == Layout::kMgd1
                     ? Text(console, kListMgd1Side)
                     : Valued(console, kListFdsSide, std::to_string(side)));
    SideMap map;
    const WalkStatus walk = WalkSide(base, found.layout, side, found.sides, &map);
    if (walk == WalkStatus::kReadFailed)
      return Report(console, ConvertStatus::kReadFailed, base_name, "");
    if (walk == WalkStatus::kWhole) {
      ListSide(console, map);
    } else {
      status = Report(console, ConvertStatusOf(walk), base_name, "");
    }
  }
  return status;
}

// Writes the MGD1 side `map` as side `side` of the FDS file at the output path, keeping every
// other byte of it; a missing output, or one that is no FDS file, holds no side.
int JoinSide(Console& console, const Options& options, ByteSource& base, const SideMap& map,
             OutputFile& output, FileSink& sink, ConvertStatus* status) {
  const char* base_name = options.files[0];
  const char* output_name = options.files[1];
  const unsigned side = options.side;
  if (!FitsAmongSides(map)) return Fail(console, Named(console, kSideTooLong, base_name));
  PathKind kind = PathKind::kMissing;
  int fd = -1;
  if (!output.ReadOld(&kind, &fd))
    return FailWithUsage(console, Named(console, kCannotRead, output_name));
  FileSource kept_output(fd);
  MemorySource nothing(nullptr, 0);
  ByteSource& kept = kind == PathKind::kRegular ? static_cast<ByteSource&>(kept_output) : nothing;
  FileSides file;
  JoinFit fit = JoinFit::kFits;
  if (!FindFdsFile(kept, &file) || !CheckJoin(kept, file, side, &fit))
    return Report(console, ConvertStatus::kReadFailed, output_name, output_name);
  if (fit == JoinFit::kGap) return SideMissing(console, output_name, file.sides + 1);
  if (fit == JoinFit::kCoversData)
    return Fail(console, Named(console, kSideCoversData, output_name, std::to_string(side)));
  *status = ConvertIntoSide(base, map, kept, file, side, sink);
  return 0;
}

int Convert(Console& console, const Options& options, const BaseSides& found, ByteSource& base,
            OutputFile& output) {
  const char* base_name = options.files[0];
  const char* output_name = options.files[1];
  const bool from_mgd1 = found.layout == Layout::kMgd1;
  Say(console, Text(console, from_mgd1 ? kHeadingMgd1ToFds : kHeadingFdsToMgd1));

  // From an FDS file, the side asked for; the first is the one the layout was recognised by.
  const unsigned side = !from_mgd1 && options.side > 0 ? options.side : 1;
  if (side > found.sides) return SideMissing(console, base_name, side);
  SideMap map;
  const WalkStatus walk = WalkSide(base, found.layout, side, found.sides, &map);
  if (walk != WalkStatus::kWhole)
    return Report(console, ConvertStatusOf(walk), base_name, output_name);

  FileSink sink(output.fd(), &output);
  ConvertStatus status = ConvertStatus::kDone;
  if (from_mgd1 && options.side > 0) {
    const int refused = JoinSide(console, options, base, map, output, sink, &status);
    if (refused != 0) return refused;
  } else {
    status = dsktwin::Convert(base, map, sink);
  }
  if (status == ConvertStatus::kDone && (!sink.Finish() || !output.Commit()))
    status = ConvertStatus::kWriteFailed;
  if (status != ConvertStatus::kDone) return Report(console, status, base_name, output_name);

  Notes notes = NotesOf(map);
  // A side asked for is converted alone, knowingly.
  if (options.side > 0) notes.more_sides = false;
  SayNotes(console, notes);
  Say(console, Text(console, kDone));
  return 0;
}

// Opens the output: standard output as it stands, or the path; the failure's console lines when
// it cannot be begun.
int OpenOutput(Console& console, const char* output_name, bool to_standard_output,
               OutputFile* output) {
  OutputError why = OutputError::kCannotCreate;
  if (to_standard_output ? output->OpenStandardOutput() : output->Open(output_name, &why)) return 0;
  if (why == OutputError::kBusy) return Fail(console, Named(console, kOutputBusy, output_name));
  return FailWithUsage(console, Named(console, kCannotCreate, output_name));
}

int RunArguments(int argc, const char* const* argv, Console& console) {
  Options options;
  const bool parsed = ParseOptions(argc, argv, &options);
  // An image that goes to standard output goes alone; the console lines take the error stream.
  const bool to_standard_output =
      parsed && options.files.size() == 2 && IsStandardOutput(options.files[1]);
  if (to_standard_output) console = ConsoleFor(stderr);
  // Where the error stream is the image too, no line goes anywhere: the exit status tells.
  if (to_standard_output && IsStandardError(options.files[1])) console.silent = true;
  Say(console, Text(console, kBanner));
  if (!parsed) return FailWithUsage(console, "");
  if (options.version) return 0;
  if (options.help) {
    FailWithUsage(console, "");
    for (const ConsoleText* line : {&kHelpSide, &kHelpList, &kHelpHelp, &kHelpVersion, &kHelpEnd})
      Say(console, Text(console, *line));
    return 0;
  }
  const char* base_name = options.files[0];

  ScopedFile base_file(OpenForReading(base_name));
  if (base_file.fd() < 0) return FailWithUsage(console, Named(console, kCannotRead, base_name));

  OutputFile output;
  if (!options.list) {
    const char* output_name = options.files[1];
    // Writing the output would empty the base file before it is read.
    if (IsSameFile(base_file.fd(), output_name))
      return FailWithUsage(console, Text(console, kSameFile));
    const int refused = OpenOutput(console, output_name, to_standard_output, &output);
    if (refused != 0) return refused;
  }

  Candidates candidates;
  HeldBase held;
  if (!CanPosition(base_file.fd())) {
    // A pipe or a terminal: its first bytes tell its layout, and only then is it read into a
    // file that can be read at any position, as far as the run can read it.
    uint8_t head[kPipeHead];
    size_t got = 0;
    if (!ReadHead(base_file.fd(), head, sizeof(head), &got))
      return FailWithUsage(console, Named(console, kCannotRead, base_name));
    MemorySource head_source(head, got);
    // A first side that shows no layout: the FDS header's mark may still tell an FDS file.
    FileSides marked;
    if (!ReadCandidates(head_source, &candidates) || !FindFdsFile(head_source, &marked))
      return WrongLayout(console, candidates);
    const Layout shown = DetectLayout(candidates);
    const Layout layout = shown != Layout::kNeither ? shown : marked.layout;
    if (layout == Layout::kNeither) return WrongLayout(console, candidates);
    const unsigned side = options.side > 0 ? options.side : options.list ? kMaxSides : 1;
    const uint64_t reach = BaseReach(layout, side);
    std::string failed_folder;
    const bool holds = HoldBase(base_file.fd(), head, got, reach, &held, &failed_folder);
    base_file.Reset(held.fd);
    if (!holds && !failed_folder.empty())
      return Fail(console, Named(console, kNoTemporaryFolder, failed_folder.c_str()));
    if (!holds) return FailWithUsage(console, Named(console, kCannotRead, base_name));
  }

  FileSource file_base(base_file.fd());
  MemorySource memory_base(held.bytes.get(), held.length);
  ByteSource& base = held.bytes ? static_cast<ByteSource&>(memory_base) : file_base;
  BaseSides found;
  if (!ReadCandidates(base, &candidates) || !RecogniseBase(base, candidates, &found))
    return FailWithUsage(console, Named(console, kCannotRead, base_name));
  if (found.layout == Layout::kNeither) return WrongLayout(console, candidates);
  if (options.list) return List(console, options, found, base);
  if (!ShowsLayout(found, options.side)) return WrongLayout(console, candidates);
  return Convert(console, options, found, base, output);
}

}  // namespace

int Run(int argc, const char* const* argv, Console& console) {
  const int status = RunArguments(argc, argv, console);
  // A report that did not reach the console is a failure too, whatever the files show.
  if (fflush(console.out) != 0 || ferror(console.out) || console.failed) return kExitFailure;
  return status;
}

}  // namespace dsktwin
