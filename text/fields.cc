/*
 * Turns a walked side and its notes into strings and pointers to console texts. FileRows works out
 * each file's marks and hands them with the file to RowOf, and NoteLines pairs each note's text
 * with the value that Substituted can put into it. Labels, kinds, marks and notes stay pointers,
 * so the encoding is chosen when they are shown. A row points at its file in the side, so the side
 * must outlive its rows.
 */
#include "text/fields.h"

#include <utility>

namespace dsktwin {
namespace {

// Name bytes as text: printable ASCII as it is, any other byte as '.'.
std::string Printable(const uint8_t* bytes, size_t n) {
  std::string text;
  // The result has n characters whatever the bytes are, a zero byte included: 41 00 7F gives
  // "A..".
  for (size_t i = 0; i < n; ++i) text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.';
  return text;
}

// Null makes RowOf give the code in hex instead, so a row has either a kind or a kind_code.
const ConsoleText* KindName(uint8_t kind) {
  switch (kind) {
    case 0:
      return &kKindProgram;
    case 1:
      return &kKindCharacter;
    case 2:
      return &kKindNameTable;
    default:
      return nullptr;
  }
}

FileRow RowOf(const SideFile& file, std::vector<const ConsoleText*> marks, bool carried = true) {
  const uint8_t* h = file.header;
  // The header holds the address low byte first and HexOf keeps the order it is given, so the two
  // are swapped: 00 60 shows as "6000".
  const uint8_t address[] = {h[kLoadAddressIndex + 1], h[kLoadAddressIndex]};
  const ConsoleText* kind = KindName(h[kFileKindIndex]);
  // The values go by position, so their order must stay that of FileRow's members.
  return {&file,
          HexOf(h + kFileNumberIndex, 1),
          HexOf(h + kFileIdIndex, 1),
          Printable(h + kFileNameIndex, kFileNameLength),
          kind,
          kind ? "" : HexOf(h + kFileKindIndex, 1),
          HexOf(address, 2),
          std::to_string(file.data_length),
          std::move(marks),
          carried};
}

// Where a text takes its value.
constexpr char kPlace[] = "%s";

}  // namespace

std::string Substituted(std::string text, const std::string& value) {
  // One replacement and no second search, so a "%s" inside the value is left alone.
  const size_t at = text.find(kPlace);
  return at == std::string::npos ? text : text.replace(at, 2, value);
}

std::string Substituted(std::string text, const std::string& name, const std::string& value) {
  // "%s: %s" with name A and value 3 becomes "%s: 3" here and "A: 3" below. Where a text has a
  // single "%s", the value takes it.
  const size_t at = text.rfind(kPlace);
  if (at != std::string::npos) text.replace(at, 2, value);
  return Substituted(std::move(text), name);
}

std::string HexOf(const uint8_t* bytes, size_t n, const char* between) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < n; ++i) {
    // Only from the second byte on, so nothing stands before the first or after the last: 0A F3
    // with "." gives "0a.f3".
    if (i > 0) hex += between;
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0x0F];
  }
  return hex;
}

std::vector<std::vector<Field>> DiskInfoLines(const Side& side) {
  const uint8_t* d = side.disk_info;
  return {{{&kListMaker, HexOf(d + kMakerCodeIndex, 1)},
           {&kListGameName, Printable(d + kGameNameIndex, kGameNameLength)},
           {&kListGameType, HexOf(d + kGameTypeIndex, 1)},
           {&kListRevision, HexOf(d + kRevisionIndex, 1)}},
          {{&kListSideNumber, HexOf(d + kSideNumberIndex, 1)},
           {&kListDiskNumber, HexOf(d + kDiskNumberIndex, 1)},
           {&kListBootFile, HexOf(d + kBootFileIndex, 1)},
           {&kListMadeOn, HexOf(d + kMadeOnIndex, kMadeOnLength, ".")}},
          {{&kListFileCount, std::to_string(CountedFiles(side))}}};
}

