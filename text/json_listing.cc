#include "text/json_listing.h"

#include "image/layouts.h"
#include "text/fields.h"
#include "text/json_fields.h"

namespace dsktwin {
namespace {

// The identifier of the listing's format.
constexpr char kListingFormat[] = "dsktwin-listing";

const char* MarkCode(const ConsoleText* mark) {
  if (mark == &kMarkExtra) return "extra";
  if (mark == &kMarkNotAFile) return "not_a_file";
  return "not_carried";
}

// The notes' codes, in the order NoteTexts gives their texts.
Json NotesJson(const Notes& notes) {
  const std::pair<bool, const char*> codes[] = {{notes.over_fds_length, "over_fds_length"},
                                                {notes.not_a_file, "not_a_file"},
                                                {notes.files_follow, "files_follow"},
                                                {notes.data_follows, "data_follows"},
                                                {notes.more_sides, "more_sides"}};
  const std::vector<const ConsoleText*> texts = NoteTexts(notes);
  Json list = Json::array();
  size_t next = 0;
  for (const auto& code : codes) {
    if (!code.first) continue;
    const ConsoleText* text = texts[next++];
    list.push_back({{"code", code.second}, {"text", text->utf8}, {"en", text->en}});
  }
  return list;
}

// Members are set one by one: a JSON value from nested braces is copied at each level.
Json BlockJson(const char* kind, uint64_t offset, uint64_t length) {
  Json block = ObjectFor(3);
  block["kind"] = kind;
  block["offset"] = offset;
  block["length"] = length;
  return block;
}

Json SideJson(Layout layout, const ListedSide& listed) {
  const Side& walked = listed.walked;
  Json side;
  side["side"] = walked.side;
  side["layout"] = LayoutName(layout);
  side["offset"] = walked.start;
  side["disk_info"] = DiskInfoJson(walked);
  side["file_count"] = CountedFiles(walked);
  Json files = Json::array();
  const std::vector<FileRow> rows = FileRows(walked);
  for (size_t place = 0; place < rows.size(); ++place) {
    const FileRow& row = rows[place];
    const SideFile& file = *row.file;
    Json entry = ObjectFor(11);
    entry["place"] = place + 1;
    entry["role"] = RoleName(file.role);
    AddFileFields(file.header, file.data_length, &entry);
    Json marks = Json::array();
    for (const ConsoleText* mark : row.marks) marks.push_back(MarkCode(mark));
    entry["marks"] = std::move(marks);
    entry["carried"] = row.carried;
    Json blocks = Json::array();
    for (const Block& block : walked.blocks) {
      if (block.file != static_cast<int>(place)) continue;
      const bool header = block.kind == BlockKind::kFileHeader;
      blocks.push_back(BlockJson(header ? "file_header" : "file_data", block.offset, block.length));
    }
    entry["blocks"] = std::move(blocks);
    files.push_back(std::move(entry));
  }
  side["files"] = std::move(files);
  side["notes"] = NotesJson(listed.notes);
  return side;
}

}  // namespace

std::string ListingJson(Layout layout, const std::vector<ListedSide>& sides) {
  Json doc;
  doc["format"] = kListingFormat;
  doc["version"] = kJsonVersion;
  doc["layout"] = LayoutName(layout);
  Json list = Json::array();
  for (const ListedSide& side : sides) list.push_back(SideJson(layout, side));
  doc["sides"] = std::move(list);
  return doc.dump() + "\n";
}

}  // namespace dsktwin
