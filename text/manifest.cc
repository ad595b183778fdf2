/*
 * Turns a Side into JSON text and a list of data files, and turns such text and files back into a
 * Side. On the way out, ManifestOf and FolderEntries both take file names from DataFileName, so
 * the folder holds what the manifest names. On the way in, ReadBuildFiles loads the text, has
 * ReadManifest fill the Manifest, then opens the data files by the names read. The reading helpers
 * share one FieldReader that keeps the first failure alone, so they run on after it with fallback
 * values and the caller asks ok() before using the result.
 */
#include "text/manifest.h"

#include <cstring>

#include "image/crc.h"
#include "image/layouts.h"
#include "text/fields.h"
#include "text/json_fields.h"

namespace dsktwin {
namespace {

// The identifier of the manifest's format.
constexpr char kManifestFormat[] = "dsktwin-side";

// Whether a byte of a name stays in its data file's name: letters, digits, '-' and '_' mean the
// same on every file system.
bool SafeInName(uint8_t byte) {
  // Plain comparisons give the same answer under every locale; a byte of 0x80 or above fails them
  // all.
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
}

// Whether `name` is a file's own name in the folder: no folder of its own, nothing hidden.
bool PlainFileName(const std::string& name) {
  // The test of the first character also turns away "." and "..", which name folders.
  if (name.empty() || name[0] == '.') return false;
  // Both slashes and the colon are refused on every platform, as a folder made on one may be built
  // on another. A zero byte would cut the name short wherever it is passed on as a C string.
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

}  // namespace

// `header` must reach at least to kFileNameIndex + kFileNameLength. Different names can come out
// the same, "A B" and "A.B" both as "A_B", so the result alone does not identify a file.
std::string SafeName(const uint8_t* header) {
  const uint8_t* name = header + kFileNameIndex;
  size_t length = kFileNameLength;
  // Padding at the end of a name, spaces, zeros or dots, is no part of it.
  while (length > 0 &&
         (name[length - 1] == ' ' || name[length - 1] == 0 || name[length - 1] == '.'))
    --length;
  std::string safe;
  // Padding inside the name stays as '_': "A B" with two spaces after it gives "A_B".
  for (size_t i = 0; i < length; ++i)
    safe += SafeInName(name[i]) ? static_cast<char>(name[i]) : '_';
  // A name of padding alone leaves nothing, and "file" keeps the data file's name from having an
  // empty part.
  return safe.empty() ? "file" : safe;
}

// The place is what keeps names apart within a side. Callers count it from 1 in the order of the
// side's files; a caller counting otherwise would name another file's data.
std::string DataFileName(unsigned place, const SideFile& file) {
  // Two digits at least, so that the first 99 files sort as they stand.
  const std::string number = std::to_string(place);
  // Place 7 with the name "MAIN" gives "07-MAIN.bin", place 123 gives "123-MAIN.bin".
  return (number.size() < 2 ? "0" : "") + number + "-" + SafeName(file.header) + ".bin";
}

// The entries point at the side's own sources and copy no data, so the sources must outlive the
// list.
std::vector<FolderEntry> FolderEntries(const Side& side) {
  std::vector<FolderEntry> entries;
  unsigned place = 0;
  // A file without data still gets an entry, of length 0, because the manifest names it all the
  // same.
  for (const SideFile& file : side.files)
    entries.push_back({DataFileName(++place, file), file.data, file.data_offset, file.data_length});
  // The same test as in ManifestOf, so the entry exists exactly when the manifest has "after".
  if (side.after_length > 0)
    entries.push_back({kAfterName, side.after, side.after_offset, side.after_length});
  return entries;
}

// The field goes in as the line's value and so fills the text's last "%s". The refusal's file is
// not carried over: the caller passes it as the base name when rendering. Use this after a refusal
// only, since a default one has a null text, which Rendered would dereference.
RunLine RefusalLine(const BuildRefusal& refusal) {
  return {refusal.text, RunFile::kBase, refusal.field, ""};
}

namespace {

// A QD block's CRC kept as it is held, `held`, and the block's own CRC when it was found.
Json KeptCrcJson(const uint8_t* held, const KeptCrc& kept) {
  Json crc = ObjectFor(2);
  // The two held bytes become one number, low byte first: 34 12 in hex is written as 4660. Crc
  // puts them back with PutCrc.
  crc["stored"] = LittleEndian16(held);
  crc["computed"] = kept.own;
  return crc;
}

}  // namespace

// The keys here are those ReadManifest looks up, so a key renamed in one must be renamed in the
// other. The data itself is not read, only its length.
std::string ManifestOf(const Side& extracted) {
  const bool mgd1 = extracted.layout == Layout::kMgd1;
  const bool qd = extracted.layout == Layout::kQd;
  Json doc;
  doc["format"] = kManifestFormat;
  doc["version"] = kJsonVersion;
  doc["layout"] = LayoutName(extracted.layout);
  doc["side"] = extracted.side;
  doc["sides"] = extracted.sides;
  // ReadManifest requires this field for kFds and looks for it in no other layout.
  if (extracted.layout == Layout::kFds)
    doc["header"] = HexOf(extracted.fds_header, kFdsHeaderLength);
  if (mgd1) {
    doc["lead"] = HexOf(extracted.lead, sizeof(extracted.lead));
    // The key's presence carries count_byte_given, so a given count byte of 0 has to be written
    // too.
    if (extracted.count_byte_given) doc["file_count_byte"] = extracted.file_count_byte;
  }
  doc["disk_info"] = DiskInfoJson(extracted);
  // Has to follow the assignment of "disk_info", which would replace the whole object and lose the
  // CRC.
  if (qd && extracted.disk_info_kept.kept)
    doc["disk_info"]["crc"] = KeptCrcJson(extracted.disk_info_trailer, extracted.disk_info_kept);
  // ReadManifest does not read this number back; the entries of "files" decide how many files
  // there are.
  doc["file_count"] = CountedFiles(extracted);
  // Left out at the usual code, which ReadManifest then supplies as its fallback.
  if (extracted.file_count_code != kFileCountCode)
    doc["file_count_code"] = extracted.file_count_code;
  // A QD side whose CRC was not kept gets neither field; the trailer in hex is for the other
  // layouts.
  if (qd && extracted.file_count_kept.kept)
    doc["file_count_crc"] = KeptCrcJson(extracted.file_count_trailer, extracted.file_count_kept);
  else if (!qd && !AllZero(extracted.file_count_trailer, kTrailerLength))
    doc["file_count_trailer"] = HexOf(extracted.file_count_trailer, kTrailerLength);
  Json files = Json::array();
  unsigned place = 0;
  for (const SideFile& file : extracted.files) {
    Json entry;
    entry["place"] = ++place;
    entry["role"] = RoleName(file.role);
    // Where this is left out, ReadFile sets `counted` to true.
    if (mgd1 && file.role == FileRole::kExtra) entry["counted"] = file.counted;
    AddFileFields(file.header, file.data_length, &entry);
    // `place` has already been raised for this entry, so the name equals the one FolderEntries
    // gives the same file.
    entry["data"] = DataFileName(place, file);
    // The fields ReadFile requires do not set the block's code, so a header with another code is
    // written whole to keep it.
    if (file.header[0] != kFileHeaderCode) entry["header"] = HexOf(file.header, kFileHeaderLength);
    if (file.data_code != kFileDataCode) entry["data_code"] = file.data_code;
    if (qd) {
      if (file.header_kept.kept)
        entry["header_crc"] = KeptCrcJson(file.header_trailer, file.header_kept);
      if (file.data_kept.kept) entry["data_crc"] = KeptCrcJson(file.data_trailer, file.data_kept);
    } else {
      if (!AllZero(file.header_trailer, kTrailerLength))
        entry["header_trailer"] = HexOf(file.header_trailer, kTrailerLength);
      if (!AllZero(file.data_trailer, kTrailerLength))
        entry["data_trailer"] = HexOf(file.data_trailer, kTrailerLength);
    }
    files.push_back(std::move(entry));
  }
  doc["files"] = std::move(files);
  // Only the name is read back. The length comes from the file when ReadBuildFiles opens it, so
  // its size may change without an edit here.
  if (extracted.after_length > 0)
    doc["after"] = {{"data", kAfterName},
                    {"offset", extracted.tail_offset},
                    {"length", extracted.after_length}};
  doc["fill"] = extracted.fill;
  // A length of 0 means none was set, and a missing field reads back as 0.
  if (extracted.side_length > 0) doc["side_length"] = extracted.side_length;
  // dump throws on a string that is not valid UTF-8, so text made from name bytes must be UTF-8 by
  // now.
  return doc.dump(2) + "\n";
}

namespace {

// Reads a manifest's fields, each checked before it is taken; the first field that cannot be
// taken is the one record of the failure.
class FieldReader {
 public:
  // Keeps a reference to `*field`, which must outlive the reader.
  explicit FieldReader(std::string* field) : field_(*field) {}

