#include "text/listing.h"

#include <cstring>
#include <string>
#include <vector>

#include "text/fields.h"
#include "text/texts.h"

namespace dsktwin {
namespace {

// What one cell of a listing line shows, and how many columns that takes: a Shift_JIS byte is
// one column, as terminals show half-width and full-width characters, so the columns of a
// Japanese console text are its Shift_JIS length in either encoding; English is ASCII.
struct Cell {
  std::string shown;
  size_t columns;
};

Cell Plain(const std::string& ascii) { return {ascii, ascii.size()}; }

Cell Label(Encoding encoding, const ConsoleText& text) {
  const char* shown = In(encoding, text);
  return {shown, strlen(encoding == Encoding::kEnglish ? shown : text.sjis)};
}

// How a file table column lines up its cells.
struct Column {
  size_t width;
  bool right;  // numbers stand at the right
};

constexpr Column kColumns[] = {{4, true}, {2, false}, {8, false}, {14, false},
                               {8, true}, {8, true},  {0, false}};
constexpr size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);
static_assert(kColumnCount == sizeof(kListColumns) / sizeof(kListColumns[0]),
              "a width for each column");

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

// Marks of a file, apart; the last column, which nothing follows.
Cell Marks(Encoding encoding, const std::vector<const ConsoleText*>& marks) {
  std::string shown;
  for (const ConsoleText* mark : marks) {
    if (!shown.empty()) shown += " ";
    shown += In(encoding, *mark);
  }
  return {shown, 0};
}

std::string FileLine(Encoding encoding, const FileRow& row) {
  return Row({Plain(row.number), Plain(row.id), Plain(row.name),
              row.kind ? Label(encoding, *row.kind) : Plain(row.kind_code), Plain(row.address),
              Plain(row.length), Marks(encoding, row.marks)});
}

}  // namespace

std::vector<std::string> ListingLines(Encoding encoding, const Side& walked) {
  std::vector<std::string> lines;
  for (const std::vector<Field>& fields : DiskInfoLines(walked))
    lines.push_back(FieldsLine(encoding, fields));
  std::vector<Cell> columns;
  for (const ConsoleText* column : kListColumns) columns.push_back(Label(encoding, *column));
  lines.push_back(Row(columns));
  for (const FileRow& row : FileRows(walked)) lines.push_back(FileLine(encoding, row));
  return lines;
}

}  // namespace dsktwin
