#include "cli/driver.h"

#include <algorithm>
#include <string>

#include "cli/listing.h"
#include "cli/options.h"
#include "image/convert.h"
#include "image/detect.h"
#include "image/memory_stream.h"
#include "image/run.h"
#include "image/side_map.h"
#include "system/file_stream.h"
#include "system/files.h"
#include "system/held_base.h"
#include "system/output_file.h"
#include "text/outcome.h"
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

// The name of file `index` on the command line; none where it has no such file.
const char* FileName(const Options& options, size_t index) {
  return index < options.files.size() ? options.files[index] : "";
}

void Tell(Console& console, const Options& options, const std::vector<Told>& lines) {
  for (const Told& told : lines)
    Say(console, Said(console, told, FileName(options, 0), FileName(options, 1)));
}

// Tells how the run ended, with the usage lines where they follow; returns the exit status.
int Ended(Console& console, const Options& options, const RunOutcome& outcome) {
  Tell(console, options, EndingLines(outcome));
  if (outcome.end == RunEnd::kDone) return 0;
  return UsageFollows(outcome) ? FailWithUsage(console, "") : kExitFailure;
}

// Lists side `options.side` of the base, or else every side it holds; a side that cannot be
// walked is told of where it stops, and the sides after it are listed all the same.
int List(Console& console, const Options& options, const BaseSides& found, ByteSource& base,
         const RunOutcome& recognised) {
  const unsigned first = options.side > 0 ? options.side : 1;
  const unsigned last = options.side > 0 ? first : std::max(found.sides, first);
  int status = 0;
  for (unsigned side = first; side <= last; ++side) {
    RunOutcome outcome = recognised;
    SideMap map;
    ListRun(base, found, side, &map, &outcome);
    Tell(console, options, HeadingLines(outcome));
    if (outcome.end == RunEnd::kDone) ListSide(console, map);
    const int ended = Ended(console, options, outcome);
    if (outcome.end == RunEnd::kCannotReadBase || outcome.end == RunEnd::kSideMissing) return ended;
    if (ended != 0) status = ended;
  }
  return status;
}

// The old output a join reads, opened as the join reaches it.
class OldOutput : public KeptOutput {
 public:
  explicit OldOutput(OutputFile& output) : output_(output) {}

  ByteSource* Open() override {
    PathKind kind = PathKind::kMissing;
    int fd = -1;
    if (!output_.ReadOld(&kind, &fd)) return nullptr;
    if (kind != PathKind::kRegular) return &nothing_;
    file_ = FileSource(fd);
    return &file_;
  }

 private:
  OutputFile& output_;
  FileSource file_{-1};
  MemorySource nothing_{nullptr, 0};
};

// Converts the side the options ask for, or joins an MGD1 image as side `options.side` of the
// FDS file at the output path, and puts the output in place.
int ConvertOrJoin(Console& console, const Options& options, const BaseSides& found,
                  ByteSource& base, OutputFile& output, RunOutcome outcome) {
  FileSink sink(output.fd(), &output);
  OldOutput kept(output);
  if (found.layout == Layout::kMgd1 && options.side > 0) {
    JoinRun(base, found, options.side, kept, sink, &outcome);
  } else {
    ConvertRun(base, found, options.side, sink, &outcome);
  }
  if (outcome.end == RunEnd::kDone && (!sink.Finish() || !output.Commit())) CannotCommit(&outcome);
  Tell(console, options, HeadingLines(outcome));
  return Ended(console, options, outcome);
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

  RunOutcome outcome;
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
    outcome.end = RunEnd::kWrongLayout;
    if (!ReadCandidates(head_source, &outcome.candidates) || !FindFdsFile(head_source, &marked))
      return Ended(console, options, outcome);
    const Layout shown = DetectLayout(outcome.candidates);
    const Layout layout = shown != Layout::kNeither ? shown : marked.layout;
    if (layout == Layout::kNeither) return Ended(console, options, outcome);
    outcome.end = RunEnd::kDone;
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
  if (!RecogniseRun(base, &found, &outcome)) return Ended(console, options, outcome);
  if (options.list) return List(console, options, found, base, outcome);
  return ConvertOrJoin(console, options, found, base, output, outcome);
}

}  // namespace

int Run(int argc, const char* const* argv, Console& console) {
  const int status = RunArguments(argc, argv, console);
  // A report that did not reach the console is a failure too, whatever the files show.
  if (fflush(console.out) != 0 || ferror(console.out) || console.failed) return kExitFailure;
  return status;
}

}  // namespace dsktwin
