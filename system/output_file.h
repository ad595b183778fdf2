// The output file, written so that its path never holds a partial image.
#pragma once

#include <string>

#include "system/platform.h"

namespace dsktwin {

// An output that holds the image only once it is committed, and is left as it was otherwise.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Leaves the output path as it was unless committed.
  ~OutputFile() {
    if (pending_ != nullptr) DiscardOutput(pending_);
  }

  // Prepares to write `path`, holding an existing file against other runs; false when it cannot
  // be begun, `*why` telling why.
  bool Open(const std::string& path, OutputError* why) {
    pending_ = BeginOutput(path, why);
    return pending_ != nullptr;
  }
  // Prepares to write standard output as it stands; false when it cannot be written.
  bool OpenStandardOutput() {
    pending_ = BeginStandardOutput();
    return pending_ != nullptr;
  }
  // What stood at the path before: see ReadOldOutput.
  bool ReadOld(PathKind* kind, int* fd) { return ReadOldOutput(pending_, kind, fd); }
  // The descriptor to write the image to.
  int fd() const { return OutputDescriptor(pending_); }
  // Whether the image may hold holes: see ImageTakesHoles.
  bool TakesHoles() const { return ImageTakesHoles(pending_); }
  // Room for the image elsewhere after a write failed for want of space: see MakeRoomForImage.
  bool MakeRoom(uint64_t kept) { return MakeRoomForImage(pending_, kept); }
  // Puts the image at the output path; false on a failure, after which the path is as before.
  bool Commit() {
    PendingOutput* pending = pending_;
    pending_ = nullptr;
    return CommitOutput(pending);
  }

 private:
  PendingOutput* pending_ = nullptr;
};

}  // namespace dsktwin
