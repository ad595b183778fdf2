// The converter inside the page: the command line's walk and conversions over files that the
// page's worker reads piece by piece as the walk asks, with the console's texts in UTF-8, and
// each side's listing and picture as JSON.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/detect.h"
#include "image/memory_stream.h"
#include "image/picture.h"
#include "image/read_ahead.h"
#include "image/run.h"
#include "image/side_files.h"
#include "image/side_map.h"
#include "text/fields.h"
#include "text/json_fields.h"
#include "text/json_listing.h"
#include "text/listing.h"
#include "text/manifest.h"
#include "text/outcome.h"
#include "text/texts.h"

// Reads up to `n` bytes at `offset` of the page's file `file` into `buf`; how many, fewer only
// at its end, or -1 where it cannot be read. The page's worker gives it.
extern "C" int dsktwin_read(int file, double offset, uint8_t* buf, int n);

namespace dsktwin {

// What a run gives the page: its console lines as JSON, and its output.
struct Result {
  std::string json;            // {"ok": ..., "messages": [...], "glosses": [...]}, and more
  std::vector<uint8_t> bytes;  // the output, whole; empty where the run failed
};

namespace {

// The most one call to the page reads: an int, and a piece it can copy at once.
constexpr size_t kReadPiece = size_t{1} << 20;

// A file the page holds, read at any position.
class PageSource : public ByteSource {
 public:
  explicit PageSource(int file) : file_(file) {}

  bool ReadAt(uint64_t offset, uint8_t* buf, size_t n, size_t* got) override {
    *got = 0;
    while (*got < n) {
      const int want = static_cast<int>(std::min(n - *got, kReadPiece));
      const int read = dsktwin_read(file_, static_cast<double>(offset + *got), buf + *got, want);
      if (read < 0) return false;
      *got += static_cast<size_t>(read);
      if (read < want) break;
    }
    return true;
  }