  bool ok() const { return error_ == ManifestError::kNone; }
  ManifestError error() const { return error_; }

  // One bad field often fails twice: where "layout" is a number, String fails and returns "", then
  // the caller's own check fails on that. Keeping the first holds on to the true reason.
  void Fail(const std::string& path, ManifestError why = ManifestError::kBadField) {
    if (!ok()) return;
    error_ = why;
    field_ = path;
  }

  // The member `key` of `object`; null, failing unless `optional`, where it is missing.
  const Json* Member(const Json& object, const std::string& path, const char* key,
                     bool optional = false) {
    // The result points into the parsed document and is good only while that lives. find gives
    // end() for a value that is no object, so such a value counts as lacking the key.
    const auto found = object.find(key);
    if (found != object.end()) return &*found;
    if (!optional) Fail(Join(path, key));
    return nullptr;
  }

  // A whole number from 0 to `most` at `key`; `fallback` where it is optional and missing.
  uint64_t Number(const Json& object, const std::string& path, const char* key, uint64_t most,
                  bool optional = false, uint64_t fallback = 0) {
    const Json* value = Member(object, path, key, optional);
    if (value == nullptr) return fallback;
    // Refuses -1, 2.0 and "2" alike. The type is tested first because get would convert a negative
    // or fractional number. A JSON null counts as present, so it fails even for an optional field.
    if (!value->is_number_unsigned() || value->get<uint64_t>() > most) {
      Fail(Join(path, key));
      return fallback;
    }
    return value->get<uint64_t>();
  }

