#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "system/buffer.h"
#include "system/files.h"
#include "system/wide_win.h"

namespace dsktwin {
namespace {

// Keeps each call within what its int count can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

// A base that cannot be positioned is copied in pieces of this size.
constexpr size_t kPipePiece = 64 * 1024;

bool Identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info);
}

}  // namespace

int OpenForReading(const char* path) {
  // Without _O_BINARY the runtime would turn CR LF into LF and take a Ctrl-Z byte for the end of
  // the file.
  return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// The handle's type is asked for because a seek on a pipe or console gives no dependable answer.
bool CanPosition(int fd) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
}

namespace {

// Reads up to `n` bytes of `fd`, a pipe or a console: their count, 0 at the end, which a named
// pipe's writer that flushed and disconnected also makes; -1 on a read error.
int ReadSome(int fd, uint8_t* buf, size_t n) {
  DWORD got = 0;
  // Called directly, so that the system's own error code can tell a writer that is gone from a
  // failed read.
  if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), buf, static_cast<DWORD>(n), &got,
               nullptr))
    return static_cast<int>(got);
  const DWORD error = GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ? 0 : -1;
}

}  // namespace

void PreferLargePages(uint8_t*, size_t) {}

void GrowPipe(int) {}

bool ReadHead(int fd, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    const int k = ReadSome(fd, buf + *got, n - *got);
    if (k < 0) return false;
    if (k == 0) break;
    *got += static_cast<size_t>(k);
  }
  return true;
}

int CopyToTemporary(int fd, const uint8_t* head, size_t head_length, uint64_t limit,
                    std::string* failed_folder) {
  failed_folder->clear();
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return -1;
  *failed_folder = NarrowTo(folder, CP_UTF8);
  // Given 0, GetTempFileNameW creates the file to claim its name, so a failed open below has to
  // delete it.
  if (GetTempFileNameW(folder, L"dsk", 0, name) == 0) return -1;
  // The file goes away when its last handle closes, however the process ends.
  const HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return -1;
  }
  // Once this succeeds the descriptor owns the handle, and _close alone ends both.
  const int copy = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (copy < 0) {
    CloseHandle(handle);
    return -1;
  }
  const Buffer piece = AllocateBuffer(kPipePiece);
  if (!piece || !WriteAll(copy, head, head_length)) {
    _close(copy);
    return -1;
  }
  // With a head of 4096 bytes and a limit of 100000, full reads bring 65536 and then 30368 bytes;
  // the count then equals the limit, and the copy ends without another read.
  for (uint64_t copied = head_length;;) {
    const int k =
        copied >= limit
            ? 0
            : ReadSome(fd, piece.get(),
                       static_cast<size_t>(std::min<uint64_t>(kPipePiece, limit - copied)));
    if (k > 0) copied += static_cast<uint64_t>(k);
    if (k == 0) {
      failed_folder->clear();
      return copy;
    }
    // A failed read is the input's fault, so no folder is named; a failed write leaves the name in
    // place.
    if (k < 0) failed_folder->clear();
    if (k < 0 || !WriteAll(copy, piece.get(), static_cast<size_t>(k))) break;
  }
  _close(copy);
  return -1;
}

bool FileLength(int fd, uint64_t* length) {
  LARGE_INTEGER size;
  *length = 0;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &size)) return false;
  *length = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool CloseFile(int fd) { return _close(fd) == 0; }

// The identity of the file open as `handle`.
FileId IdOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!Identity(handle, &info)) return FileId();
  return {true, info.dwVolumeSerialNumber,
          static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

FileId IdOfPath(const char* path) {
  // Opening for no access at all reads the identity of any file, a folder too.
  const HANDLE handle =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const FileId id = IdOfHandle(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return id;
}

FileId IdOfOpen(int fd) { return IdOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  // This moves the position, so a WriteAll after it lands where the read stopped. An offset above
  // INT64_MAX turns negative and fails here.
  if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
  while (*got < n) {
    const size_t want = n - *got < kMaxCall ? n - *got : kMaxCall;
    const int k = _read(fd, buf + *got, static_cast<unsigned>(want));
    if (k < 0) return false;
    if (k == 0) break;
    *got += static_cast<size_t>(k);
  }
  return true;
}

// The length stays as it was until a later write or SetLength, which is why FileSink::Finish sets
// it after a hole at the end.
bool SkipAhead(int fd, uint64_t n) {
  return n <= static_cast<uint64_t>(INT64_MAX) &&
         _lseeki64(fd, static_cast<__int64>(n), SEEK_CUR) >= 0;
}

bool SetLength(int fd, uint64_t length) {
  return length <= static_cast<uint64_t>(INT64_MAX) &&
         _chsize_s(fd, static_cast<__int64>(length)) == 0;
}

bool WriteAll(int fd, const uint8_t* buf, size_t n) {
  while (n > 0) {
    const int k = _write(fd, buf, static_cast<unsigned>(n < kMaxCall ? n : kMaxCall));
    // A count of 0 is a failure too, or the loop might never end; part of the bytes may already be
    // written.
    if (k <= 0) return false;
    buf += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace dsktwin
