/*
 * Writes a set of files into a hidden folder beside the wanted path and moves that folder there in
 * one rename, and reads plain files out of an existing folder. Writing goes through Open, Create
 * and Finish for each file, then Commit; Create and Commit use the state that a successful Open
 * leaves in pending_. Until Commit marks that state committed, dropping it deletes the hidden
 * folder and its files. Reading holds no handle on the folder, only its path, which is joined with
 * a name for each file opened.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <memory>
#include <string>

#include "system/files.h"
#include "system/folder.h"
#include "system/wide_win.h"

namespace dsktwin {

struct PendingFolder {
  std::wstring path;       // where the folder goes
  std::wstring temporary;  // the hidden folder its files are written into
  bool committed = false;
};

namespace {

// Whether `path` names nothing or an empty folder, never followed through a link.
bool MissingOrEmpty(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  // Even an empty folder normally lists "." and "..", so a search that finds nothing at all counts
  // as a failure, not as empty.
  if (find == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    empty = name == L"." || name == L"..";
  } while (empty && FindNextFileW(find, &found));
  FindClose(find);
  return empty;
}

// Deletes one level of files and then the folder. DeleteFileW takes no subfolder, so if one is
// there RemoveDirectoryW fails and the folder stays.
void RemoveMade(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") DeleteFileW((path + L"\\" + name).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

void DiscardFolder::operator()(PendingFolder* folder) const {
  if (!folder->committed && !folder->temporary.empty()) RemoveMade(folder->temporary);
  delete folder;
}

bool NewFolder::Open(const std::string& path, FolderError* why) {
  *why = FolderError::kNotEmpty;
  std::wstring wide = Wide(path);
  while (wide.size() > 1 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  if (!MissingOrEmpty(wide)) return false;
  *why = FolderError::kCannotCreate;
  std::unique_ptr<PendingFolder, DiscardFolder> pending(new PendingFolder);
  pending->path = wide;
  const size_t slash = wide.find_last_of(L"\\/");
  // The slash stays with the parent: "out\disk" in process 1234 gives "out\.disk.dsktwin-1234",
  // and plain "disk" gives ".\.disk.dsktwin-1234".
  const std::wstring parent = slash == std::wstring::npos ? L"." : wide.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? wide : wide.substr(slash + 1);
  // A name of this run's own beside the folder, so that concurrent runs never share one.
  const std::wstring temporary = parent + (slash == std::wstring::npos ? L"\\." : L".") + name +
                                 L".dsktwin-" + std::to_wstring(GetCurrentProcessId());
  if (!CreateDirectoryW(temporary.c_str(), nullptr)) return false;
  SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_HIDDEN);
  // Recorded only once the folder is made: where the name was already taken, the discard finds it
  // empty and deletes nothing.
  pending->temporary = temporary;
  pending_ = std::move(pending);
  return true;
}

int NewFolder::Create(const std::string& name) {
  const std::wstring path = pending_->temporary + L"\\" + Wide(name);
  // Binary mode keeps newline bytes from being translated, and _O_EXCL makes a name used twice
  // fail with -1.
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, 0666);
}

bool NewFolder::Finish(int fd) {
  const bool flushed = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0;
  // CloseFile comes first in the test so that the descriptor is closed even when the flush failed.
  return CloseFile(fd) && flushed;
}

bool NewFolder::Commit() {
  PendingFolder& folder = *pending_;
  // A rename keeps the attributes, so the hidden one is cleared before the folder takes its path.
  SetFileAttributesW(folder.temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Windows moves no folder onto another: the empty one goes first, and only if it is still empty.
  const DWORD attributes = GetFileAttributesW(folder.path.c_str());
  // RemoveDirectoryW refuses a folder that holds anything, so files put there since Open make the
  // commit fail and stay untouched.
  if (attributes != INVALID_FILE_ATTRIBUTES && !RemoveDirectoryW(folder.path.c_str())) return false;
  if (!MoveFileExW(folder.temporary.c_str(), folder.path.c_str(), MOVEFILE_WRITE_THROUGH))
    return false;
  folder.committed = true;
  return true;
}

struct ReadingFolder {
  std::wstring path;  // the folder
};

void CloseReadingFolder::operator()(ReadingFolder* folder) const { delete folder; }

bool FolderToRead::Open(const std::string& path) {
  folder_.reset(new ReadingFolder{Wide(path)});
  const DWORD attributes = GetFileAttributesW(folder_->path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the directory test alone.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int FolderToRead::OpenFile(const std::string& name, uint64_t* length) {
  // The entry itself, never what a link or junction there leads to.
  const std::wstring path = folder_->path + L"\\" + Wide(name);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size;
  // The checks ask the open handle, not the path, so they hold for the very file that is read; a
  // link, opened as itself, is turned away here.
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    return -1;
  }
  // On success the descriptor owns the handle and closing it closes both; on failure the handle
  // must still be closed here.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return -1;
  }
  *length = static_cast<uint64_t>(size.QuadPart);
  return fd;
}

}  // namespace dsktwin
