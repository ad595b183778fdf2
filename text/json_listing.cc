/*
 * Builds the listing's document from sides already walked and hashed, and writes it out as text.
 * ListingJson has SideJson make each side, which takes order and marks from FileRows, shared
 * fields from DiskInfoJson and AddFileFields, and the CRCs of a QD side from CrcsOf. Rows, data
 * hashes and the file numbers in blocks are matched by index, so they must all count the side's
 * files in the same order.
 */
#include "text/json_listing.h"

#include "image/layouts.h"
#include "text/fields.h"
#include "text/json_fields.h"

namespace dsktwin {
namespace {

// The identifier of the listing's format.
constexpr char kListingFormat[] = "dsktwin-listing";

// Marks are told apart by address, not by wording. Whatever is not matched counts as
// "not_carried", so a new mark needs its own line here.
const char* MarkCode(const ConsoleText* mark) {
  if (mark == &kMarkExtra) return "extra";
  if (mark == &kMarkNotAFile) return "not_a_file";
  if (mark == &kMarkWrongCrc) return "wrong_crc";
  return "not_carried";
}

// The notes, each with its code and its text in Japanese and English.
Json NotesJson(const Notes& notes) {
  // Every note's text needs an English gloss, since Substituted builds a string from it and cannot
  // do so from null.
  Json list = Json::array();
  for (const NoteLine& note : NoteLines(notes))
    list.push_back({{"code", note.code},
                    {"text", Substituted(note.text->utf8, note.value)},
                    {"en", Substituted(note.text->en, note.value)}});
  return list;
}

// A QD block's CRC as held after it and as its own.
Json CrcJson(const BlockCrc& crc) {
  // Both are written whether or not they agree; the CRC is wrong where they differ.
  Json object = ObjectFor(2);
  object["stored"] = crc.held;
  object["computed"] = crc.own;
  return object;
}

// Members are set one by one: a JSON value from nested braces is copied at each level.
Json BlockJson(const char* kind, uint64_t offset, uint64_t length) {
  // Three members here and a fourth, the CRC, which SideJson adds for QD.
  Json block = ObjectFor(4);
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
  const bool qd = walked.layout == Layout::kQd;
  // Empty unless the side is QD, so each use of crcs below has to stay behind the qd test.
  const std::vector<BlockCrc> crcs = qd ? CrcsOf(walked) : std::vector<BlockCrc>();
  side["disk_info"] = DiskInfoJson(walked);
  // Must follow the assignment above, which would otherwise replace the object and lose the CRC.
  if (qd) side["disk_info"]["crc"] = CrcJson(crcs[kDiskInfoCrcIndex]);
  side["file_count"] = CountedFiles(walked);
  if (qd) side["file_count_crc"] = CrcJson(crcs[kFileCountCrcIndex]);
  side["length"] = listed.hashes.length;
  side["crc32"] = Crc32Text(listed.hashes.crc32);
  Json files = Json::array();
  const std::vector<FileRow> rows = FileRows(walked);
  for (size_t place = 0; place < rows.size(); ++place) {
    const FileRow& row = rows[place];
    const SideFile& file = *row.file;
    // Room for all twelve: place, role, six from AddFileFields, marks, carried, crc32 and blocks.
    Json entry = ObjectFor(12);
    // Counted from 1, as the places in the CRC notes are.
    entry["place"] = place + 1;
    entry["role"] = RoleName(file.role);
    AddFileFields(file.header, file.data_length, &entry);
    Json marks = Json::array();
    for (const ConsoleText* mark : row.marks) marks.push_back(MarkCode(mark));
    entry["marks"] = std::move(marks);
    entry["carried"] = row.carried;
    // There may be fewer hashes than files; the member is then left out.
    if (place < listed.hashes.data_crc32.size())
      entry["crc32"] = Crc32Text(listed.hashes.data_crc32[place]);
    Json blocks = Json::array();
    for (const Block& block : walked.blocks) {
      // Blocks count files from 0, unlike the place written above. Blocks of other files or of
      // none are passed over.
      if (block.file != static_cast<int>(place)) continue;
      const bool header = block.kind == BlockKind::kFileHeader;
      Json entry_block =
          BlockJson(header ? "file_header" : "file_data", block.offset, block.length);
      if (qd) entry_block["crc"] = CrcJson(crcs[FileCrcIndex(static_cast<int>(place), block.kind)]);
      blocks.push_back(std::move(entry_block));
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
  // Without an indent, dump writes a single line. It throws on a string that is not UTF-8, so raw
  // bytes have to come through ByteText or HexOf.
  return doc.dump() + "\n";
}

}  // namespace dsktwin
