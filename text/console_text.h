// What a console text is: the same text in Shift_JIS (what goes down a pipe or into a file) and in
// UTF-8 (for a terminal that reads UTF-8), with its English gloss. The texts themselves are in
// text/texts.txt, from which the build makes text/texts.h.
#pragma once

namespace dsktwin {

// One console text in both encodings.
struct ConsoleText {
  const char* sjis;          // Shift_JIS bytes
  const char* utf8;          // the same text in UTF-8
  const char* en = nullptr;  // an English gloss of it, which the page shows beside it
};

// The encoding console lines are written in.
enum class Encoding {
  kShiftJis,  // the texts' Shift_JIS bytes: down a pipe, into a file, on other terminals
  kUtf8,      // UTF-8 on a Linux terminal; Unicode on the Windows console; a page
};

// `text` in `encoding`.
inline const char* In(Encoding encoding, const ConsoleText& text) {
  return encoding == Encoding::kUtf8 ? text.utf8 : text.sjis;
}

// A text with the name it has in the table, for going over every text.
struct NamedText {
  const char* name;
  const ConsoleText* text;
};

}  // namespace dsktwin
