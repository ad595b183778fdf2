// Makes text/texts.h from the table text/texts.txt: each text's Shift_JIS bytes, converted by the
// build machine's own converter, its UTF-8 and its English gloss, and the list of every text.
//   make_texts TABLE VERSION OUTPUT
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// `text` in Shift_JIS; false where a character has no Shift_JIS form.
bool ShiftJis(const std::string& text, std::string* sjis) {
  const iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  std::string out(in.size() + 1, '\0');
  char* from = &in[0];
  char* to = &out[0];
  size_t from_left = in.size(), to_left = out.size();
  const bool whole =
      iconv(cd, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1) && from_left == 0;
  iconv_close(cd);
  out.resize(out.size() - to_left);
  *sjis = out;
  return whole;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `bytes` as a C string literal: other than printable ASCII as hex escapes, a literal broken
// after an escape that a hex digit follows.
std::string Literal(const std::string& bytes, bool escape_high) {
  std::string out = "\"";
  bool after_escape = false;
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (after_escape && IsHexDigit(c)) out += "\" \"";
    after_escape = false;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && escape_high)) {
      char escape[8];
      snprintf(escape, sizeof(escape), "\\x%02x", byte);
      out += escape;
      after_escape = true;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A field of the table: between double quotes where it starts or ends with a space.
std::string Field(const std::string& field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
    return field.substr(1, field.size() - 2);
  return field;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s TABLE VERSION OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    perror(argv[1]);
    return 1;
  }
  std::ostringstream out;
  out << "// Made by cmake/make_texts.cc from text/texts.txt, which is where the texts are "
         "edited.\n"
         "#pragma once\n\n#include \"text/console_text.h\"\n\nnamespace dsktwin {\n";
  std::vector<std::string> names, comment;
  std::string line;
  for (int number = 1; std::getline(table, line); ++number) {
    // A blank line ends a comment that belongs to no text, as the table's own first lines.
    if (line.empty()) {
      comment.clear();
      continue;
    }
    if (line[0] == '#') {
      comment.push_back("//" + line.substr(1));
      continue;
    }
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      fields.push_back(Field(line.substr(at, tab == std::string::npos ? tab : tab - at)));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    std::string utf8 = fields.size() > 1 ? fields[1] : "";
    for (size_t at; (at = utf8.find("@VERSION@")) != std::string::npos;)
      utf8.replace(at, 9, argv[2]);
    std::string sjis;
    if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || !ShiftJis(utf8, &sjis)) {
      fprintf(stderr, "%s:%d: not a name, a text in Shift_JIS's characters and a gloss\n", argv[1],
              number);
      return 1;
    }
    // A text that is not ASCII reads in English only through its gloss.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && fields.size() != 3) {
      fprintf(stderr, "%s:%d: a text that is not ASCII needs its English gloss\n", argv[1], number);
      return 1;
    }
    out << "\n";
    for (const std::string& c : comment) out << c << "\n";
    comment.clear();
    out << "inline constexpr ConsoleText " << fields[0] << " = {" << Literal(sjis, true) << ", "
        << Literal(utf8, false);
    if (fields.size() == 3) out << ", " << Literal(fields[2], false);
    out << "};\n";
    names.push_back(fields[0]);
  }
  out << "\n// Every console text, in the order of the table.\ninline constexpr NamedText "
         "kAllTexts[] = {\n";
  for (const std::string& name : names) out << "    {\"" << name << "\", &" << name << "},\n";
  out << "};\n\n}  // namespace dsktwin\n";
  const std::string text = out.str();
  // Written only where it changes, so that a configure run rebuilds nothing that did not.
  std::ifstream old(argv[3], std::ios::binary);
  std::ostringstream before;
  before << old.rdbuf();
  if (old && before.str() == text) return 0;
  FILE* file = fopen(argv[3], "wb");
  const bool written = file != nullptr && fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file == nullptr || fclose(file) != 0 || !written) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
