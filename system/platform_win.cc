#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "system/buffer.h"
#include "system/platform.h"

namespace dsktwin {
namespace {

// Keeps each call within what its int count can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

// A base that cannot be positioned is copied in pieces of this size.
constexpr size_t kPipePiece = 64 * 1024;

// Shift_JIS as Windows numbers it.
constexpr unsigned kShiftJisCodePage = 932;

// `text`, in Windows code page `code_page`, as UTF-16.
std::wstring WideFrom(const std::string& text, unsigned code_page) {
  const int length = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(code_page, 0, text.data(), length, nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(code_page, 0, text.data(), length, &wide[0], n);
  return wide;
}

// `wide` in Windows code page `code_page`; what the page lacks becomes '?', never a look-alike.
std::string NarrowTo(const std::wstring& wide, unsigned code_page) {
  const int length = static_cast<int>(wide.size());
  // UTF-8 takes no flags nor a default character; every other page gets both.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = utf8 ? nullptr : "?";
  const int n =
      WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, fallback, nullptr);
  std::string text(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(code_page, flags, wide.data(), length, &text[0], n, fallback, nullptr);
  return text;
}

std::wstring Wide(const std::string& utf8) { return WideFrom(utf8, CP_UTF8); }

HANDLE HandleOf(FILE* out) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out))); }

bool Identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, info);
}

}  // namespace

void PrepareProcess() {}

std::vector<std::string> CommandLine(int, char**) {
  // The arguments as Windows gives them, in UTF-16, so that any file name arrives whole.
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 0; i < argc; ++i) args.push_back(NarrowTo(wide[i], CP_UTF8));
  LocalFree(wide);
  return args;
}

bool IsTerminal(FILE* out) {
  DWORD mode = 0;
  return GetConsoleMode(HandleOf(out), &mode);
}

bool TerminalShowsUnicode(FILE*) { return true; }

bool TerminalEscapesBackslash() { return false; }

bool WriteUnicodeLine(FILE* out, const std::string& utf8) {
  // The console takes Unicode whatever its code page; the stream's buffer goes first.
  fflush(out);
  const std::wstring wide = Wide(utf8) + L"\r\n";
  DWORD written = 0;
  return WriteConsoleW(HandleOf(out), wide.data(), static_cast<DWORD>(wide.size()), &written,
                       nullptr) &&
         written == wide.size();
}

// Windows names are text: the system converts them, with nothing to keep between names.
struct NameConverter {};

NameConverter* OpenNameConverter() { return new NameConverter; }

void CloseNameConverter(NameConverter* converter) { delete converter; }

std::string NameInShiftJis(NameConverter*, const char* name) {
  // A character beyond the Basic Multilingual Plane, two UTF-16 units, becomes one '?'.
  const auto high = [](wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  std::wstring wide;
  for (const wchar_t unit : Wide(name)) {
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (low && !wide.empty() && high(wide.back())) {
      wide.back() = L'?';
    } else {
      if (!wide.empty() && high(wide.back())) wide.back() = L'?';
      wide += low ? L'?' : unit;
    }
  }
  if (!wide.empty() && high(wide.back())) wide.back() = L'?';
  return NarrowTo(wide, kShiftJisCodePage);
}

int OpenForReading(const char* path) {
  return _wopen(Wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool CanPosition(int fd) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
}

namespace {

// Reads up to `n` bytes of `fd`, a pipe or a console: their count, 0 at the end, which a named
// pipe's writer that flushed and disconnected also makes; -1 on a read error.
int ReadSome(int fd, uint8_t* buf, size_t n) {
  DWORD got = 0;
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
  if (GetTempFileNameW(folder, L"dsk", 0, name) == 0) return -1;
  // The file goes away when its last handle closes, however the process ends.
  const HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return -1;
  }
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
    if (k < 0) failed_folder->clear();
    if (k < 0 || !WriteAll(copy, piece.get(), static_cast<size_t>(k))) break;
  }
  _close(copy);
  return -1;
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
  return known && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named.nFileIndexHigh &&
         open_file.nFileIndexLow == named.nFileIndexLow;
}

bool IsStandardOutput(const char* path) { return IsSameFile(_fileno(stdout), path); }

bool IsStandardError(const char* path) { return IsSameFile(_fileno(stderr), path); }

bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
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
    if (k <= 0) return false;
    buf += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace dsktwin
