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

// Tells in `*length` how long the regular file `fd` is; false for what is no regular file, or on
// a failure.
bool RegularLength(int fd, uint64_t* length);

}  // namespace dsktwin