 private:
  int file_;
};

std::string Utf8(const ConsoleText& text) { return text.utf8; }

// The lines of `told`, the names as they are given.
std::vector<std::string> Lines(const std::vector<RunLine>& told, const std::string& base,
                               const std::string& output,
                               std::vector<std::string>* glosses = nullptr) {
  std::vector<std::string> lines;
  for (const RunLine& line : told) {
    lines.push_back(Rendered(Encoding::kUtf8, line, base, output));
    if (glosses != nullptr) glosses->push_back(Glossed(line, base, output));
  }
  return lines;
}

const char* KindName(PieceKind kind) {
  switch (kind) {
    case PieceKind::kImageHeader:
      return "image-header";
    case PieceKind::kDiskInfo:
      return "disk-info";
    case PieceKind::kFileCount:
      return "file-count";
    case PieceKind::kFileHeader:
      return "file-header";
    case PieceKind::kFileData:
      return "file-data";
    case PieceKind::kTrailer:
      return "trailer";
    case PieceKind::kCrc:
      return "crc";
    case PieceKind::kDropped:
      return "dropped";
    case PieceKind::kFill:
      return "fill";
    case PieceKind::kAbsent:
      break;
  }
  return "absent";
}

const char* PieceRoleName(PieceRole role) {
  switch (role) {
    case PieceRole::kCarried:
      return "carried";
    case PieceRole::kExtra:
      return "extra";
    case PieceRole::kDropped:
      break;
  }
  return "dropped";
}

// The picture of the side `walked` of a base `size` bytes long, as its length and its pieces,
// into `*json`; false on a read error.
bool Picture(ByteSource& base, const Side& walked, uint64_t size, Json* json) {
  SidePicture picture;
  if (!PictureSide(base, walked, size, &picture)) return false;
  Json pieces = Json::array();
  pieces.get_ref<Json::array_t&>().reserve(picture.pieces.size());
  for (const Piece& p : picture.pieces) {
    // Each value is added on its own: a value from nested braces is copied at each level.
    Json piece = Json::array();
    piece.push_back(KindName(p.kind));
    piece.push_back(p.start);
    piece.push_back(p.length);
    piece.push_back(p.row);
    piece.push_back(PieceRoleName(p.role));
    // A CRC that is not its block's own is marked in the picture, and each told as stored and
    // as computed.
    piece.push_back(p.wrong);
    if (p.kind == PieceKind::kCrc) {
      piece.push_back(p.stored);
      piece.push_back(p.computed);
    }
    pieces.push_back(std::move(piece));
  }
  (*json)["length"] = picture.length;
  (*json)["pieces"] = std::move(pieces);
  return true;
}

Json RowJson(const FileRow& row) {
  const SideFile& file = *row.file;
  Json marks = Json::array();
  Json mark_glosses = Json::array();
  for (const ConsoleText* mark : row.marks) {
    marks.push_back(mark->utf8);
    mark_glosses.push_back(mark->en != nullptr ? mark->en : "");
  }
  const std::string kind_gloss = row.kind != nullptr && row.kind->en != nullptr ? row.kind->en : "";
  Json json = ObjectFor(13);
  json["number"] = row.number;
  json["id"] = row.id;
  json["name"] = row.name;
  json["kind"] = row.kind ? row.kind->utf8 : row.kind_code;
  json["address"] = row.address;
  json["length"] = row.length;
  json["kindGloss"] = kind_gloss;
  json["marks"] = std::move(marks);
  json["markGlosses"] = std::move(mark_glosses);
  json["carried"] = row.carried;
  // The file's data, after its data block's code, in the file: what saving it writes.
  json["dataName"] = SafeName(file.header) + ".bin";
  json["dataOffset"] = file.data_offset;
  json["dataLength"] = file.data_length;
  return json;
}

// One side of a listing, as the listing shows it, with its picture.
Json SideJson(ByteSource& base, const BaseShape& found, unsigned side, uint64_t size,
              const RunOutcome& recognised) {
  RunOutcome outcome = recognised;
  Side map;
  ListRun(base, found, side, &map, &outcome);
  std::vector<std::string> heading_gloss;
  const std::vector<std::string> heading = Lines(HeadingLines(outcome), "", "", &heading_gloss);
  Json json = ObjectFor(18);
  json["number"] = side;
  json["heading"] = heading.empty() ? "" : heading[0];
  json["headingGloss"] = heading_gloss.empty() ? "" : heading_gloss[0];
  // A side that cannot be walked is told of by the run that converts it.
  Json picture;
  if (outcome.end != RunEnd::kDone || !Picture(base, map, size, &picture)) {
    json["whole"] = false;
    return json;
  }
  Json info = Json::array();
  Json info_glosses = Json::array();
  for (const std::vector<Field>& fields : DiskInfoLines(map)) {
    info.push_back(FieldsLine(Encoding::kUtf8, fields));
    info_glosses.push_back(FieldsGloss(fields));
  }
  Json rows = Json::array();
  for (const FileRow& row : FileRows(map)) rows.push_back(RowJson(row));
  std::vector<std::string> glosses;
  const std::vector<std::string> notes = Lines(EndingLines(outcome), "", "", &glosses);
  // The side as `dsktwin --list --side N` prints it after its banner.
  std::vector<std::string> text = heading;
  for (const std::string& line : ListingLines(Encoding::kUtf8, map)) text.push_back(line);
  text.insert(text.end(), notes.begin(), notes.end());
  json["whole"] = true;
  // Whether the side may stand among others: an MGD1 image that passes a side is never joined;
  // and whether it fits a QD side, which nothing passes.
  json["fitsAmongSides"] = FitsSidePlace(map, Layout::kFds);
  json["fitsQd"] = FitsSidePlace(map, Layout::kQd);
  json["start"] = map.start;
  // The side's bytes as the file holds them, which --list --json hashes: the page hashes them
  // only when asked.
  json["hashOffset"] = map.start;
  json["hashLength"] = std::min(SideBytesMost(map), size > map.start ? size - map.start : 0);
  json["listingText"] = std::move(text);
  json["info"] = std::move(info);
  json["infoGlosses"] = std::move(info_glosses);
  json["rows"] = std::move(rows);
  json["notes"] = notes;
  json["noteGlosses"] = glosses;
  json["length"] = std::move(picture["length"]);
  json["pieces"] = std::move(picture["pieces"]);
  return json;
}

std::string InspectBase(int file, const std::string& name, uint64_t size) {
  PageSource file_source(file);
  ReadAhead base(file_source);
  Json columns = Json::array();
  Json column_glosses = Json::array();
  for (const ConsoleText* column : kListColumns) {
    columns.push_back(Utf8(*column));
    column_glosses.push_back(column->en != nullptr ? column->en : "");
  }
  RunOutcome outcome;
  BaseShape found;
  if (!RecogniseRun(base, &found, &outcome)) {
    std::vector<std::string> glosses;
    const char* layout = outcome.end == RunEnd::kWrongLayout ? "neither" : "unreadable";
    const std::vector<std::string> messages = Lines(EndingLines(outcome), name, "", &glosses);
    return Json{{"layout", layout}, {"messages", messages}, {"glosses", glosses}}.dump();
  }
  Json sides = Json::array();
  for (unsigned side = 1; side <= found.sides; ++side)
    sides.push_back(SideJson(base, found, side, size, outcome));
  // The page tells an image too long to join by this length, the tool's own.
  return Json{{"layout", LayoutName(found.layout)},
              {"sideLength", kSideLength},
              {"columns", std::move(columns)},
              {"columnGlosses", std::move(column_glosses)},
              {"sides", std::move(sides)}}
      .dump();
}

// The result's JSON: whether the run succeeded and its console lines, and `more` beside them.
void Finish(Result* result, bool ok, const std::vector<std::string>& lines,
            const std::vector<std::string>& glosses, Json more = Json::object()) {
  Json json = {{"ok", ok}, {"messages", lines}, {"glosses", glosses}};
  json.update(more);
  result->json = json.dump();
  if (!ok) result->bytes.clear();
}

// The layout named `name` as the command line names it, fds, mgd1 or qd; kNeither for none.
Layout LayoutAsked(const std::string& name) {
  for (Layout layout : {Layout::kFds, Layout::kMgd1, Layout::kQd})
    if (name == LayoutName(layout)) return layout;
  return Layout::kNeither;
}

// What `dsktwin [--side N] [--to L] BASE OUTPUT` prints after its banner and writes into an
// output that does not exist yet: for a file of sides, side `side` N, or 0 for a run without the
// option; an MGD1 image is converted as a run without it; in the layout `to` names, none for a
// run without that option.
void ConvertBase(int file, const std::string& name, unsigned side, const std::string& to,
                 const std::string& output_name, Result* result) {
  PageSource file_source(file);
  ReadAhead base(file_source);
  RunOutcome outcome;
  BaseShape found;
  MemorySink sink;
  // The page joins images apart: a side asked of an MGD1 image is its only one.
  if (RecogniseRun(base, &found, &outcome)) {
    const unsigned asked = found.layout == Layout::kMgd1 ? 0 : side;
    ConvertRun(base, found, asked, LayoutAsked(to), sink, &outcome);
  }
  std::vector<std::string> glosses;
  std::vector<std::string> lines = Lines(HeadingLines(outcome), name, output_name, &glosses);
  const std::vector<std::string> ending = Lines(EndingLines(outcome), name, output_name, &glosses);
  lines.insert(lines.end(), ending.begin(), ending.end());
  result->bytes = sink.Take();
  Finish(result, outcome.end == RunEnd::kDone, lines, glosses);
}

// The lines of a run that ended as `outcome`, its base named `name` and its output `output`.
void TellRun(const RunOutcome& outcome, const std::string& name, const std::string& output,
             std::vector<std::string>* lines, std::vector<std::string>* glosses) {
  for (const std::vector<RunLine>& told : {HeadingLines(outcome), EndingLines(outcome)}) {
    const std::vector<std::string> said = Lines(told, name, output, glosses);
    lines->insert(lines->end(), said.begin(), said.end());
  }
}

// The join's output so far, which each image is written into.
class Joined : public OldOutput {
 public:
  explicit Joined(ByteSource& bytes) : source_(bytes) {}
  ByteSource* Open() override { return &source_; }

