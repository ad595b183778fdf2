#include "cli/listing.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/texts.h"
#include "image/convert.h"

namespace dsktwin {
namespace {

// What one cell of a listing line shows, and how many columns that takes: a Shift_JIS byte is
// one column, as terminals show half-width and full-width characters, so the columns of a
// console text are its Shift_JIS length in either encoding.
struct Cell {
  std::string shown;
  size_t columns;
};

Cell Plain(const std::string& ascii) { return {ascii, ascii.size()}; }

Cell Label(const Console& console, const ConsoleText& text) {
  return {Text(console, text), strlen(text.sjis)};
}

// Two lowercase hex digits of each byte.
std::string HexOf(const uint8_t* bytes, size_t n, const char* between = "") {
  std::string hex;
  char digits[3];
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) hex += between;
    snprintf(digits, sizeof(digits), "%02x", bytes[i]);
    hex += digits;
  }
  return hex;
}

// Name bytes as text: printable ASCII as it is, any other byte as '.'.
std::string Printable(const uint8_t* bytes, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.';
  return text;
}

// A label and its value, as the disk information lines show them.
Cell Field(const Console& console, const ConsoleText& label, const std::string& value) {
  Cell cell = Label(console, label);
  cell.shown += value;
  cell.columns += value.size();
  return cell;
}

// How a file table column lines up its cells.
struct Column {
  size_t width;
  bool right;  // numbers stand at the right
};

constexpr Column kColumns[] = {{4, true}, {2, false}, {8, false}, {14, false},
                               {8, true}, {8, true},  {0, false}};
constexpr size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// The cells padded to their columns, two spaces apart, without trailing spaces.
std::string Row(const std::vector<Cell>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size() && i < kColumnCount; ++i) {
    const size_t pad =
        kColumns[i].width > cells[i].columns ? kColumns[i].width - cells[i].columns : 0;
    if (i > 0) line += "  ";
    if (kColumns[i].right) line += std::string(pad, ' ');
    line += cells[i].shown;
    if (!kColumns[i].right) line += std::string(pad, ' ');
  }
  return line.erase(line.find_last_not_of(' ') + 1);
}

Cell KindOf(const Console& console, uint8_t kind) {
  switch (kind) {
    case 0:
      return Label(console, kKindProgram);
    case 1:
      return Label(console, kKindCharacter);
    case 2:
      return Label(console, kKindNameTable);
    default:
      return Plain(HexOf(&kind, 1));
  }
}

// Marks of a file, apart; the last column, which nothing follows.
Cell Marks(const Console& console, const std::vector<const ConsoleText*>& marks) {
  std::string shown;
  for (const ConsoleText* mark : marks) shown += (shown.empty() ? "" : " ") + Text(console, *mark);
  return {shown, 0};
}

std::string FileRow(const Console& console, const FileEntry& file,
                    const std::vector<const ConsoleText*>& marks) {
  const uint8_t* h = file.header;
  const uint8_t address[] = {h[kLoadAddressIndex + 1], h[kLoadAddressIndex]};
  return Row({Plain(HexOf(h + kFileNumberIndex, 1)), Plain(HexOf(h + kFileIdIndex, 1)),
              Plain(Printable(h + kFileNameIndex, kFileNameLength)),
              KindOf(console, h[kFileKindIndex]), Plain(HexOf(address, 2)),
              Plain(std::to_string(DataLengthOf(file))), Marks(console, marks)});
}

std::string Fields(const std::vector<Cell>& cells) {
  std::string line;
  for (const Cell& cell : cells) line += (line.empty() ? "" : "  ") + cell.shown;
  return line;
}

}  // namespace

void ListSide(Console& console, const SideMap& map) {
  const uint8_t* d = map.disk_info;
  Say(console,
      Fields({Field(console, kListMaker, HexOf(d + kMakerCodeIndex, 1)),
              Field(console, kListGameName, Printable(d + kGameNameIndex, kGameNameLength)),
              Field(console, kListGameType, HexOf(d + kGameTypeIndex, 1)),
              Field(console, kListRevision, HexOf(d + kRevisionIndex, 1))}));
  Say(console, Fields({Field(console, kListSideNumber, HexOf(d + kSideNumberIndex, 1)),
                       Field(console, kListDiskNumber, HexOf(d + kDiskNumberIndex, 1)),
                       Field(console, kListBootFile, HexOf(d + kBootFileIndex, 1)),
                       Field(console, kListMadeOn, HexOf(d + kMadeOnIndex, kMadeOnLength, "."))}));
  Say(console, Fields({Field(console, kListFileCount, std::to_string(FileCountOf(map)))}));
  Say(console, Row({Label(console, kListNumber), Plain("ID"), Label(console, kListName),
                    Label(console, kListKind), Label(console, kListAddress),
                    Label(console, kListLength), Label(console, kListRemarks)}));
  for (const FileEntry& file : map.files) {
    std::vector<const ConsoleText*> marks;
    if (!HasFileCodes(file)) marks.push_back(&kMarkNotAFile);
    Say(console, FileRow(console, file, marks));
  }
  if (map.has_extra) {
    std::vector<const ConsoleText*> marks = {&kMarkExtra};
    if (!map.extra_carried) marks.push_back(&kMarkNotConverted);
    Say(console, FileRow(console, map.extra, marks));
  }
  for (const FileEntry& file : map.further)
    Say(console, FileRow(console, file, {&kMarkNotConverted}));

  // The notes of converting this side alone; the listing itself shows any other side.
  Notes notes = NotesOf(map);
  notes.more_sides = false;
  SayNotes(console, notes);
}

void SayNotes(Console& console, const Notes& notes) {
  if (notes.over_fds_length) Say(console, Text(console, kNoteOverFdsLength));
  if (notes.not_a_file) Say(console, Text(console, kNoteNotAFile));
  if (notes.files_follow) Say(console, Text(console, kNoteFilesFollow));
  if (notes.data_follows) Say(console, Text(console, kNoteDataFollows));
  if (notes.more_sides) Say(console, Text(console, kNoteMoreSides));
}

}  // namespace dsktwin
