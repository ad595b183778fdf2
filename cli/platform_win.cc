/*
 * Carries out file calls on Windows. Paths arrive as UTF-8 and are widened before each system call
 * that takes one, while open files stay C runtime descriptors, turned into a HANDLE only to
 * compare identities. Reads and writes share the descriptor's one position: ReadAt moves it, and
 * WriteAll starts wherever it stands.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "cli/platform.h"

namespace dsktwin {
namespace {

// Keeps each call within what its int count can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

std::wstring Wide(const std::string& utf8) { return WideFrom(utf8, CP_UTF8); }

bool Identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info);
}

}  // namespace

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted; empty text or a failed conversion gives an empty string.
std::wstring WideFrom(const std::string& text, unsigned code_page) {
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, text.data(), length, &wide[0], n);
  return wide;
}

std::string NarrowTo(const std::wstring& wide, unsigned code_page) {
  const int length = static_cast<int>(wide.size());
  const int n =
      WideCharToMultiByte(code_page, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(code_page, 0, wide.data(), length, &text[0], n, nullptr, nullptr);
  return text;
}

int OpenForReading(const char* path) {
  // Binary mode keeps line ends and Ctrl-Z bytes untranslated, so offsets match the bytes on disk.
  return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool CloseFile(int fd) { return _close(fd) == 0; }

bool IsSameFile(int fd, const char* path) {
  BY_HANDLE_FILE_INFORMATION open_file, named;
  if (!Identity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &open_file)) return false;
  // Opening for no access at all reads the identity of any file, a folder too.
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const bool known = Identity(handle, &named);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  // A file index is unique only within its volume, so the serial number must match too.
  return known && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named.nFileIndexHigh &&
         open_file.nFileIndexLow == named.nFileIndexLow;
}

bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
  while (*got < n) {
    // The cap keeps the count within int: a 3 GiB read takes at least three calls.
    const size_t want = n - *got < kMaxCall ? n - *got : kMaxCall;
    const int k = _read(fd, buf + *got, static_cast<unsigned>(want));
    if (k < 0) return false;
    // The end of the file is no error: the caller sees it as `*got` below `n`.
    if (k == 0) break;
    *got += static_cast<size_t>(k);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* buf, size_t n) {
  while (n > 0) {
    const int k = _write(fd, buf, static_cast<unsigned>(n < kMaxCall ? n : kMaxCall));
    // Zero counts as failure too, or the loop would never end.
    if (k <= 0) return false;
    buf += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool WriteByteAt(int fd, uint64_t offset, uint8_t byte) {
  // This is the current position, not the file's size. After 4096 bytes written in order, a patch
  // at offset 0 returns to 4096, so the next WriteAll continues there.
  const __int64 end = _lseeki64(fd, 0, SEEK_CUR);
  return end >= 0 && _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0 &&
         _write(fd, &byte, 1) == 1 && _lseeki64(fd, end, SEEK_SET) == end;
}

bool FileSize(int fd, uint64_t* size) {
  struct _stati64 st;
  if (_fstati64(fd, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The separator is kept so that a name can be appended directly: "a/b.img" gives "a/", "C:b.img"
// gives "C:" (that drive's current folder, not its root), and "b.img" gives "".
std::string FolderPrefix(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return "";
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

// Without leave to copy, a move to another volume fails, so both paths must be on one volume.
bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void RemoveFile(const std::string& path) { _wunlink(Wide(path).c_str()); }

}  // namespace dsktwin
