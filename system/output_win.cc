// The output on Windows. The image is written under a temporary name, marked for deletion until it
// is complete, so that a run that ends early, killed or not, leaves nothing. Then, with the
// console control handler held off: a new file or one with a single link takes its place, made
// durable first, with ReplaceFileW over an existing file (which keeps the old file's attributes
// and security) or by a move; a file with more links, or in a folder that takes no new file, is
// overwritten in place from it. A link is followed to the file it ends at. A device such as NUL
// is written directly.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "system/buffer.h"
#include "system/cleanup_win.h"
#include "system/files.h"
#include "system/output_file.h"
#include "system/process.h"
#include "system/temporary_name.h"
#include "system/wide_win.h"

namespace dsktwin {

struct PendingOutput {
  int image = -1;            // where the image is written
  HANDLE handle = nullptr;   // the temporary file's handle, owned through `image`
  bool direct = false;       // a device: written as it is
  bool existed = false;      // an old file is replaced
  bool in_place = false;     // the old file takes the image and stays the same file
  bool create = false;       // in place: a link to nothing, whose target is made at the end
  bool overwriting = false;  // in place: old bytes may have changed; the image must stay
  DWORD attributes = 0;      // the old file's attributes, given to the new one
  std::wstring path;         // the output path, links followed to the file they end at
  std::wstring temporary;    // the temporary file's name
  int reader = -1;           // the old file open for reading, once a run asks for it
};

namespace {

// The longest name a console control handler can remove; the tool's temporary names beside any
// path fit it.
constexpr size_t kMaxPendingName = 32768;

// The image is copied over an old file in pieces of this size.
constexpr DWORD kCopyPiece = 256 * 1024;

// What the console control handler needs when Ctrl+C, Ctrl+Break or a closed console ends the
// process: the lock that a commit holds while it changes names or old bytes, which the handler
// takes and keeps, so that the process never ends in the middle of one; and the name to remove
// when it ends after a temporary file lost its deletion mark but before it took its place. A
// handler can reach nothing but static storage, so this is the one place the tool keeps state
// outside a run's own objects.
struct Cleanup {
  SRWLOCK commit = SRWLOCK_INIT;
  volatile LONG armed = 0;
  wchar_t name[kMaxPendingName] = {};
};
Cleanup cleanup;

BOOL WINAPI RemoveOnControl(DWORD) {
  AcquireSRWLockExclusive(&cleanup.commit);
  if (InterlockedCompareExchange(&cleanup.armed, 0, 1) == 1) DeleteFileW(cleanup.name);
  // The process then ends as it would have, the lock still held.
  return FALSE;
}

// Holds the console control handler off while it lives.
class CommitHeld {
 public:
  CommitHeld() { AcquireSRWLockExclusive(&cleanup.commit); }
  CommitHeld(const CommitHeld&) = delete;
  CommitHeld& operator=(const CommitHeld&) = delete;
  ~CommitHeld() { ReleaseSRWLockExclusive(&cleanup.commit); }
};

// What stands before the last name of `path`: its folder with the separator, a drive, or nothing.
std::wstring FolderPrefix(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  if (slash != std::wstring::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return L"";
}

// The path of the file open as `handle`, links followed; empty when the system cannot tell.
std::wstring FinalPath(HANDLE handle) {
  const DWORD n = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return L"";
  std::wstring path(n, L'\0');
  const DWORD got = GetFinalPathNameByHandleW(handle, &path[0], n, FILE_NAME_NORMALIZED);
  if (got == 0 || got >= n) return L"";
  path.resize(got);
  return path;
}

// Marks the open file for deletion when its last handle closes, or takes the mark back.
bool MarkForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO info;
  info.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof(info));
}

// The attributes that a replaced file keeps; the rest follow from what the file is.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Creates the temporary file in `folder` (a prefix of a path), marked for deletion; false when
// no name can be had there, `*denied` telling whether the folder refused it.
bool CreateTemporary(PendingOutput* out, const std::wstring& folder, bool* denied) {
  *denied = false;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(GetCurrentProcessId(), attempt);
    std::wstring temporary = folder + std::wstring(name.begin(), name.end());
    const HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      *denied = GetLastError() == ERROR_ACCESS_DENIED;
      return false;
    }
    out->image = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (out->image < 0 || !MarkForDeletion(handle, true)) {
      if (out->image < 0) CloseHandle(handle);
      if (out->image >= 0) _close(out->image);
      out->image = -1;
      DeleteFileW(temporary.c_str());
      return false;
    }
    out->handle = handle;
    out->temporary = std::move(temporary);
    return true;
  }
  return false;
}

