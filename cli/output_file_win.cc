#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "cli/output_file.h"
#include "cli/platform.h"

namespace dsktwin {

bool OutputFile::Open(const std::string& path) {
  path_ = path;
  const std::wstring wide = WideFrom(path_, CP_UTF8);
  // Opening for writing without emptying tells whether the output may be written, and what it
  // is: a device such as NUL is written directly.
  const HANDLE existing =
      CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
  const auto create = [this](const std::string& temp) {
    fd_ = _wopen(WideFrom(temp, CP_UTF8).c_str(),
                 _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    return fd_ >= 0;
  };
  return MakeTempName(create);
}

// Windows has no nameless files here: every file has its temporary name from the start.
bool OutputFile::NameNameless() { return true; }

}  // namespace dsktwin
