// A folder of files written whole: it appears at its path with every file in it, or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace dsktwin {

// Why a folder could not be begun.
enum class FolderError {
  kNotEmpty,      // something stands at the path that is not an empty folder
  kCannotCreate,  // the folder beside it cannot be made
};

// What each system keeps of a folder being written.
struct PendingFolder;

// Removes what the run made of a folder that was not committed; then frees it.
struct DiscardFolder {
  void operator()(PendingFolder* folder) const;
};

// A folder whose files are written into a hidden folder beside its path, which only this user can
// read and which takes its place once every file is written and on disk.
class NewFolder {
 public:
  NewFolder() = default;
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;
  // Prepares the folder `path`, missing or empty, which is left as it is until the commit; false
  // when it cannot be begun, `*why` telling why.
  bool Open(const std::string& path, FolderError* why);
  // Creates the file `name` in the folder, open for writing; -1 when it cannot.
  int Create(const std::string& name);
  // Puts the file `fd` that Create made on disk and closes it; false on a failure.
  bool Finish(int fd);
  // Puts the folder at its path, which must still be missing or empty; false on a failure, after
  // which nothing of this run is left behind.
  bool Commit();

 private:
  std::unique_ptr<PendingFolder, DiscardFolder> pending_;
};

// What each system keeps of a folder being read.
struct ReadingFolder;

// Closes a folder being read; then frees it.
struct CloseReadingFolder {
  void operator()(ReadingFolder* folder) const;
};

// A folder whose files a run reads: only the regular files that stand in it under their own
// names, never a link, a pipe, a device or a folder, so that no other user's hand leads a read
// elsewhere or holds it up.
class FolderToRead {
 public:
  FolderToRead() = default;
  FolderToRead(const FolderToRead&) = delete;
  FolderToRead& operator=(const FolderToRead&) = delete;
  // Opens the folder `path`, links on the way followed only by the strictest rule; false when it
  // cannot be opened.
  bool Open(const std::string& path);
  // Opens its file `name` for reading, `*length` telling its length; -1 where it cannot be
  // opened or is no regular file of the folder's own.
  int OpenFile(const std::string& name, uint64_t* length);

 private:
  std::unique_ptr<ReadingFolder, CloseReadingFolder> folder_;
};

}  // namespace dsktwin
