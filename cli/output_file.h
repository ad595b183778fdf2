// The output file, written so that its path never holds a partial image.
#pragma once

#include <string>

#include "cli/platform.h"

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

  // Prepares to write `path`; false when it cannot be created or written.
  bool Open(const std::string& path) {
    pending_ = BeginOutput(path);
    return pending_ != nullptr;
  }
  // The descriptor to write the image to.
  int fd() const { return OutputDescriptor(pending_); }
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