std::string FieldsLine(Encoding encoding, const std::vector<Field>& fields) {
  std::string line;
  for (const Field& field : fields) {
    if (!line.empty()) line += "  ";
    line += In(encoding, *field.label);
    line += field.value;
  }
  return line;
}

std::string FieldsGloss(const std::vector<Field>& fields) {
  std::string gloss;
  for (const Field& field : fields) {
    if (!gloss.empty()) gloss += ", ";
    // An ASCII label has no gloss and adds nothing here, only its value; appending the null
    // pointer itself would be undefined.
    gloss += field.label->en != nullptr ? field.label->en : "";
    gloss += field.value;
  }
  return gloss;
}

std::vector<FileRow> FileRows(const Side& side) {
  std::vector<FileRow> rows;
  const std::vector<BlockCrc> crcs =
      side.layout == Layout::kQd ? CrcsOf(side) : std::vector<BlockCrc>();
  // Whether the header or data block of file `index` holds a CRC not its own.
  const auto wrong_crc = [&](int index) {
    // Without QD the vector is empty, and indexing it below would be undefined.
    if (crcs.empty()) return false;
    const BlockCrc& header = crcs[FileCrcIndex(index, BlockKind::kFileHeader)];
    const BlockCrc& data = crcs[FileCrcIndex(index, BlockKind::kFileData)];
    return header.held != header.own || data.held != data.own;
  };
  for (size_t index = 0; index < side.files.size(); ++index) {
    const SideFile& file = side.files[index];
    // The order of these tests is the order the marks are shown in; a file can have several.
    std::vector<const ConsoleText*> marks;
    if (file.role == FileRole::kCounted && !HasFileCodes(file)) marks.push_back(&kMarkNotAFile);
    if (file.role == FileRole::kExtra) marks.push_back(&kMarkExtra);
    if (!Carried(file)) marks.push_back(&kMarkNotConverted);
    if (wrong_crc(static_cast<int>(index))) marks.push_back(&kMarkWrongCrc);
    rows.push_back(RowOf(file, std::move(marks), Carried(file)));
  }
  return rows;
}

namespace {

// The note that a block's CRC is wrong.
NoteLine CrcNote(const BlockCrc& crc) {
  // Files count from 0 here and from 1 for the reader, so file 2 gives "3"; a negative number
  // means the block belongs to no file.
  const std::string place = crc.file < 0 ? "" : std::to_string(crc.file + 1);
  switch (crc.kind) {
    case BlockKind::kDiskInfo:
      return {&kNoteCrcDiskInfo, place, "wrong_crc"};
    case BlockKind::kFileCount:
      return {&kNoteCrcFileCount, place, "wrong_crc"};
    case BlockKind::kFileHeader:
      return {&kNoteCrcFileHeader, place, "wrong_crc"};
    case BlockKind::kImageHeader:
    case BlockKind::kFileData:
      break;
  }
  return {&kNoteCrcFileData, place, "wrong_crc"};
}

}  // namespace

std::vector<NoteLine> NoteLines(const Notes& notes) {
  std::vector<NoteLine> lines;
  for (const BlockCrc& crc : notes.wrong_crcs) lines.push_back(CrcNote(crc));
  // Each flag stands beside its note, and the order of this table is the order shown. These notes
  // take no value.
  const std::pair<bool, NoteLine> others[] = {
      {notes.over_fds_length, {&kNoteOverFdsLength, "", "over_fds_length"}},
      {notes.not_a_file, {&kNoteNotAFile, "", "not_a_file"}},
      {notes.files_follow, {&kNoteFilesFollow, "", "files_follow"}},
      {notes.data_follows, {&kNoteDataFollows, "", "data_follows"}},
      {notes.more_sides, {&kNoteMoreSides, "", "more_sides"}}};
  for (const auto& other : others)
    if (other.first) lines.push_back(other.second);
  return lines;
}

}  // namespace dsktwin
