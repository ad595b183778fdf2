#include "cli/driver.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "image/convert.h"
#include "image/detect.h"
#include "image/memory_stream.h"
#include "image/read_ahead.h"
#include "image/run.h"
#include "image/side_map.h"
#include "system/file_stream.h"
#include "system/files.h"
#include "system/folder.h"
#include "system/held_base.h"
#include "system/output_file.h"
#include "text/json_listing.h"
#include "text/listing.h"
#include "text/manifest.h"
#include "text/outcome.h"
#include "text/texts.h"

namespace dsktwin {
namespace {

// The first bytes of a base that cannot be positioned, read to tell its layout before the rest
// is copied: both places of the identification string lie within them.
constexpr size_t kPipeHead = 4096;
static_assert(kPipeHead >= kFdsIdOffset + kIdLength, "the head holds both candidates");

int FailWithUsage(Console& console, const std::string& line) {
  if (!line.empty()) WriteLine(console, line);
  WriteLine(console, Text(console, kUsageTitle));
  WriteLine(console, Text(console, kUsageLine));
  return kExitFailure;
}

int Fail(Console& console, const std::string& line) {
  WriteLine(console, line);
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

void WriteLines(Console& console, const Options& options, const std::vector<RunLine>& lines) {
  for (const RunLine& told : lines)
    WriteLine(console, LineText(console, told, FileName(options, 0), FileName(options, 1)));
}

// Tells how the run ended, with the usage lines where they follow; returns the exit status.
int ReportEnd(Console& console, const Options& options, const RunOutcome& outcome) {
  WriteLines(console, options, EndingLines(outcome));
  if (outcome.end == RunEnd::kDone) return 0;
  return UsageFollows(outcome) ? FailWithUsage(console, "") : kExitFailure;
}

// Lists side `options.side` of the base, or else every side it holds; a side that cannot be
// walked is told of where it stops, and the sides after it are listed all the same.
int List(Console& console, const Options& options, const BaseShape& found, ByteSource& base,
         const RunOutcome& recognised) {
  const unsigned first = options.side > 0 ? options.side : 1;
  const unsigned last = options.side > 0 ? first : std::max(found.sides, first);
  int status = 0;
  std::vector<ListedSide> listed;
  for (unsigned side = first; side <= last; ++side) {
    RunOutcome outcome = recognised;
    Side walked;
    SideHashes hashes;
    ListRun(base, found, side, &walked, &outcome, options.json ? &hashes : nullptr);
    if (options.json) {
      // A document for programs is whole or not written: the first side that fails ends it.
      if (outcome.end != RunEnd::kDone) {
        WriteLines(console, options, HeadingLines(outcome));
        return ReportEnd(console, options, outcome);
      }
      listed.push_back({std::move(walked), outcome.notes, std::move(hashes)});
      continue;
    }
    WriteLines(console, options, HeadingLines(outcome));
    if (outcome.end == RunEnd::kDone)
      for (const std::string& line : ListingLines(console.encoding, walked))
        WriteLine(console, line);
    const int ended = ReportEnd(console, options, outcome);
    if (outcome.end == RunEnd::kCannotReadBase || outcome.end == RunEnd::kSideMissing) return ended;
    if (ended != 0) status = ended;
  }
  if (!options.json) return status;
  const std::string document = ListingJson(found.layout, listed);
  if (fwrite(document.data(), 1, document.size(), stdout) != document.size() || fflush(stdout) != 0)
    return kExitFailure;
  return 0;
}

// Takes the side the options ask for apart into the folder `output`, begun already: each file's
// data and the bytes after the blocks, then the manifest, and the folder put in place.
int Extract(Console& console, const Options& options, const BaseShape& found, ByteSource& base,
            NewFolder& folder, RunOutcome outcome) {
  Side extracted;
  ExtractRun(base, found, options.side, &extracted, &outcome);
  WriteLines(console, options, HeadingLines(outcome));
  if (outcome.end != RunEnd::kDone) return ReportEnd(console, options, outcome);
  const std::string manifest = ManifestOf(extracted);
  MemorySource manifest_bytes(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size());
  const auto write = [&](const std::string& name, ByteSource& source, uint64_t offset,
                         uint64_t length) {
    const int fd = folder.Create(name);
    if (fd < 0) return false;
    FileSink sink(fd);
    const bool written = CopyRange(source, offset, length, sink) == ConvertStatus::kDone;
    const bool finished = sink.Finish();
    return folder.Finish(fd) && written && finished;
  };
  bool ok = true;
  for (const FolderEntry& entry : FolderEntries(extracted))
    ok = ok && write(entry.name, *entry.source, entry.offset, entry.length);
  ok = ok && write(kManifestName, manifest_bytes, 0, manifest.size()) && folder.Commit();
  if (!ok) return Fail(console, Named(console, kCannotCreateFolder, FileName(options, 1)));
  return ReportEnd(console, options, outcome);
}

// The old output a join reads, opened as the join reaches it.
class OldOutputAtPath : public OldOutput {
 public:
  explicit OldOutputAtPath(OutputFile& output) : output_(output) {}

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
int ConvertOrJoin(Console& console, const Options& options, const BaseShape& found,
                  ByteSource& base, OutputFile& output, RunOutcome outcome) {
  FileSink sink(output.fd(), &output);
  OldOutputAtPath kept(output);
  WriteRun(base, found, options.side, options.to, kept, sink, &outcome);
  if (outcome.end == RunEnd::kDone && (!sink.Finish() || !output.Commit())) CannotCommit(&outcome);
  WriteLines(console, options, HeadingLines(outcome));
  return ReportEnd(console, options, outcome);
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

// The files of a build's folder, each open until the run ends: only regular files that stand in
// the folder itself.
class FolderFiles : public BuildFiles {
 public:
  explicit FolderFiles(std::string folder) : name_(std::move(folder)) {
    opened_ = folder_.Open(name_);
  }

  ByteSource* Open(const std::string& name, uint64_t* length) override {
    if (!opened_) return nullptr;
    open_.push_back(std::unique_ptr<ScopedFile>(new ScopedFile(folder_.OpenFile(name, length))));
    const int fd = open_.back()->fd();
    if (fd < 0) return nullptr;
    sources_.push_back(std::unique_ptr<FileSource>(new FileSource(fd)));
    return sources_.back().get();
  }

  std::string Shown(const std::string& name) const override { return name_ + "/" + name; }

 private:
  std::string name_;
  FolderToRead folder_;
  bool opened_ = false;
  std::vector<std::unique_ptr<ScopedFile>> open_;
  std::vector<std::unique_ptr<FileSource>> sources_;
};

// Puts a side together from the folder named first into the output named second, or with a side
// asked for into that side of the FDS file there.
int Build(Console& console, const Options& options, bool to_standard_output) {
  FolderFiles files(options.files[0]);
  Manifest manifest;
  BuildRefusal refusal;
  if (!ReadBuildFiles(files, &manifest, &refusal))
    return Fail(console, LineText(console, RefusalLine(refusal), refusal.file.c_str(), ""));
  OutputFile output;
  const char* output_name = options.files[1];
  const int not_open = OpenOutput(console, output_name, to_standard_output, &output);
  if (not_open != 0) return not_open;
  FileSink sink(output.fd(), &output);
  OldOutputAtPath kept(output);
  RunOutcome outcome;
  BuildRun(manifest.extracted, options.side, kept, sink, &outcome);
  if (outcome.end == RunEnd::kDone && (!sink.Finish() || !output.Commit())) CannotCommit(&outcome);
  return ReportEnd(console, options, outcome);
}

int RunArguments(int argc, const char* const* argv, Console& console) {
  Options options;
  const bool parsed = ParseOptions(argc, argv, &options);
  // The output's file, looked at once for every comparison with it.
  const bool writes = parsed && options.files.size() == 2 && !options.extract;
  const FileId output_id = writes ? IdOfPath(options.files[1]) : FileId();
  // An image that goes to standard output goes alone; the console lines take the error stream.
  const bool to_standard_output = writes && SameId(IdOfOpen(kStandardOutput), output_id);
  // So does a listing's JSON.
  if (to_standard_output || options.json) console = ConsoleFor(stderr);
  if (options.english) SpeakEnglish(console);
  // Where the error stream is the image too, no line goes anywhere: the exit status tells.
  if (to_standard_output && SameId(IdOfOpen(kStandardError), output_id)) console.silent = true;
  WriteLine(console, Text(console, kBanner));
  if (!parsed) return FailWithUsage(console, "");
  if (options.version) return 0;
  if (options.help) {
    FailWithUsage(console, "");
    for (const ConsoleText* line :
         {&kHelpSide, &kHelpTo, &kHelpList, &kHelpJson, &kHelpExtract, &kHelpBuild, &kHelpEnglish,
          &kHelpHelp, &kHelpVersion, &kHelpEnd})
      WriteLine(console, Text(console, *line));
    return 0;
  }
  if (options.build) return Build(console, options, to_standard_output);
  const char* base_name = options.files[0];

  ScopedFile base_file(OpenForReading(base_name));
  if (base_file.fd() < 0) return FailWithUsage(console, Named(console, kCannotRead, base_name));

  OutputFile output;
  NewFolder folder;
  if (options.extract) {
    FolderError why = FolderError::kCannotCreate;
    const char* folder_name = options.files[1];
    if (!folder.Open(folder_name, &why))
      return Fail(
          console,
          Named(console, why == FolderError::kNotEmpty ? kFolderNotEmpty : kCannotCreateFolder,
                folder_name));
  } else if (!options.list) {
    const char* output_name = options.files[1];
    // Writing the output would empty the base file before it is read.
    const FileId base_id = IdOfOpen(base_file.fd());
    if (SameId(base_id, output_id)) return FailWithUsage(console, Text(console, kSameFile));
    const int refused = OpenOutput(console, output_name, to_standard_output, &output);
    if (refused != 0) return refused;
    // And the file opened is not the base, whatever came to stand at the path meanwhile.
    if (output.Holds(base_id)) return FailWithUsage(console, Text(console, kSameFile));
  }

  RunOutcome outcome;
  std::unique_ptr<HeldBase> held;
  if (!CanPosition(base_file.fd())) {
    // A pipe or a terminal: its first bytes tell its layout, and only then is it held so that it
    // can be read at any position, read on as far as the run reads it.
    uint8_t head[kPipeHead];
    size_t got = 0;
    if (!ReadHead(base_file.fd(), head, sizeof(head), &got))
      return FailWithUsage(console, Named(console, kCannotRead, base_name));
    MemorySource head_source(head, got);
    // A first side that shows no layout: the FDS header's mark may still tell an FDS file.
    FileOfSides marked;
    outcome.end = RunEnd::kWrongLayout;
    if (!ReadIdPlaces(head_source, &outcome.candidates) || !FindFileOfSides(head_source, &marked))
      return ReportEnd(console, options, outcome);
    const Layout shown = DetectLayout(outcome.candidates);
    const Layout layout = shown != Layout::kNeither ? shown : marked.layout;
    if (layout == Layout::kNeither) return ReportEnd(console, options, outcome);
    outcome.end = RunEnd::kDone;
    // Taking apart needs it whole: it is read to its end, and one byte more tells a longer one.
    const unsigned side = options.side > 0 ? options.side : options.list ? kMaxSides : 1;
    const uint64_t reach = options.extract ? kExtractReach + 1 : BaseReach(layout, side);
    held.reset(new HeldBase(base_file.fd(), head, got, reach));
    if (options.extract && !held->HoldAll()) {
      if (!held->failed_folder().empty())
        return Fail(console, Named(console, kNoTemporaryFolder, held->failed_folder().c_str()));
      return FailWithUsage(console, Named(console, kCannotRead, base_name));
    }
    if (options.extract && held->held() > kExtractReach)
      return Fail(console, Named(console, kTooLongToExtract, base_name));
  }

  FileSource file_base(base_file.fd());
  ReadAhead ahead(file_base);
  ByteSource& base = held ? static_cast<ByteSource&>(*held) : ahead;
  BaseShape found;
  if (!RecogniseRun(base, &found, &outcome)) return ReportEnd(console, options, outcome);
  if (options.list) return List(console, options, found, base, outcome);
  if (options.extract) return Extract(console, options, found, base, folder, outcome);
  return ConvertOrJoin(console, options, found, base, output, outcome);
}

}  // namespace

int Run(int argc, const char* const* argv, Console& console) {
  const int status = RunArguments(argc, argv, console);
  // A report that did not reach the console is a failure too, whatever the files show.
  if (!FinishConsole(console)) return kExitFailure;
  return status;
}

}  // namespace dsktwin
