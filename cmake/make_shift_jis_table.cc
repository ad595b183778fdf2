// Writes the table from Unicode to Shift_JIS that the Linux build of dsktwin converts file names
// with: every character of the Basic Multilingual Plane that the build machine's own converter
// gives a Shift_JIS form, in order, so that the tool needs no converter's modules when it runs.
//   make_shift_jis_table OUTPUT
#include <iconv.h>

#include <cstdio>
#include <string>

namespace {

// `code` in UTF-8.
std::string Utf8(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    perror("iconv_open SHIFT_JIS");
    return 1;
  }
  FILE* out = fopen(argv[1], "w");
  if (out == nullptr) {
    perror(argv[1]);
    return 1;
  }
  fprintf(out, "// Made by cmake/make_shift_jis_table.cc from the build machine's converter.\n");
  unsigned entries = 0;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    // Surrogates stand for no character.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::string in = Utf8(code);
    char converted[4];
    char* from = &in[0];
    char* to = converted;
    size_t from_left = in.size(), to_left = sizeof(converted);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1) || from_left != 0)
      continue;
    const size_t n = sizeof(converted) - to_left;
    if (n == 0 || n > 2) continue;
    const unsigned sjis = n == 1 ? static_cast<unsigned char>(converted[0])
                                 : static_cast<unsigned char>(converted[0]) << 8 |
                                       static_cast<unsigned char>(converted[1]);
    fprintf(out, "{0x%04x, 0x%04x},\n", code, sjis);
    ++entries;
  }
  iconv_close(cd);
  const bool written = fflush(out) == 0 && !ferror(out);
  if (fclose(out) != 0 || !written || entries < 7000) {
    fprintf(stderr, "%s: %u entries could not be written whole\n", argv[1], entries);
    return 1;
  }
  return 0;
}
