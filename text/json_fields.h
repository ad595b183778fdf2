// The fields that the side's manifest and the listing's JSON share, under the same names: the
// disk information block's and each file's, and byte strings as JSON holds them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "image/detect.h"
#include "image/side_files.h"

namespace dsktwin {

// A JSON document whose members keep the order they are written in, as a reader expects them.
using Json = nlohmann::ordered_json;

// An empty object with room for `members`, so that filling it moves nothing.
inline Json ObjectFor(size_t members) {
  Json object = Json::object();
  object.get_ref<Json::object_t&>().reserve(members);
  return object;
}

// The version of both documents' formats, which their schema names.
constexpr int kJsonVersion = 1;

// The name a layout has in JSON.
const char* LayoutName(Layout layout);

// A CRC-32 as catalogues of dumps write it: eight lower-case hex digits.
std::string Crc32Text(uint32_t crc);

// The name a file's role has in JSON.
const char* RoleName(FileRole role);

// The `n` bytes at `bytes` as a JSON string of one character per byte, of the same number: names
// of any bytes come back exactly, and read as text where they are ASCII.
std::string ByteText(const uint8_t* bytes, size_t n);

// Reads a string ByteText made, of at most `n` bytes, into `bytes`, the rest filled with spaces;
// false for a character past 0xFF or more than `n` of them (`*too_long` then set).
bool TextBytes(const std::string& text, uint8_t* bytes, size_t n, bool* too_long);

// The disk information block of `side`: its named fields, its bytes, and for an MGD1 trailer
// after it that is not zero, that trailer.
Json DiskInfoJson(const Side& side);

// Adds to `*file` a file header block's fields, its data length `length`: number, ID, name,
// kind, load address and length.
void AddFileFields(const uint8_t* header, uint32_t length, Json* file);

}  // namespace dsktwin
