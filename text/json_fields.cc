/*
 * Makes the JSON values that a side's and its files' fields share, and reads byte strings back.
 * ByteText gives each byte the character of the same number and TextBytes undoes that, so a name
 * of any bytes passes through UTF-8 unchanged. DiskInfoJson and AddFileFields build on it and on
 * HexOf, while layouts and roles get fixed names that are part of the format.
 */
#include "text/json_fields.h"

#include "image/layouts.h"
#include "text/fields.h"

namespace dsktwin {

std::string Crc32Text(uint32_t crc) {
  // Shifts put the high byte first on any machine, and leading zeros stay: 0xBEEF gives
  // "0000beef".
  const uint8_t bytes[] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                           static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  return HexOf(bytes, sizeof(bytes));
}

const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kFds:
      return "fds";
    case Layout::kHeaderlessFds:
      return "fds-headerless";
    case Layout::kMgd1:
      return "mgd1";
    case Layout::kQd:
      return "qd";
    case Layout::kNeither:
      break;
  }
  return "neither";
}

const char* RoleName(FileRole role) {
  switch (role) {
    case FileRole::kCounted:
      return "counted";
    case FileRole::kExtra:
      return "extra";
    case FileRole::kFurther:
      break;
  }
  return "further";
}

std::string ByteText(const uint8_t* bytes, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    // UTF-8 of the code point of the byte's value: one byte below 0x80, two above.
    if (bytes[i] < 0x80) {
      text += static_cast<char>(bytes[i]);
    } else {
      // The top two bits go into the first byte and the low six into the second: E9 becomes C3 A9.
      // The first byte is thus C2 or C3, which TextBytes relies on.
      text += static_cast<char>(0xC0 | bytes[i] >> 6);
      text += static_cast<char>(0x80 | (bytes[i] & 0x3F));
    }
  }
  return text;
}

bool TextBytes(const std::string& text, uint8_t* bytes, size_t n, bool* too_long) {
  *too_long = false;
  // Counts characters, not UTF-8 bytes. On a false return the bytes before the failing character
  // are already written, so the output is not to be used.
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    uint8_t value = lead;
    if (lead >= 0x80) {
      // Only the two-byte forms of 0x80 to 0xFF: the JSON reader has checked the rest is UTF-8.
      if ((lead & 0xFE) != 0xC2 || i + 1 >= text.size()) return false;
      // Takes the second byte as well and joins the bits again: C3 A9 gives C0 | 29, which is E9.
      value = static_cast<uint8_t>((lead & 0x03) << 6 | (static_cast<uint8_t>(text[++i]) & 0x3F));
    }
    // Tested before the write, so exactly n characters fit and nothing lands past the end.
    if (count == n) {
      *too_long = true;
      return false;
    }
    bytes[count++] = value;
  }
  for (; count < n; ++count) bytes[count] = ' ';
  return true;
}

Json DiskInfoJson(const Side& side) {
  const uint8_t* d = side.disk_info;
  // Room for the ten members set here at most and the CRC that SideJson adds for QD.
  Json info = ObjectFor(11);
  info["maker_code"] = d[kMakerCodeIndex];
  info["game_name"] = ByteText(d + kGameNameIndex, kGameNameLength);
  info["game_type"] = d[kGameTypeIndex];
  info["revision"] = d[kRevisionIndex];
  info["side_number"] = d[kSideNumberIndex];
  info["disk_number"] = d[kDiskNumberIndex];
  info["boot_file"] = d[kBootFileIndex];
  info["made_on"] = HexOf(d + kMadeOnIndex, kMadeOnLength);
  info["bytes"] = HexOf(d, kDiskInfoLength);
  const uint8_t* trailer = side.disk_info_trailer;
  if (side.layout != Layout::kQd && !AllZero(trailer, kTrailerLength))
    info["trailer"] = HexOf(trailer, kTrailerLength);
  return info;
}

void AddFileFields(const uint8_t* h, uint32_t length, Json* file) {
  Json& f = *file;
  f["number"] = h[kFileNumberIndex];
  f["id"] = h[kFileIdIndex];
  f["name"] = ByteText(h + kFileNameIndex, kFileNameLength);
  f["kind"] = h[kFileKindIndex];
  // A number here, not hex as in a listing's row: the bytes 00 60 give 24576.
  f["load_address"] = LittleEndian16(h + kLoadAddressIndex);
  f["length"] = length;
}

}  // namespace dsktwin
