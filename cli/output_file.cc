#include "cli/output_file.h"

#include <cerrno>

#include "cli/platform.h"

namespace dsktwin {
namespace {

// How many temporary names to try before giving up on the folder.
constexpr int kTempAttempts = 100;

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::MakeTempName(const std::function<bool(const std::string&)>& make) {
  // The process id and a counter make the names.
  const std::string stem = FolderPrefix(path_) + ".dsktwin-" + std::to_string(ProcessId()) + "-";
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string temp = stem + std::to_string(attempt) + ".tmp";
    if (make(temp)) {
      temp_path_ = std::move(temp);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OutputFile::Commit() {
  if (!NameNameless()) {
    Discard();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (!CloseFile(fd)) {
    Discard();
    return false;
  }
  if (temp_path_.empty()) return true;
  if (!RenameOver(temp_path_, path_)) {
    Discard();
    return false;
  }
  temp_path_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) RemoveFile(temp_path_);
  temp_path_.clear();
}

}  // namespace dsktwin
