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

// Bytes after the blocks are looked at in pieces of this size, small enough for the stack.
constexpr size_t kScanPiece = 4096;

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
                               const std::string& output) {
  std::vector<std::string> lines;
  for (const Told& line : told) lines.push_back(Rendered(Encoding::kUtf8, line, base, output));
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

// One piece of a side's picture: a block, a trailer, or what lies after the blocks.
struct Piece {
  const char* kind;  // disk-info, file-count, file-header, file-data, trailer, image-header,
                     // dropped, fill, absent
  uint64_t start;    // from the side's first byte
  uint64_t length;
  int row;           // the listing's row of the file it belongs to; -1 for none
  const char* role;  // carried, extra (carried as the extra file) or dropped
};

// The pieces of a walked side, laid one after another from the side's first byte, and cut at
// the end of the file.
class Pieces {
 public:
  Pieces(uint64_t side_start, uint64_t size) : side_start_(side_start), size_(size) {}

  // Adds the `length` bytes at `offset` of the file, as far as the file holds them.
  void Add(const char* kind, uint64_t offset, uint64_t length, int row, const char* role) {
    if (offset >= size_) return;
    length = std::min(length, size_ - offset);
    pieces_.push_back({kind, offset - side_start_, length, row, role});
    end_ = std::max(end_, offset + length);
  }

  // Adds a file's header block and data block, `gap` bytes of trailer between them.
  void AddFile(const FileEntry& file, size_t gap, int row, const char* role) {
    const uint64_t header = file.data_offset - gap - kFileHeaderLength;
    Add("file-header", header, kFileHeaderLength, row, role);
    if (gap > 0) Add("trailer", header + kFileHeaderLength, gap, row, role);
    Add("file-data", file.data_offset, 1 + uint64_t{DataLengthOf(file)}, row, role);
  }

  // Adds [end of the pieces, `to`) as the data that a conversion drops, up to the last byte
  // other than zero, and the zero fill after it; and past the file's end, what it lacks.
  bool AddTail(ByteSource& base, uint64_t to) {
    uint64_t from = std::max(end_, side_start_);
    const uint64_t held = std::min(to, size_);
    uint64_t last = from;
    uint8_t piece[kScanPiece];
    for (uint64_t at = from; at < held;) {
      size_t got = 0;
      const size_t want = static_cast<size_t>(std::min<uint64_t>(held - at, sizeof(piece)));
      if (!base.ReadAt(at, piece, want, &got)) return false;
      for (size_t i = 0; i < got; ++i)
        if (piece[i] != 0) last = at + i + 1;
      if (got < want) break;
      at += got;
    }
    if (last > from) pieces_.push_back({"dropped", from - side_start_, last - from, -1, "dropped"});
    if (held > last) pieces_.push_back({"fill", last - side_start_, held - last, -1, "dropped"});
    from = std::max(held, last);
    if (to > from) pieces_.push_back({"absent", from - side_start_, to - from, -1, "dropped"});
    end_ = std::max(end_, to);
    return true;
  }

  // From the side's first byte to the end of the last piece.
  uint64_t length() const { return end_ > side_start_ ? end_ - side_start_ : 0; }

  std::string Json() const {
    std::vector<std::string> items;
    for (const Piece& p : pieces_)
      items.push_back("[\"" + std::string(p.kind) + "\"," + std::to_string(p.start) + "," +
                      std::to_string(p.length) + "," + std::to_string(p.row) + ",\"" + p.role +
                      "\"]");
    return Array(items);
  }

 private:
  uint64_t side_start_;
  uint64_t size_;
  uint64_t end_ = 0;
  std::vector<Piece> pieces_;
};

// The picture of side `side`, walked as `map`, of a base `size` bytes long, as its length and
// its pieces; false on a read error.
bool Picture(ByteSource& base, const SideMap& map, unsigned side, uint64_t size,
             std::string* json) {
  const bool mgd1 = map.layout == Layout::kMgd1;
  const size_t gap = mgd1 ? kTrailerLength : 0;
  const uint64_t start = mgd1 ? 0 : FdsSideOffset(map.layout, side);
  Pieces pieces(start, size);
  uint64_t at = start;
  if (mgd1) {
    pieces.Add("image-header", 0, kMgd1HeaderLength, -1, "carried");
    at = kMgd1HeaderLength;
  }
  pieces.Add("disk-info", at, kDiskInfoLength, -1, "carried");
  at += kDiskInfoLength;
  if (mgd1) pieces.Add("trailer", at, kTrailerLength, -1, "carried");
  at += gap;
  pieces.Add("file-count", at, kFileCountBlockLength, -1, "carried");
  at += kFileCountBlockLength;
  if (mgd1) pieces.Add("trailer", at, kTrailerLength, -1, "carried");
  int row = 0;
  for (const FileEntry& file : map.files) {
    pieces.AddFile(file, gap, row++, "carried");
    if (mgd1)
      pieces.Add("trailer", file.data_offset + 1 + DataLengthOf(file), gap, row - 1, "carried");
  }
  if (map.has_extra) {
    pieces.AddFile(map.extra, 0, row++, map.extra_carried ? "extra" : "dropped");
    const uint64_t end = map.extra.data_offset + 1 + DataLengthOf(map.extra);
    if (mgd1 && map.extra_carried) pieces.Add("trailer", end, kTrailerLength, row - 1, "extra");
  }
  for (const FileEntry& file : map.further) pieces.AddFile(file, 0, row++, "dropped");
  // An FDS side is its full length; an MGD1 image ends with its blocks, but what follows them is
  // looked at as far as the walk looks.
  const uint64_t to = mgd1 ? pieces.length() + kDataFollowsLook
                           : start + std::max<uint64_t>(kSideLength, pieces.length());
  if (!pieces.AddTail(base, mgd1 ? std::min(to, size) : to)) return false;
  *json = "\"length\":" + std::to_string(pieces.length()) + ",\"pieces\":" + pieces.Json();
  return true;
}

std::string RowJson(const FileRow& row) {
  std::vector<std::string> marks;
  for (const ConsoleText* mark : row.marks) marks.push_back(mark->utf8);
  return "{\"number\":" + Quoted(row.number) + ",\"id\":" + Quoted(row.id) +
         ",\"name\":" + Quoted(row.name) +
         ",\"kind\":" + Quoted(row.kind ? row.kind->utf8 : row.kind_code) +
         ",\"address\":" + Quoted(row.address) + ",\"length\":" + Quoted(row.length) +
         ",\"marks\":" + Strings(marks) + "}";
}

// One side of a listing, as the listing shows it, with its picture.
std::string SideJson(ByteSource& base, const BaseSides& found, unsigned side, uint64_t size,
                     const RunOutcome& recognised) {
  RunOutcome outcome = recognised;
  SideMap map;
  ListRun(base, found, side, &map, &outcome);
  const std::vector<std::string> heading = Lines(HeadingLines(outcome), "", "");
  std::string json = "{\"number\":" + std::to_string(side) +
                     ",\"heading\":" + Quoted(heading.empty() ? "" : heading[0]);
  // A side that cannot be walked is told of by the run that converts it.
  std::string picture;
  if (outcome.end != RunEnd::kDone || !Picture(base, map, side, size, &picture))
    return json + ",\"whole\":false}";

  std::vector<std::string> info;
  for (const std::vector<Field>& fields : DiskInfoLines(map))
    info.push_back(FieldsLine(Encoding::kUtf8, fields));
  std::vector<std::string> rows;
  for (const FileRow& row : FileRows(map)) rows.push_back(RowJson(row));
  return json + ",\"whole\":true,\"info\":" + Strings(info) + ",\"rows\":" + Array(rows) +
         ",\"notes\":" + Strings(Lines(EndingLines(outcome), "", "")) + "," + picture + "}";
}

std::string InspectBase(int file, const std::string& name, uint64_t size) {
  PageSource base(file);
  std::vector<std::string> columns;
  for (const ConsoleText* column : kListColumns) columns.push_back(Utf8(*column));
  RunOutcome outcome;
  BaseSides found;
  if (!RecogniseRun(base, &found, &outcome)) {
    const char* layout = outcome.end == RunEnd::kWrongLayout ? "neither" : "unreadable";
    return std::string("{\"layout\":\"") + layout +
           "\",\"messages\":" + Strings(Lines(EndingLines(outcome), name, "")) + "}";
  }
  std::vector<std::string> side_items;
  for (unsigned side = 1; side <= found.sides; ++side)
    side_items.push_back(SideJson(base, found, side, size, outcome));
  return "{\"layout\":\"" + LayoutName(found.layout) + "\",\"columns\":" + Strings(columns) +
         ",\"sides\":" + Array(side_items) + "}";
}

void Finish(Result* result, bool ok, const std::vector<std::string>& lines) {
  result->json =
      std::string("{\"ok\":") + (ok ? "true" : "false") + ",\"messages\":" + Strings(lines) + "}";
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
  std::vector<std::string> lines = Lines(HeadingLines(outcome), name, output_name);
  const std::vector<std::string> ending = Lines(EndingLines(outcome), name, output_name);
  lines.insert(lines.end(), ending.begin(), ending.end());
  result->bytes = sink.Take();
  Finish(result, outcome.end == RunEnd::kDone, lines);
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
      const std::vector<std::string> said = Lines(told, names[k], output_name);
      lines.insert(lines.end(), said.begin(), said.end());
    }
    if (outcome.end != RunEnd::kDone) return Finish(result, false, lines);
    joined = sink.Take();
  }
  result->bytes = std::move(joined);
  Finish(result, count > 0, lines);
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
