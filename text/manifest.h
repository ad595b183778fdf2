// The manifest of a side taken apart, `side.json`: everything its bytes hold but the files'
// data, which stand beside it one file each; written by an extraction, read by a build.
#pragma once

#include <string>
#include <vector>

#include "image/side_files.h"
#include "image/stream.h"
#include "text/outcome.h"
#include "text/texts.h"

namespace dsktwin {

// The manifest's name in the folder.
constexpr char kManifestName[] = "side.json";
// The name of the file of the bytes after the blocks, where they are not all zero.
constexpr char kAfterName[] = "after.bin";
// The most a manifest may be read of: a side's manifest with every field of 510 files is far
// shorter.
constexpr size_t kMaxManifestLength = 4 << 20;

// The name of the file whose header block is `header`, made safe for any file system: its
// letters, digits, '-' and '_', any other byte as '_', the padding at its end left off.
std::string SafeName(const uint8_t* header);

// The name the data of file `place` (1 for the first) goes under: its place, two digits at least,
// then its name made safe for any file system, as `NN-NAME.bin`.
std::string DataFileName(unsigned place, const SideFile& file);

// One file of the folder a side is taken apart into, beside the manifest: its name, and where its
// bytes are read.
struct FolderEntry {
  std::string name;
  ByteSource* source;
  uint64_t offset;
  uint64_t length;
};

// The files of the folder `side` is taken apart into, the manifest left aside: each file's data
// under its DataFileName, then the bytes after the blocks under kAfterName where there are any.
std::vector<FolderEntry> FolderEntries(const Side& side);

// The manifest of `extracted`, each file's data under its DataFileName, the bytes after the blocks
// under kAfterName.
std::string ManifestOf(const Side& extracted);

// What a manifest read into.
struct Manifest {
  Side extracted;                 // the files' data and the bytes after the blocks not yet read
  std::vector<std::string> data;  // the name of each file's data, in the folder
  std::string after;              // the name of the bytes after the blocks; empty for none
};

// Why a manifest cannot be built from.
enum class ManifestError {
  kNone,
  kNotJson,   // it is not valid JSON, or no object
  kBadField,  // a field is missing or holds what it cannot
  kTooLong,   // a name is longer than its block holds
};

// Reads the manifest `text` into `*manifest`; false with `*error` and, but for kNotJson, the
// field in `*field` (as `files[3].name`) where it cannot be built from.
bool ReadManifest(const std::string& text, Manifest* manifest, ManifestError* error,
                  std::string* field);

// Where a build finds the files a manifest names: a folder, or the entries of an archive.
class BuildFiles {
 public:
  virtual ~BuildFiles() = default;
  // The file `name`, and in `*length` how long it is; null where it cannot be read.
  virtual ByteSource* Open(const std::string& name, uint64_t* length) = 0;
  // How a message names the file `name`.
  virtual std::string Shown(const std::string& name) const = 0;
};

// Why a side cannot be built: the text that tells it, the file it names and, for a field of the
// manifest, that field.
struct BuildRefusal {
  const ConsoleText* text = nullptr;
  std::string file;
  std::string field;  // empty for a text that names no field
};

// The line that tells `refusal`, naming its file as a run's base.
RunLine RefusalLine(const BuildRefusal& refusal);

// Reads the manifest that `files` holds as kManifestName, and opens through `files` what it
// names, into `*manifest`: each file's data length is its data file's. False with `*refusal`
// where the side cannot be built from them.
bool ReadBuildFiles(BuildFiles& files, Manifest* manifest, BuildRefusal* refusal);

}  // namespace dsktwin
