// The converter inside the page: the command line's walk and conversions over files that the
// page's worker reads piece by piece as the walk asks, with the console's texts in UTF-8, and
// each side's listing and picture as JSON.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/detect.h"
#include "image/memory_stream.h"
#include "image/picture.h"
#include "image/run.h"
#include "image/side_map.h"
#include "text/fields.h"
#include "text/outcome.h"
#include "text/texts.h"

// Reads up to `n` bytes at `offset` of the page's file `file` into `buf`; how many, fewer only
// at its end, or -1 where it cannot be read. The page's worker gives it.
extern "C" int dsktwin_read(int file, double offset, uint8_t* buf, int n);

namespace dsktwin {

// What a conversion or a join gives the page: its console lines as JSON, and the image.
struct Result {
  std::string json;            // {"ok": ..., "messages": [...]}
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

// `text` as a JSON string.
std::string Quoted(const std::string& text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      quoted += "\\u00";
      quoted += kDigits[u >> 4];
      quoted += kDigits[u & 0x0F];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The items as a JSON array, each already JSON.
std::string Array(const std::vector<std::string>& items) {
  std::string array = "[";
  for (const std::string& item : items) array += (array.size() > 1 ? "," : "") + item;
  return array + "]";
}

std::string Strings(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted;
  for (const std::string& text : texts) quoted.push_back(Quoted(text));
  return Array(quoted);
}

std::string Utf8(const ConsoleText& text) { return text.utf8; }

// The lines of `told`, the names as they are given.
std::vector<std::string> Lines(const std::vector<Told>& told, const std::string& base,
                               const std::string& output,
                               std::vector<std::string>* glosses = nullptr) {
  std::vector<std::string> lines;
  for (const Told& line : told) {
    lines.push_back(Rendered(Encoding::kUtf8, line, base, output));
    if (glosses != nullptr) glosses->push_back(Glossed(line, base, output));
  }
  return lines;
}

std::string LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kMgd1:
      return "mgd1";
    case Layout::kFds:
      return "fds";
    case Layout::kHeaderlessFds:
      return "headerless";
    case Layout::kNeither:
      break;
  }
  return "neither";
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
    case PieceKind::kDropped:
      return "dropped";
    case PieceKind::kFill:
      return "fill";
    case PieceKind::kAbsent:
      break;
  }
  return "absent";
}

