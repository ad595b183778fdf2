#include "cli/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/detect.h"
#include "cli/file_stream.h"
#include "cli/output_file.h"
#include "cli/report.h"
#include "cli/texts.h"
#include "image/convert.h"

namespace dsktwin {
namespace {

void Say(FILE* console, const std::string& line) {
  fwrite(line.data(), 1, line.size(), console);
  fputc('\n', console);
}

// A text with the file name in place of its "%s", the name's bytes as given.
std::string Named(const char* text, const char* name) {
  std::string line = text;
  const size_t at = line.find("%s");
  return line.replace(at, 2, name);
}

int FailWithUsage(FILE* console, const std::string& line) {
  if (!line.empty()) Say(console, line);
  Say(console, kUsageTitle);
  Say(console, kUsageLine);
  return kExitFailure;
}

// Closes the base file when the run ends, whichever way.
struct ScopedFd {
  int fd;
  ~ScopedFd() {
    if (fd >= 0) close(fd);
  }
};

// Whether `path` names the open file `fd`, by whatever link or name.
bool IsSameFile(int fd, const char* path) {
  struct stat open_file, named;
  if (fstat(fd, &open_file) != 0 || stat(path, &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

int Convert(FILE* console, Layout layout, ByteSource& base, OutputFile& output,
            const char* base_name, const char* output_name) {
  const bool from_mgd1 = layout == Layout::kMgd1;
  Say(console, from_mgd1 ? kHeadingMgd1ToFds : kHeadingFdsToMgd1);
  FileSink sink(output.fd());
  ConvertResult result = from_mgd1 ? ConvertMgd1ToFds(base, sink) : ConvertFdsToMgd1(base, sink);
  if (result.status == ConvertStatus::kDone && (!sink.Flush() || !output.Commit()))
    result.status = ConvertStatus::kWriteFailed;

  switch (result.status) {
    case ConvertStatus::kDone:
      break;
    case ConvertStatus::kEndedEarly:
      Say(console, Named(kEndedEarly, base_name));
      return kExitFailure;
    case ConvertStatus::kReadFailed:
      return FailWithUsage(console, Named(kCannotRead, base_name));
    case ConvertStatus::kWriteFailed:
      Say(console, Named(kCannotWrite, output_name));
      return kExitFailure;
  }
  if (result.over_fds_length) Say(console, kNoteOverFdsLength);
  if (result.files_follow) Say(console, kNoteFilesFollow);
  if (result.more_sides) Say(console, kNoteMoreSides);
  Say(console, kDone);
  return 0;
}

int RunArguments(int argc, const char* const* argv, FILE* console) {
  Say(console, kBanner);
  if (argc != 3) return FailWithUsage(console, "");
  const char* base_name = argv[1];
  const char* output_name = argv[2];

  const ScopedFd base_fd{open(base_name, O_RDONLY | O_CLOEXEC)};
  if (base_fd.fd < 0) return FailWithUsage(console, Named(kCannotRead, base_name));
  // Writing the output would empty the base file before it is read.
  if (IsSameFile(base_fd.fd, output_name)) return FailWithUsage(console, kSameFile);
  OutputFile output;
  if (!output.Open(output_name)) return FailWithUsage(console, Named(kCannotCreate, output_name));

  FileSource base(base_fd.fd);
  Candidates candidates;
  if (!ReadCandidates(base, &candidates))
    return FailWithUsage(console, Named(kCannotRead, base_name));
  const Layout layout = DetectLayout(candidates);
  if (layout == Layout::kNeither) {
    for (const std::string& line : WrongLayoutReport(candidates)) Say(console, line);
    return kExitFailure;
  }
  return Convert(console, layout, base, output, base_name, output_name);
}

}  // namespace

int Run(int argc, const char* const* argv, FILE* console) {
  const int status = RunArguments(argc, argv, console);
  // A report that did not reach the console is a failure too, whatever the files show.
  if (fflush(console) != 0 || ferror(console)) return kExitFailure;
  return status;
}

}  // namespace dsktwin
