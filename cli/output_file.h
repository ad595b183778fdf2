// The output file, written so that its path never holds a partial image.
#pragma once

#include <functional>
#include <string>

namespace dsktwin {

// A regular output file is written as a nameless file in its folder, or under a temporary name
// where the folder cannot hold nameless files, and takes its own name only when committed;
// anything else (a device, a pipe) is written directly.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes what was opened and not committed.
  ~OutputFile();

  // Prepares to write `path`; false when it cannot be created or written.
  bool Open(const std::string& path);
  // The descriptor to write the image to.
  int fd() const { return fd_; }
  // Closes the file and puts it at the output path; false on a failure, after which the output
  // path is as it was before.
  bool Commit();

 private:
  // Closes the descriptor and removes the temporary name, if any.
  void Discard();
  // Gives a nameless file a temporary name; true when the file has a name.
  bool NameNameless();
  // Tries temporary names beside the output until `make` creates a file under one, which
  // `temp_path_` then holds; `make` must never take over an existing file.
  bool MakeTempName(const std::function<bool(const std::string&)>& make);

  int fd_ = -1;
  bool nameless_ = false;  // the file has no name yet
  std::string path_;       // where the image ends up, links resolved
  std::string temp_path_;  // the temporary name; empty while there is none
};

}  // namespace dsktwin
