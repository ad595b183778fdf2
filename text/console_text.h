// What a console text is: the same text in Shift_JIS (what goes down a pipe or into a file) and in
// UTF-8 (for a terminal that reads UTF-8), with its English gloss. The texts themselves are in
// text/texts.txt, from which the build makes text/texts.h.
#pragma once

namespace dsktwin {

// One console text in both encodings.
struct ConsoleText {
  const char* sjis;          // Shift_JIS bytes
  const char* utf8;          // the same text in UTF-8
  const char* en = nullptr;  // its English gloss, null where the text is ASCII itself
};

// The encoding console lines are written in, and their language.
enum class Encoding {
  kShiftJis,  // the texts' Shift_JIS bytes: down a pipe, into a file, on other terminals
  kUtf8,      // UTF-8 on a Linux terminal; Unicode on the Windows console; a page
  kEnglish,   // the English glosses, asked for: ASCII, and the ASCII texts as they are
};

// `text` in `encoding`.
inline const char* In(Encoding encoding, const ConsoleText& text) {
  if (encoding == Encoding::kEnglish) return text.en != nullptr ? text.en : text.utf8;
  return encoding == Encoding::kUtf8 ? text.utf8 : text.sjis;
}

// A text with the name it has in the table, for going over every text.
struct NamedText {
  const char* name;
  const ConsoleText* text;
};

}  // namespace dsktwin
