#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "cli/output_file.h"
#include "cli/platform.h"

namespace dsktwin {
namespace {

// How many temporary names to try before giving up on the folder.
constexpr int kTempAttempts = 100;

std::wstring Wide(const std::string& path) { return WideFrom(path, CP_UTF8); }

// What stands before the output's own name: its folder, a drive, or nothing.
std::string FolderPrefix(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return "";
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
  path_ = path;
  // Opening for writing without emptying tells whether the output may be written, and what it
  // is: a device such as NUL is written directly.
  const HANDLE existing =
      CreateFileW(Wide(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  } else if (GetFileType(existing) != FILE_TYPE_DISK) {
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) CloseHandle(existing);
    return fd_ >= 0;
  } else {
    CloseHandle(existing);
  }

  const std::string stem =
      FolderPrefix(path_) + ".dsktwin-" + std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    const std::string temp = stem + std::to_string(attempt) + ".tmp";
    fd_ = _wopen(Wide(temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    if (fd_ >= 0) {
      temp_path_ = temp;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OutputFile::Commit() {
  const int fd = fd_;
  fd_ = -1;
  if (_close(fd) != 0) {
    Discard();
    return false;
  }
  if (temp_path_.empty()) return true;
  if (!MoveFileExW(Wide(temp_path_).c_str(), Wide(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Discard();
    return false;
  }
  temp_path_.clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) _wunlink(Wide(temp_path_).c_str());
  temp_path_.clear();
}

}  // namespace dsktwin