 private:
  ByteSource& source_;
};

// What `dsktwin --side K BASE_K OUTPUT` prints and writes for K = `first`, `first` + 1, ... in
// turn, each base an MGD1 image, into an output that holds the page's file `into` before the
// first (-1: one that does not exist yet). Each line names the image it is of.
void JoinImages(const int* files, const char* const* names, int count, int into, unsigned first,
                const std::string& to, const std::string& output_name, Result* result) {
  std::vector<std::string> lines;
  std::vector<std::string> glosses;
  Json images = Json::array();
  std::vector<uint8_t> joined;
  // The first image goes into the old output as it stands, read as the join reads it.
  PageSource old(into);
  for (int k = 0; k < count; ++k) {
    PageSource file_source(files[k]);
    ReadAhead base(file_source);
    RunOutcome outcome;
    BaseShape found;
    MemorySource so_far(joined);
    Joined kept(k == 0 && into >= 0 ? static_cast<ByteSource&>(old) : so_far);
    MemorySink sink;
    if (RecogniseRun(base, &found, &outcome))
      JoinRun(base, found, first + static_cast<unsigned>(k), LayoutAsked(to), kept, sink, &outcome);
    const size_t before = lines.size();
    TellRun(outcome, names[k], output_name, &lines, &glosses);
    for (size_t i = before; i < lines.size(); ++i) images.push_back(k);
    if (outcome.end != RunEnd::kDone)
      return Finish(result, false, lines, glosses, {{"images", images}});
    joined = sink.Take();
  }
  result->bytes = std::move(joined);
  Finish(result, count > 0, lines, glosses, {{"images", images}});
}

// What `dsktwin --extract [--side N] BASE FOLDER` prints, and what it would write: the manifest,
// and where in the page's file `file` each other file of the folder lies.
void ExtractSide(int file, const std::string& name, unsigned side, const std::string& folder,
                 Result* result) {
  PageSource file_source(file);
  ReadAhead base(file_source);
  RunOutcome outcome;
  BaseShape found;
  Side extracted;
  if (RecogniseRun(base, &found, &outcome)) ExtractRun(base, found, side, &extracted, &outcome);
  std::vector<std::string> lines;
  std::vector<std::string> glosses;
  TellRun(outcome, name, folder, &lines, &glosses);
  if (outcome.end != RunEnd::kDone) return Finish(result, false, lines, glosses);
  Json files = Json::array();
  for (const FolderEntry& entry : FolderEntries(extracted))
    files.push_back({{"name", entry.name}, {"offset", entry.offset}, {"length", entry.length}});
  Finish(result, true, lines, glosses,
         {{"manifest", ManifestOf(extracted)}, {"manifestName", kManifestName}, {"files", files}});
}

// The most an archive's bytes after a side's blocks may hold: as much of a base as the page holds
// in memory, more than the largest side and what a walk looks at after it.
constexpr uint64_t kAfterMost = uint64_t{20} << 20;

// The entries of an archive the page was given, each one of the page's files.
class ArchiveFiles : public BuildFiles {
 public:
  ArchiveFiles(const char* const* names, const int* ids, const double* lengths, int count) {
    for (int i = 0; i < count; ++i)
      entries_.push_back({names[i], ids[i], static_cast<uint64_t>(lengths[i])});
  }

