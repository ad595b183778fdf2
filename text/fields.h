// What a listing shows of a walked side, and the texts filled with their values, as text free of
// any console: the command line lines a listing up in columns, and the page shows it as a table.
#pragma once

#include <string>
#include <vector>

#include "image/convert.h"
#include "image/side.h"
#include "text/texts.h"

namespace dsktwin {

// The listing's columns, in their order.
inline constexpr const ConsoleText* kListColumns[] = {
    &kListNumber, &kListId, &kListName, &kListKind, &kListAddress, &kListLength, &kListRemarks};

// A label and its value, as the disk information lines show them.
struct Field {
  const ConsoleText* label;
  std::string value;
};

// The disk information lines of the side: maker to revision, side number to date, file count.
std::vector<std::vector<Field>> DiskInfoLines(const Side& side);

// A disk information line in `encoding`: each label with its value, two spaces apart.
std::string FieldsLine(Encoding encoding, const std::vector<Field>& fields);

// A disk information line's English gloss: each label's gloss with its value, comma-separated.
std::string FieldsGloss(const std::vector<Field>& fields);

// One file's row of a listing.
struct FileRow {
  const SideFile* file;                   // the file, in the walked side
  std::string number;                     // hex
  std::string id;                         // hex
  std::string name;                       // printable ASCII, '.' for any other byte
  const ConsoleText* kind;                // the kind's name; null for a kind without one
  std::string kind_code;                  // hex, for a kind without a name
  std::string address;                    // the load address, hex, high byte first
  std::string length;                     // the data length, decimal
  std::vector<const ConsoleText*> marks;  // in the order shown
  bool carried = true;                    // a conversion carries the file
};

// The rows of the side's files as a listing shows them: the counted files, the extra file, the
// whole files after it.
std::vector<FileRow> FileRows(const Side& side);

// One note as it is told: its text, the value its text takes, and its code in JSON.
struct NoteLine {
  const ConsoleText* text;
  std::string value;  // the file's place, for a note on a file's block; else empty
  const char* code;
};

// The notes that apply, in the order they are shown: the wrong CRCs in the order of their
// blocks, then the others.
std::vector<NoteLine> NoteLines(const Notes& notes);

// `text` with `value` in place of its first "%s"; as it is where it has none.
std::string Substituted(std::string text, const std::string& value);

// `text` with `name` in place of its first "%s" and `value` in place of its last; the value goes
// in first, from the end, so that whatever the name holds stays as it is.
std::string Substituted(std::string text, const std::string& name, const std::string& value);

// Two lowercase hex digits for each of the `n` bytes at `bytes`, with `between` between them.
std::string HexOf(const uint8_t* bytes, size_t n, const char* between = "");

}  // namespace dsktwin