const char* RoleName(PieceRole role) {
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

// The picture of side `side`, walked as `map`, of a base `size` bytes long, as its length and
// its pieces; false on a read error.
bool Picture(ByteSource& base, const SideMap& map, unsigned side, uint64_t size,
             std::string* json) {
  SidePicture picture;
  if (!PictureSide(base, map, side, size, &picture)) return false;
  std::vector<std::string> items;
  for (const Piece& p : picture.pieces)
    items.push_back("[\"" + std::string(KindName(p.kind)) + "\"," + std::to_string(p.start) + "," +
                    std::to_string(p.length) + "," + std::to_string(p.row) + ",\"" +
                    RoleName(p.role) + "\"]");
  *json = "\"length\":" + std::to_string(picture.length) + ",\"pieces\":" + Array(items);
  return true;
}

std::string RowJson(const FileRow& row) {
  std::vector<std::string> marks;
  std::vector<std::string> mark_glosses;
  for (const ConsoleText* mark : row.marks) {
    marks.push_back(mark->utf8);
    mark_glosses.push_back(mark->en != nullptr ? mark->en : "");
  }
  const std::string kind_gloss = row.kind != nullptr && row.kind->en != nullptr ? row.kind->en : "";
  return "{\"number\":" + Quoted(row.number) + ",\"id\":" + Quoted(row.id) +
         ",\"name\":" + Quoted(row.name) +
         ",\"kind\":" + Quoted(row.kind ? row.kind->utf8 : row.kind_code) +
         ",\"address\":" + Quoted(row.address) + ",\"length\":" + Quoted(row.length) +
         ",\"kindGloss\":" + Quoted(kind_gloss) + ",\"marks\":" + Strings(marks) +
         ",\"markGlosses\":" + Strings(mark_glosses) +
         ",\"carried\":" + (row.carried ? "true" : "false") + "}";
}

// One side of a listing, as the listing shows it, with its picture.
std::string SideJson(ByteSource& base, const BaseSides& found, unsigned side, uint64_t size,
                     const RunOutcome& recognised) {
  RunOutcome outcome = recognised;
  SideMap map;
  ListRun(base, found, side, &map, &outcome);
  std::vector<std::string> heading_gloss;
  const std::vector<std::string> heading = Lines(HeadingLines(outcome), "", "", &heading_gloss);
  std::string json = "{\"number\":" + std::to_string(side) +
                     ",\"heading\":" + Quoted(heading.empty() ? "" : heading[0]) +
                     ",\"headingGloss\":" + Quoted(heading_gloss.empty() ? "" : heading_gloss[0]);
  // A side that cannot be walked is told of by the run that converts it.
  std::string picture;
  if (outcome.end != RunEnd::kDone || !Picture(base, map, side, size, &picture))
    return json + ",\"whole\":false}";

  std::vector<std::string> info;
  std::vector<std::string> info_glosses;
  for (const std::vector<Field>& fields : DiskInfoLines(map)) {
    info.push_back(FieldsLine(Encoding::kUtf8, fields));
    info_glosses.push_back(FieldsGloss(fields));
  }
  std::vector<std::string> rows;
  for (const FileRow& row : FileRows(map)) rows.push_back(RowJson(row));
  std::vector<std::string> glosses;
  const std::vector<std::string> notes = Lines(EndingLines(outcome), "", "", &glosses);
  return json + ",\"whole\":true,\"info\":" + Strings(info) +
         ",\"infoGlosses\":" + Strings(info_glosses) + ",\"rows\":" + Array(rows) +
         ",\"notes\":" + Strings(notes) + ",\"noteGlosses\":" + Strings(glosses) + "," + picture +
         "}";
}

std::string InspectBase(int file, const std::string& name, uint64_t size) {
  PageSource base(file);
  std::vector<std::string> columns;
  for (const ConsoleText* column : kListColumns) columns.push_back(Utf8(*column));
  RunOutcome outcome;
  BaseSides found;
  if (!RecogniseRun(base, &found, &outcome)) {
    std::vector<std::string> glosses;
    const char* layout = outcome.end == RunEnd::kWrongLayout ? "neither" : "unreadable";
    return std::string("{\"layout\":\"") + layout +
           "\",\"messages\":" + Strings(Lines(EndingLines(outcome), name, "", &glosses)) +
           ",\"glosses\":" + Strings(glosses) + "}";
  }
  std::vector<std::string> side_items;
  for (unsigned side = 1; side <= found.sides; ++side)
    side_items.push_back(SideJson(base, found, side, size, outcome));
  return "{\"layout\":\"" + LayoutName(found.layout) + "\",\"columns\":" + Strings(columns) +
         ",\"sides\":" + Array(side_items) + "}";
}

void Finish(Result* result, bool ok, const std::vector<std::string>& lines,
            const std::vector<std::string>& glosses) {
  result->json = std::string("{\"ok\":") + (ok ? "true" : "false") +
                 ",\"messages\":" + Strings(lines) + ",\"glosses\":" + Strings(glosses) + "}";
  if (!ok) result->bytes.clear();
}

// What `dsktwin [--side N] BASE OUTPUT` prints after its banner and writes into an output that
// does not exist yet: for an FDS base, side `side` N, or 0 for a run without the option; an MGD1
// image is converted as a run without it.
void ConvertBase(int file, const std::string& name, unsigned side, const std::string& output_name,
                 Result* result) {
  PageSource base(file);
  RunOutcome outcome;
  BaseSides found;
  MemorySink sink;
  if (RecogniseRun(base, &found, &outcome))
    ConvertRun(base, found, found.layout == Layout::kMgd1 ? 0 : side, sink, &outcome);
  std::vector<std::string> glosses;
  std::vector<std::string> lines = Lines(HeadingLines(outcome), name, output_name, &glosses);
  const std::vector<std::string> ending = Lines(EndingLines(outcome), name, output_name, &glosses);
  lines.insert(lines.end(), ending.begin(), ending.end());
  result->bytes = sink.Take();
  Finish(result, outcome.end == RunEnd::kDone, lines, glosses);
}

// The join's output so far, which each image is written into.
class Joined : public KeptOutput {
 public:
  explicit Joined(const std::vector<uint8_t>& bytes) : source_(bytes) {}
  ByteSource* Open() override { return &source_; }

 private:
  MemorySource source_;
};

// What `dsktwin --side K BASE_K OUTPUT` prints and writes for K = 1, 2, ... in turn, each base
// an MGD1 image, into an output that does not exist before the first.
void JoinImages(const int* files, const char* const* names, int count,
                const std::string& output_name, Result* result) {
  std::vector<std::string> lines;
  std::vector<std::string> glosses;
  std::vector<uint8_t> joined;
  for (int k = 0; k < count; ++k) {
    PageSource base(files[k]);
    RunOutcome outcome;
    BaseSides found;
    Joined kept(joined);
    MemorySink sink;
    if (RecogniseRun(base, &found, &outcome))
      JoinRun(base, found, static_cast<unsigned>(k + 1), kept, sink, &outcome);
    for (const std::vector<Told>& told : {HeadingLines(outcome), EndingLines(outcome)}) {
      const std::vector<std::string> said = Lines(told, names[k], output_name, &glosses);
      lines.insert(lines.end(), said.begin(), said.end());
    }
    if (outcome.end != RunEnd::kDone) return Finish(result, false, lines, glosses);
    joined = sink.Take();
  }
  result->bytes = std::move(joined);
  Finish(result, count > 0, lines, glosses);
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

// Converts side `side` of the page's file `file` (0: as a run without the option) into an
// output named `output_name`; freed with dsktwin_result_free.
dsktwin::Result* dsktwin_convert(int file, const char* name, int side, const char* output_name) {
  auto* result = new dsktwin::Result;
  dsktwin::ConvertBase(file, name, static_cast<unsigned>(side), output_name, result);
  return result;
}

// Joins the `count` MGD1 images `files`, named `names`, as sides 1 to `count` of one FDS file
// named `output_name`; freed with dsktwin_result_free.
dsktwin::Result* dsktwin_join(const int* files, const char* const* names, int count,
                              const char* output_name) {
  auto* result = new dsktwin::Result;
  dsktwin::JoinImages(files, names, count, output_name, result);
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

// Frees a text that dsktwin_inspect gave.
void dsktwin_free(char* text) { free(text); }

}  // extern "C"