// Creates the temporary file beside the output, else, for an output written in place, in the
// system's temporary folder.
bool CreateImage(PendingOutput* out) {
  bool denied = false;
  if (CreateTemporary(out, FolderPrefix(out->path), &denied)) return true;
  if (!denied || !out->existed) return false;
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return false;
  out->in_place = true;
  return CreateTemporary(out, folder, &denied);
}

// Makes the console control handler remove `name`; false when it does not fit.
bool Arm(const std::wstring& name) {
  if (name.size() >= kMaxPendingName) return false;
  memcpy(cleanup.name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  InterlockedExchange(&cleanup.armed, 1);
  return true;
}

void Disarm() { InterlockedExchange(&cleanup.armed, 0); }

// Copies the whole image from the temporary file over the old file `target`, cut to its length
// and flushed to the disk, and closes it.
bool CopyOver(PendingOutput* out, HANDLE target) {
  const Buffer piece = AllocateBuffer(kCopyPiece);
  LARGE_INTEGER start = {};
  bool ok = piece && SetFilePointerEx(out->handle, start, nullptr, FILE_BEGIN);
  while (ok) {
    DWORD got = 0, put = 0;
    ok = ReadFile(out->handle, piece.get(), kCopyPiece, &got, nullptr);
    if (!ok || got == 0) break;
    ok = WriteFile(target, piece.get(), got, &put, nullptr) && put == got;
  }
  ok = ok && SetEndOfFile(target) && FlushFileBuffers(target);
  return CloseHandle(target) && ok;
}

bool PlaceImage(PendingOutput* out) {
  // An old file open for reading could not be replaced.
  if (out->reader >= 0 && _close(out->reader) != 0) return false;
  out->reader = -1;
  if (out->direct) {
    const int image = out->image;
    out->image = -1;
    return _close(image) == 0;
  }
  // The new image is on the disk before the old one's name or bytes are given up.
  if ((out->existed || out->in_place) && !FlushFileBuffers(out->handle)) return false;
  const CommitHeld held;
  if (out->in_place) {
    // A link to nothing gets its target as opening it for writing makes one.
    const HANDLE target =
        CreateFileW(out->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    out->create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) return false;
    // Until the old file holds the image, a kill leaves it whole under its temporary name.
    if (!MarkForDeletion(out->handle, false)) {
      CloseHandle(target);
      return false;
    }
    out->overwriting = true;
    if (!CopyOver(out, target)) return false;
    out->overwriting = false;
    return MarkForDeletion(out->handle, true);
  }
  // From here the name stays when the handle closes, so the control handler watches it.
  if (!Arm(out->temporary) || !MarkForDeletion(out->handle, false)) return false;
  const int image = out->image;
  out->image = -1;
  if (_close(image) != 0) return false;
  const bool placed =
      out->existed ? ReplaceFileW(out->path.c_str(), out->temporary.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
                         // Where the old file is gone meanwhile, or the system cannot
                         // replace, a move still puts the image in place.
                         MoveFileExW(out->temporary.c_str(), out->path.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   : MoveFileExW(out->temporary.c_str(), out->path.c_str(), MOVEFILE_WRITE_THROUGH);
  if (placed) {
    out->temporary.clear();
    Disarm();
  }
  // The old file's attributes go with its name, as replacing it keeps them on Windows itself.
  if (placed && out->existed) SetFileAttributesW(out->path.c_str(), out->attributes);
  return placed;
}

}  // namespace

void RemoveArmedOutput() {
  if (InterlockedCompareExchange(&cleanup.armed, 0, 1) == 1) DeleteFileW(cleanup.name);
}

PendingOutput* OutputFile::Begin(const std::string& path, OutputError* why) {
  *why = OutputError::kCannotCreate;
  SetConsoleCtrlHandler(RemoveOnControl, TRUE);
  std::unique_ptr<PendingOutput, DiscardPending> out(new PendingOutput);
  out->path = Wide(path);
  if (out->path.empty()) return nullptr;
  // Opening for writing without emptying tells whether the output may be written, and what it
  // is: a device such as NUL is written directly. A link is followed, as opening follows it.
  const HANDLE existing =
      CreateFileW(out->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
    // An entry that opening does not find is a link to nothing, which gets its target, made
    // where opening the link for writing makes it.
    const DWORD attributes = GetFileAttributesW(out->path.c_str());
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW(out->path.c_str(), &entry);
    if (found != INVALID_HANDLE_VALUE) FindClose(found);
    out->create =
        found != INVALID_HANDLE_VALUE ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    out->in_place = out->create;
  } else if (GetFileType(existing) != FILE_TYPE_DISK) {
    out->direct = true;
    out->image = _open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_WRONLY | _O_BINARY);
    if (out->image < 0) {
      CloseHandle(existing);
      return nullptr;
    }
    return out.release();
  } else {
    out->existed = true;
    // Every name of a file with more links gets the image, which stays the same file.
    BY_HANDLE_FILE_INFORMATION info;
    out->in_place = GetFileInformationByHandle(existing, &info) && info.nNumberOfLinks > 1;
    const std::wstring final_path = FinalPath(existing);
    if (!final_path.empty()) out->path = final_path;
    CloseHandle(existing);
    const DWORD attributes = GetFileAttributesW(out->path.c_str());
    out->attributes = attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL
                                                            : attributes & kKeptAttributes;
    if (out->attributes == 0) out->attributes = FILE_ATTRIBUTE_NORMAL;
  }
  return CreateImage(out.get()) ? out.release() : nullptr;
}

PendingOutput* OutputFile::BeginStandard() {
  std::unique_ptr<PendingOutput, DiscardPending> out(new PendingOutput);
  out->direct = true;
  out->image = _dup(_fileno(stdout));
  if (out->image < 0) return nullptr;
  _setmode(out->image, _O_BINARY);
  return out.release();
}

bool OutputFile::Place(PendingOutput* output) { return PlaceImage(output); }

bool OutputFile::HoldsFile(const PendingOutput* output, const FileId& file) {
  // The file the path's links ended at, by its name's UTF-8 as IdOfPath takes it.
  return output->existed && SameId(file, IdOfPath(NarrowTo(output->path, CP_UTF8).c_str()));
}

int OutputFile::Descriptor(const PendingOutput* output) { return output->image; }

bool OutputFile::MakeRoom(uint64_t) { return false; }

bool OutputFile::TakesHoles() const { return false; }

bool OutputFile::ReadOld(PathKind* kind, int* fd) {
  PendingOutput* output = pending_.get();
  *fd = -1;
  *kind = output->direct ? PathKind::kOther : PathKind::kMissing;
  if (output->direct || !output->existed) return true;
  *kind = PathKind::kRegular;
  if (output->reader < 0) {
    const HANDLE handle =
        CreateFileW(output->path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    output->reader = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (output->reader < 0) {
      CloseHandle(handle);
      return false;
    }
  }
  *fd = output->reader;
  return true;
}

void DiscardPending::operator()(PendingOutput* output) const {
  const std::unique_ptr<PendingOutput> out(output);
  if (out->reader >= 0) _close(out->reader);
  // A file still marked for deletion goes with its handle.
  if (out->image >= 0) _close(out->image);
  if (!out->temporary.empty() && !out->overwriting) DeleteFileW(out->temporary.c_str());
  Disarm();
}

}  // namespace dsktwin
