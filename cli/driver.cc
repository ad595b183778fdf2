#include "cli/driver.h"

#include <string>

#include "cli/detect.h"
#include "cli/file_stream.h"
#include "cli/output_file.h"
#include "cli/platform.h"
#include "cli/report.h"
#include "cli/texts.h"
#include "image/convert.h"

namespace dsktwin {
namespace {

int FailWithUsage(Console& console, const std::string& line) {
  if (!line.empty()) Say(console, line);
  Say(console, Text(console, kUsageTitle));
  Say(console, Text(console, kUsageLine));
  return kExitFailure;
}

// Closes the base file when the run ends, whichever way; it was only read.
struct ScopedFile {
  int fd;
  ~ScopedFile() {
    if (fd >= 0) CloseFile(fd);
  }
};

int Convert(Console& console, Layout layout, ByteSource& base, OutputFile& output,
            const char* base_name, const char* output_name) {
  const bool from_mgd1 = layout == Layout::kMgd1;
  Say(console, Text(console, from_mgd1 ? kHeadingMgd1ToFds : kHeadingFdsToMgd1));
  FileSink sink(output.fd());
  ConvertResult result = from_mgd1
                             ? ConvertMgd1ToFds(base, sink)
                             : ConvertFdsToMgd1(base, sink,
                                                layout == Layout::kFds ? kFdsDiskInfoOffset
                                                                       : kHeaderlessDiskInfoOffset);
  if (result.status == ConvertStatus::kDone && (!sink.Flush() || !output.Commit()))
    result.status = ConvertStatus::kWriteFailed;

  switch (result.status) {
    case ConvertStatus::kDone:
      break;
    case ConvertStatus::kEndedEarly:
      Say(console, Named(console, kEndedEarly, base_name));
      return kExitFailure;
    case ConvertStatus::kReadFailed:
      return FailWithUsage(console, Named(console, kCannotRead, base_name));
    case ConvertStatus::kWriteFailed:
      Say(console, Named(console, kCannotWrite, output_name));
      return kExitFailure;
  }
  if (result.over_fds_length) Say(console, Text(console, kNoteOverFdsLength));
  if (result.files_follow) Say(console, Text(console, kNoteFilesFollow));
  if (result.more_sides) Say(console, Text(console, kNoteMoreSides));
  Say(console, Text(console, kDone));
  return 0;
}

int RunArguments(int argc, const char* const* argv, Console& console) {
  Say(console, Text(console, kBanner));
  if (argc != 3) return FailWithUsage(console, "");
  const char* base_name = argv[1];
  const char* output_name = argv[2];

  const ScopedFile base_file{OpenForReading(base_name)};
  if (base_file.fd < 0) return FailWithUsage(console, Named(console, kCannotRead, base_name));
  // Writing the output would empty the base file before it is read.
  if (IsSameFile(base_file.fd, output_name))
    return FailWithUsage(console, Text(console, kSameFile));
  OutputFile output;
  if (!output.Open(output_name))
    return FailWithUsage(console, Named(console, kCannotCreate, output_name));

  FileSource base(base_file.fd);
  Candidates candidates;
  if (!ReadCandidates(base, &candidates))
    return FailWithUsage(console, Named(console, kCannotRead, base_name));
  const Layout layout = DetectLayout(candidates);
  if (layout == Layout::kNeither) {
    for (const std::string& line : WrongLayoutReport(console, candidates)) Say(console, line);
    return kExitFailure;
  }
  return Convert(console, layout, base, output, base_name, output_name);
}

}  // namespace

int Run(int argc, const char* const* argv, Console& console) {
  const int status = RunArguments(argc, argv, console);
  // A report that did not reach the console is a failure too, whatever the files show.
  if (fflush(console.out) != 0 || ferror(console.out) || console.failed) return kExitFailure;
  return status;
}

}  // namespace dsktwin