  uint8_t Byte(const Json& object, const std::string& path, const char* key, bool optional = false,
               uint8_t fallback = 0) {
    // The cast loses nothing, as Number passes at most 0xFF and the fallback is a byte already.
    return static_cast<uint8_t>(Number(object, path, key, 0xFF, optional, fallback));
  }

  // A string at `key`; empty where it is optional and missing.
  std::string String(const Json& object, const std::string& path, const char* key,
                     bool optional = false) {
    const Json* value = Member(object, path, key, optional);
    if (value == nullptr) return "";
    if (!value->is_string()) {
      Fail(Join(path, key));
      return "";
    }
    return value->get<std::string>();
  }

  // Exactly `n` bytes in hex at `key`; left as they are where it is optional and missing.
  void Hex(const Json& object, const std::string& path, const char* key, uint8_t* bytes, size_t n,
           bool optional = false) {
    // Presence is tested here because String gives "" both for a missing field and for an empty
    // one, and an empty one has to fail on its length.
    if (object.find(key) == object.end() && optional) return;
    const std::string hex = String(object, path, key);
    if (!ok()) return;
    // Tested before the loop, which reads two digits for each byte: for `n` of 2, "0A1f" passes
    // and gives 0A 1F.
    if (hex.size() != 2 * n) return Fail(Join(path, key));
    for (size_t i = 0; i < n; ++i) {
      const int high = Digit(hex[2 * i]);
      const int low = Digit(hex[2 * i + 1]);
      // A bad digit stops part way, with the bytes before it already overwritten; the failure
      // tells the caller not to use them.
      if (high < 0 || low < 0) return Fail(Join(path, key));
      bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
  }

  // A name of at most `n` bytes, as ByteText writes one, at `key` into `bytes`.
  void Name(const Json& object, const std::string& path, const char* key, uint8_t* bytes, size_t n,
            bool optional = false) {
    if (object.find(key) == object.end() && optional) return;
    const std::string text = String(object, path, key);
    bool too_long = false;
    // After a failure `text` is a mere fallback and is not turned into bytes. `too_long` picks the
    // reason, which in the end picks the message the user sees.
    if (ok() && !TextBytes(text, bytes, n, &too_long))
      Fail(Join(path, key), too_long ? ManifestError::kTooLong : ManifestError::kBadField);
  }

  // A QD block's CRC kept, as KeptCrcJson writes it, at `key` where it is given: the CRC held
  // into `held`, and the block's own CRC when it was found into `*kept`.
  void Crc(const Json& object, const std::string& path, const char* key, uint8_t* held,
           KeptCrc* kept) {
    // A missing field is no failure and leaves `*kept` as it was. Once the object is there, both
    // of its numbers are required.
    const Json* crc = Member(object, path, key, true);
    if (!IsObject(crc, Join(path, key))) return;
    const std::string at = Join(path, key);
    PutCrc(static_cast<uint16_t>(Number(*crc, at, "stored", 0xFFFF)), held);
    kept->own = static_cast<uint16_t>(Number(*crc, at, "computed", 0xFFFF));
    kept->kept = true;
  }

  // Whether `object` is an object, failing at `path` where it is not.
  bool IsObject(const Json* object, const std::string& path) {
    // Null fails nothing here: Member has already recorded the failure if the field was required.
    if (object != nullptr && object->is_object()) return true;
    if (object != nullptr) Fail(path);
    return false;
  }

  // "disk_info" and "crc" give "disk_info.crc"; a key at the top has an empty path and stands
  // alone.
  static std::string Join(const std::string& path, const char* key) {
    return path.empty() ? key : path + "." + key;
  }

 private:
  static int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string& field_;
  ManifestError error_ = ManifestError::kNone;
};

// Comparing with LayoutName keeps reading and writing on the same names. A layout missing from
// this list would be written but refused on reading, as kNeither is what the caller fails on.
Layout LayoutNamed(const std::string& name) {
  for (Layout layout : {Layout::kFds, Layout::kHeaderlessFds, Layout::kMgd1, Layout::kQd})
    if (name == LayoutName(layout)) return layout;
  return Layout::kNeither;
}

// `*role` is left untouched where the name is unknown.
bool RoleNamed(const std::string& name, FileRole* role) {
  for (FileRole known : {FileRole::kCounted, FileRole::kExtra, FileRole::kFurther}) {
    if (name != RoleName(known)) continue;
    *role = known;
    return true;
  }
  return false;
}

void ReadDiskInfo(FieldReader& read, const Json& doc, bool qd, uint8_t* d, uint8_t* trailer,
                  KeptCrc* kept) {
  const Json* info = read.Member(doc, "", "disk_info");
  if (!read.IsObject(info, "disk_info")) return;
  const std::string path = "disk_info";
  // Comes first because the fields below write into the same bytes and fall back on them: with a
  // revision byte of 1 here, "revision": 2 gives 2 and no "revision" gives 1.
  read.Hex(*info, path, "bytes", d, kDiskInfoLength);
  // The named fields, where given, stand over the bytes: they are what an edit changes.
  d[kMakerCodeIndex] = read.Byte(*info, path, "maker_code", true, d[kMakerCodeIndex]);
  read.Name(*info, path, "game_name", d + kGameNameIndex, kGameNameLength, true);
  d[kGameTypeIndex] = read.Byte(*info, path, "game_type", true, d[kGameTypeIndex]);
  d[kRevisionIndex] = read.Byte(*info, path, "revision", true, d[kRevisionIndex]);
  d[kSideNumberIndex] = read.Byte(*info, path, "side_number", true, d[kSideNumberIndex]);
  d[kDiskNumberIndex] = read.Byte(*info, path, "disk_number", true, d[kDiskNumberIndex]);
  d[kBootFileIndex] = read.Byte(*info, path, "boot_file", true, d[kBootFileIndex]);
  read.Hex(*info, path, "made_on", d + kMadeOnIndex, kMadeOnLength, true);
  if (qd)
    read.Crc(*info, path, "crc", trailer, kept);
  else
    read.Hex(*info, path, "trailer", trailer, kTrailerLength, true);
}

void ReadFile(FieldReader& read, const Json& entry, const std::string& path, bool qd,
              SideFile* file, std::string* data) {
  if (!read.IsObject(&entry, path)) return;
  if (!RoleNamed(read.String(entry, path, "role"), &file->role)) read.Fail(path + ".role");
  const Json* counted = read.Member(entry, path, "counted", true);
  if (counted != nullptr && !counted->is_boolean()) read.Fail(path + ".counted");
  // Fail does not leave the method, so the type is tested again: get<bool> throws on a value of
  // another type.
  file->counted = counted == nullptr || (counted->is_boolean() && counted->get<bool>());
  uint8_t* h = file->header;
  // The whole header goes in before the named fields, which then overwrite their own bytes; the
  // other order would undo an edit to them.
  read.Hex(entry, path, "header", h, kFileHeaderLength, true);
  h[kFileNumberIndex] = read.Byte(entry, path, "number");
  h[kFileIdIndex] = read.Byte(entry, path, "id");
  read.Name(entry, path, "name", h + kFileNameIndex, kFileNameLength);
  h[kFileKindIndex] = read.Byte(entry, path, "kind");
  const uint64_t address = read.Number(entry, path, "load_address", 0xFFFF);
  // The address is stored low byte first: 24832, 0x6100, becomes 00 61.
  h[kLoadAddressIndex] = static_cast<uint8_t>(address & 0xFF);
  h[kLoadAddressIndex + 1] = static_cast<uint8_t>(address >> 8);
  file->data_code = read.Byte(entry, path, "data_code", true, kFileDataCode);
  if (qd) {
    read.Crc(entry, path, "header_crc", file->header_trailer, &file->header_kept);
    read.Crc(entry, path, "data_crc", file->data_trailer, &file->data_kept);
  } else {
    read.Hex(entry, path, "header_trailer", file->header_trailer, kTrailerLength, true);
    read.Hex(entry, path, "data_trailer", file->data_trailer, kTrailerLength, true);
  }
  *data = read.String(entry, path, "data");
  // ReadBuildFiles opens this name just as it is written, so a path has to be stopped here.
  if (read.ok() && !PlainFileName(*data)) read.Fail(path + ".data");
}

}  // namespace

// `*manifest` is emptied first and may be partly filled when this returns false. `*error` is set
// on every way out, to kNone on success.
bool ReadManifest(const std::string& text, Manifest* manifest, ManifestError* error,
                  std::string* field) {
  *manifest = Manifest();
  field->clear();
  // With the last argument false, bad JSON gives a discarded value in place of an exception.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = ManifestError::kNotJson;
    return false;
  }
  FieldReader read(field);
  Side& extracted = manifest->extracted;
  if (read.String(doc, "", "format") != kManifestFormat) read.Fail("format");
  if (read.Number(doc, "", "version", UINT32_MAX) != kJsonVersion) read.Fail("version");
  extracted.layout = LayoutNamed(read.String(doc, "", "layout"));
  if (extracted.layout == Layout::kNeither) read.Fail("layout");
  extracted.sides = static_cast<unsigned>(read.Number(doc, "", "sides", kMaxSides));
  extracted.side = static_cast<unsigned>(read.Number(doc, "", "side", kMaxSides));
  // Sides count from 1, and 0 is also what a failed read gives. Where `sides` is 0 no side passes,
  // so that needs no test of its own.
  if (extracted.side == 0 || extracted.side > extracted.sides) read.Fail("side");
  const bool mgd1 = extracted.layout == Layout::kMgd1;
  if (extracted.layout == Layout::kFds)
    read.Hex(doc, "", "header", extracted.fds_header, kFdsHeaderLength);
  if (mgd1) {
    read.Hex(doc, "", "lead", extracted.lead, sizeof(extracted.lead), true);
    extracted.count_byte_given = doc.find("file_count_byte") != doc.end();
    extracted.file_count_byte = read.Byte(doc, "", "file_count_byte", true);
  }
  const bool qd = extracted.layout == Layout::kQd;
  ReadDiskInfo(read, doc, qd, extracted.disk_info, extracted.disk_info_trailer,
               &extracted.disk_info_kept);
  extracted.file_count_code = read.Byte(doc, "", "file_count_code", true, kFileCountCode);
  if (qd)
    read.Crc(doc, "", "file_count_crc", extracted.file_count_trailer, &extracted.file_count_kept);
  else
    read.Hex(doc, "", "file_count_trailer", extracted.file_count_trailer, kTrailerLength, true);
  const Json* files = read.Member(doc, "", "files");
  if (files != nullptr && !files->is_array()) read.Fail("files");
  for (size_t i = 0; read.ok() && files != nullptr && i < files->size(); ++i) {
    // Both lists grow together, since ReadBuildFiles pairs them by index. The pointers taken with
    // back() are used up before the next growth can move the elements.
    extracted.files.emplace_back();
    manifest->data.emplace_back();
    // The path counts from 0 while "place" counts from 1, so "files[3]" is the file at place 4.
    // "place" is not read: the order of the array decides.
    ReadFile(read, (*files)[i], "files[" + std::to_string(i) + "]", qd, &extracted.files.back(),
             &manifest->data.back());
  }
  // Runs on a fully read side only. The data files are not open yet, so their lengths are still
  // unknown to this check.
  if (read.ok() && CheckBuild(extracted) != BuildFault::kNone) read.Fail("files");
  const Json* after = read.Member(doc, "", "after", true);
  // An empty name fails PlainFileName, so an empty `manifest->after` can stand for no such file.
  if (read.IsObject(after, "after")) {
    manifest->after = read.String(*after, "after", "data");
    if (read.ok() && !PlainFileName(manifest->after)) read.Fail("after.data");
  }
  // An FDS side of a length is filled to it; the zeros counted are then what it took.
  extracted.side_length = mgd1 ? 0 : read.Number(doc, "", "side_length", kMaxFill, true, 0);
  // Depends on the length read just before: above 0 it makes "fill" optional, otherwise "fill"
  // must be given.
  extracted.fill = read.Number(doc, "", "fill", kMaxFill, extracted.side_length > 0);
  *error = read.error();
  return read.ok();
}

// The side keeps bare pointers to the sources opened here. Nothing in this function frees them,
// and it reads no data beyond the manifest.
bool ReadBuildFiles(BuildFiles& files, Manifest* manifest, BuildRefusal* refusal) {
  *refusal = BuildRefusal();
  uint64_t length = 0;
  ByteSource* source = files.Open(kManifestName, &length);
  std::string text;
  size_t got = 0;
  if (source != nullptr && length <= kMaxManifestLength) {
    // The limit is tested before this, so a huge file cannot make the program reserve memory for
    // it.
    text.resize(static_cast<size_t>(length));
    if (!source->ReadAt(0, reinterpret_cast<uint8_t*>(&text[0]), text.size(), &got)) got = 0;
  }
  // A failed read has set `got` to 0 and a short one leaves it below the size, so both are
  // refused. An empty manifest has 0 on both sides, passes, and is then refused as kNotJson.
  if (source == nullptr || length > kMaxManifestLength || got != text.size()) {
    refusal->text = &kCannotRead;
    refusal->file = files.Shown(kManifestName);
    return false;
  }
  ManifestError error = ManifestError::kNone;
  std::string field;
  if (!ReadManifest(text, manifest, &error, &field)) {
    refusal->text = error == ManifestError::kNotJson   ? &kNotJson
                    : error == ManifestError::kTooLong ? &kTooLong
                                                       : &kBadField;
    refusal->file = files.Shown(kManifestName);
    // Empty for kNotJson, whose text has a place for the file name alone.
    refusal->field = field;
    return false;
  }
  // Opens the file `name`, at most `most` bytes long.
  const auto open = [&](const std::string& name, uint64_t most, ByteSource** source,
                        uint64_t* length) {
    *source = files.Open(name, length);
    // The length is looked at only where the file was opened.
    if (*source != nullptr && *length <= most) return true;
    refusal->text = *source == nullptr ? &kCannotRead : &kDataTooLong;
    refusal->file = files.Shown(name);
    return false;
  };
  Side& extracted = manifest->extracted;
  for (size_t i = 0; i < extracted.files.size(); ++i) {
    uint64_t length = 0;
    if (!open(manifest->data[i], kMaxDataLength, &extracted.files[i].data, &length)) return false;
    // The cast keeps the whole length, as `open` has refused what passes kMaxDataLength.
    extracted.files[i].data_length = static_cast<uint32_t>(length);
  }
  // These bytes have no limit of their own, so only a failure to open them refuses the build.
  return manifest->after.empty() ||
         open(manifest->after, UINT64_MAX, &extracted.after, &extracted.after_length);
}

}  // namespace dsktwin