  ByteSource* Open(const std::string& name, uint64_t* length) override {
    for (const Entry& entry : entries_) {
      if (entry.name != name) continue;
      *length = entry.length;
      sources_.emplace_back(new PageSource(entry.id));
      return sources_.back().get();
    }
    return nullptr;
  }

  std::string Shown(const std::string& name) const override { return name; }

  // Whether the archive holds an entry `name`.
  bool Holds(const std::string& name) const {
    for (const Entry& entry : entries_)
      if (entry.name == name) return true;
    return false;
  }

 private:
  struct Entry {
    std::string name;
    int id;
    uint64_t length;
  };
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<PageSource>> sources_;
};

// What `dsktwin --build FOLDER OUTPUT` prints and writes into an output that does not exist yet,
// the folder the entries `files` of an archive named `name`, which could not be read where not
// `readable`.
void BuildSide(ArchiveFiles& files, const std::string& name, bool readable,
               const std::string& output_name, Result* result) {
  Manifest extracted;
  BuildRefusal refusal;
  std::vector<std::string> lines;
  std::vector<std::string> glosses;
  if (!readable) refusal = {&kCannotRead, name, ""};
  // A folder without its manifest is one that cannot be read; an archive is told plainly.
  const bool manifest = files.Holds(kManifestName);
  if (readable && !manifest) refusal = {&kZipWithoutManifest, name, ""};
  bool built = readable && manifest && ReadBuildFiles(files, &extracted, &refusal);
  if (built && extracted.extracted.after_length > kAfterMost) {
    refusal = {&kZipEntryTooLarge, extracted.after, ""};
    built = false;
  }
  if (!built) {
    lines = Lines({RefusalLine(refusal)}, refusal.file, "", &glosses);
    return Finish(result, false, lines, glosses);
  }
  RunOutcome outcome;
  MemorySource none(nullptr, 0);
  Joined nothing(none);
  MemorySink sink;
  BuildRun(extracted.extracted, 0, nothing, sink, &outcome);
  TellRun(outcome, name, output_name, &lines, &glosses);
  result->bytes = sink.Take();
  Finish(result, outcome.end == RunEnd::kDone, lines, glosses,
         {{"layout", LayoutName(extracted.extracted.layout)}});
}

// What `dsktwin --list --json BASE` writes, as the result's output; its failure's lines where
// it fails.
void ListingOf(int file, const std::string& name, Result* result) {
  PageSource file_source(file);
  ReadAhead base(file_source);
  RunOutcome recognised;
  BaseShape found;
  std::vector<std::string> lines;
  std::vector<std::string> glosses;
  if (!RecogniseRun(base, &found, &recognised)) {
    TellRun(recognised, name, "", &lines, &glosses);
    return Finish(result, false, lines, glosses);
  }
  std::vector<ListedSide> listed;
  for (unsigned side = 1; side <= found.sides; ++side) {
    RunOutcome outcome = recognised;
    Side map;
    SideHashes hashes;
    ListRun(base, found, side, &map, &outcome, &hashes);
    if (outcome.end != RunEnd::kDone) {
      TellRun(outcome, name, "", &lines, &glosses);
      return Finish(result, false, lines, glosses);
    }
    listed.push_back({std::move(map), outcome.notes, std::move(hashes)});
  }
  const std::string json = ListingJson(found.layout, listed);
  result->bytes.assign(json.begin(), json.end());
  Finish(result, true, lines, glosses);
}

// A copy the page frees with dsktwin_free.
char* Copied(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy != nullptr) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace
}  // namespace dsktwin

extern "C" {

// The layout, sides, listings and pictures of the page's file `file`, named `name` and `size`
// bytes long, as JSON, or null without memory; freed with dsktwin_free.
char* dsktwin_inspect(int file, const char* name, double size) {
  return dsktwin::Copied(dsktwin::InspectBase(file, name, static_cast<uint64_t>(size)));
}

// Converts side `side` of the page's file `file` (0: as a run without the option) into the
// layout `to` (fds, mgd1 or qd; empty: as a run without the option) as an output named
// `output_name`; freed with dsktwin_result_free.
dsktwin::Result* dsktwin_convert(int file, const char* name, int side, const char* to,
                                 const char* output_name) {
  auto* result = new dsktwin::Result;
  dsktwin::ConvertBase(file, name, static_cast<unsigned>(side), to, output_name, result);
  return result;
}

// Joins the `count` MGD1 images `files`, named `names`, as sides `first` to `first` + `count` - 1
// of one file of sides in the layout `to` (fds or qd; empty: fds) named `output_name`, which
// holds the page's file `into` before (-1: a new file); freed with dsktwin_result_free.
dsktwin::Result* dsktwin_join(const int* files, const char* const* names, int count, int into,
                              int first, const char* to, const char* output_name) {
  auto* result = new dsktwin::Result;
  dsktwin::JoinImages(files, names, count, into, static_cast<unsigned>(first), to, output_name,
                      result);
  return result;
}

// Takes side `side` (0: as a run without the option) of the page's file `file` apart, as into a
// folder named `folder`; freed with dsktwin_result_free.
dsktwin::Result* dsktwin_extract(int file, const char* name, int side, const char* folder) {
  auto* result = new dsktwin::Result;
  dsktwin::ExtractSide(file, name, static_cast<unsigned>(side), folder, result);
  return result;
}

// Builds a side from the `count` page's files `ids`, named `names` and `lengths` bytes long, the
// entries of the archive `name` (0 for `readable` where it could not be read), into an output
// named `output_name`; freed with dsktwin_result_free.
dsktwin::Result* dsktwin_build(const char* const* names, const int* ids, const double* lengths,
                               int count, const char* name, int readable, const char* output_name) {
  auto* result = new dsktwin::Result;
  dsktwin::ArchiveFiles files(names, ids, lengths, count);
  dsktwin::BuildSide(files, name, readable != 0, output_name, result);
  return result;
}

// The listing of the page's file `file` as JSON, the result's output; freed with
// dsktwin_result_free.
dsktwin::Result* dsktwin_list_json(int file, const char* name) {
  auto* result = new dsktwin::Result;
  dsktwin::ListingOf(file, name, result);
  return result;
}

// The console lines of a result, as JSON.
const char* dsktwin_result_json(const dsktwin::Result* result) { return result->json.c_str(); }

// The output of a result; empty where it failed.
const uint8_t* dsktwin_result_bytes(const dsktwin::Result* result) { return result->bytes.data(); }

// The output's length.
double dsktwin_result_size(const dsktwin::Result* result) {
  return static_cast<double>(result->bytes.size());
}

// Frees a result.
void dsktwin_result_free(dsktwin::Result* result) { delete result; }

// The name of a side's manifest in its folder, which the page looks for in an archive.
const char* dsktwin_manifest_name() { return dsktwin::kManifestName; }

// The most a side's manifest may be, past which the page inflates no archive entry of it.
double dsktwin_manifest_most() { return static_cast<double>(dsktwin::kMaxManifestLength); }

// The most a data file may be, past which the page inflates no archive entry of one.
double dsktwin_data_most() { return static_cast<double>(dsktwin::kMaxDataLength); }

// The most an archive's bytes after a side's blocks may inflate to, as JavaScript's number.
double dsktwin_after_most() { return static_cast<double>(dsktwin::kAfterMost); }

// Frees a text that dsktwin_inspect gave.
void dsktwin_free(char* text) { free(text); }

// The CRC-32 of the `n` bytes at `bytes`, going on from `crc` (0 for a first piece).
uint32_t dsktwin_crc32(const uint8_t* bytes, int n, uint32_t crc) {
  return dsktwin::Crc32Of(bytes, n > 0 ? static_cast<size_t>(n) : 0, crc);
}

}  // extern "C"
