// The output file, written so that its path never holds a partial image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "system/files.h"

namespace dsktwin {

// Why an output could not be begun.
enum class OutputError {
  kCannotCreate,  // it cannot be created or written
  kBusy,          // another run holds it, and went on holding it while this one waited
};

// What each system keeps of an output being written.
struct PendingOutput;

// Leaves the output path as it was and removes what the run made, unless the output was
// committed; then frees it.
struct DiscardPending {
  void operator()(PendingOutput* output) const;
};

// An output that holds the image only once it is committed, and is left as it was otherwise.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Prepares to write an image to `path`, opened the way a plain open opens it, links followed
  // by the system's rules; an existing file is held against other runs until the output is
  // committed or dropped. False when it cannot be begun, `*why` telling why.
  bool Open(const std::string& path, OutputError* why);
  // Prepares to write standard output as it stands, the way a pipe is written; false when it
  // cannot be written.
  bool OpenStandardOutput();
  // What stood at the output path when it was opened, for a run that keeps part of it: in
  // `*kind`, and for a regular file a descriptor open for reading in `*fd`, which the output
  // closes. False when that file cannot be read.
  bool ReadOld(PathKind* kind, int* fd);
  // The descriptor the image is written to, in order from its start.
  int fd() const;
  // Whether what stood at the output path when it was opened is `file`, as the base would be if
  // another hand put it there after the names were compared.
  bool Holds(const FileId& file) const;
  // Whether the image goes to a file the run made itself, empty and seen by no reader until it
  // is done, which may then hold holes where the image is zeros.
  bool TakesHoles() const;
  // Gives the image file room elsewhere after a write to it failed for want of space: where the
  // image waits to be copied over an old file, a file in the next folder that may hold it (the
  // temporary folders after the output's own) takes the first `kept` bytes written and the rest
  // of the image, under the same descriptor; false where there is none, or no such image.
  bool MakeRoom(uint64_t kept);
  // Puts the image at the output path; false on a failure, after which nothing of this run is
  // left behind and the path is as before.
  bool Commit();

 private:
  // Each platform's part: begins an output at `path` (null when it cannot, `*why` telling why),
  // or at standard output; the descriptor its image goes to; and puts the image at its path,
  // after which DiscardPending frees it.
  static PendingOutput* Begin(const std::string& path, OutputError* why);
  static PendingOutput* BeginStandard();
  static int Descriptor(const PendingOutput* output);
  static bool HoldsFile(const PendingOutput* output, const FileId& file);
  static bool Place(PendingOutput* output);

  std::unique_ptr<PendingOutput, DiscardPending> pending_;
};

}  // namespace dsktwin
