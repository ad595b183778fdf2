// The console texts, each in Shift_JIS (what goes down a pipe or into a file) and in UTF-8 (for
// a terminal that reads UTF-8); "%s" stands for a file name.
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

// First line of every run; the build gives the project's version as DSKTWIN_VERSION.
inline constexpr ConsoleText kBanner = {"DSKTWIN ver." DSKTWIN_VERSION,
                                        "DSKTWIN ver." DSKTWIN_VERSION};
// First usage line.
inline constexpr ConsoleText kUsageTitle = {
    "\x81y MGD1\x81\x95"
    "FDS\x83"
    "C\x83\x81\x81[\x83W\x83"
    "f\x81[\x83^\x82\xf0\x91\x8a\x8c\xdd\x93I\x82\xc9\x83R\x83\x93\x83o\x81["
    "\x83g\x82\xb5\x82\xdc\x82\xb7 \x81z",
    "【 MGD1＆FDSイメージデータを相互的にコンバートします 】",
    "Converts MGD1 and FDS images into each other"};
// Second usage line.
inline constexpr ConsoleText kUsageLine = {
    "\x8eg\x82\xa2\x95\xfb\x81"
    "F DSKTWIN [Base File] [Output File]",
    "使い方： DSKTWIN [Base File] [Output File]", "Usage: DSKTWIN [Base File] [Output File]"};
// The base file cannot be opened or read.
inline constexpr ConsoleText kCannotRead = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s が読み込めません。", "File %s cannot be read."};
// The output file cannot be created.
inline constexpr ConsoleText kCannotCreate = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s が作成できません。", "File %s cannot be created."};
// No temporary folder takes the copy of a base that cannot be read at any position; the folder.
inline constexpr ConsoleText kNoTemporaryFolder = {
    "\x88\xea\x8e\x9e\x83t\x83H\x83\x8b\x83_ %s "
    "\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "一時フォルダ %s に書き込めません。", "Temporary folder %s cannot be written."};
// Base file and output file are one file.
inline constexpr ConsoleText kSameFile = {
    "\x83x\x81[\x83X\x83t\x83@\x83"
    "C\x83\x8b\x82\xc6\x8fo\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x93\xaf\x82\xb6\x82\xc5\x82\xb7\x81"
    "B",
    "ベースファイルと出力ファイルが同じです。",
    "The base file and the output file are the same file."};
// The base file ends before its blocks do.
inline constexpr ConsoleText kEndedEarly = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s "
    "\x82\xaa\x93r\x92\x86\x82\xc5\x8fI\x82\xed\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B",
    "ファイル %s が途中で終わっています。", "File %s ends before its blocks do."};
// The output file cannot be written.
inline constexpr ConsoleText kCannotWrite = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s に書き込めません。", "File %s cannot be written."};
// Wrong-layout report: title.
inline constexpr ConsoleText kWrongLayoutTitle = {
    "\x81y \x83t\x83@\x83"
    "C\x83\x8b\x82\xcc\x8e\xed\x97\xde\x82\xaa\x88\xe1\x82\xa2\x82\xdc\x82\xb7 \x81z",
    "【 ファイルの種類が違います 】", "The file is of neither layout"};
// Wrong-layout report: what follows.
inline constexpr ConsoleText kWrongLayoutBase = {
    "\x8eQ\x8dl\x83"
    "f\x81[\x83^\x81\xab\x81i\x83x\x81[\x83X\x83t\x83@\x83"
    "C\x83\x8b\x81j",
    "参考データ↓（ベースファイル）", "Reference bytes (the base file)"};
// Wrong-layout report: label of the identification string.
inline constexpr ConsoleText kWrongLayoutExpected = {
    "\x90\xb3\x8f\xed\x8e\x9e\x82\xcc\x8e\xaf\x95\xca\x97p\x83"
    "f\x81[\x83^ \x81"
    "F",
    "正常時の識別用データ ：", "The identification string"};
// Wrong-layout report: label of the MGD1 candidate.
inline constexpr ConsoleText kWrongLayoutMgd1 = {
    "3byte\x96\xda\x81`\x81iMGD1\x8c`\x8e\xae\x81j\x81"
    "F",
    "3byte目〜（MGD1形式）：", "From byte 3 (MGD1 layout)"};
// Wrong-layout report: label of the FDS candidate.
inline constexpr ConsoleText kWrongLayoutFds = {
    "17byte\x96\xda\x81`\x81iFDS\x8c`\x8e\xae\x81j\x81"
    "F",
    "17byte目〜（FDS形式）：", "From byte 17 (FDS layout)"};
// Heading of MGD1 to FDS.
inline constexpr ConsoleText kHeadingMgd1ToFds = {
    "\x81y MGD1\x8c`\x8e\xae\x81\xa8"
    "FDS\x8c`\x8e\xae \x81z",
    "【 MGD1形式→FDS形式 】", "MGD1 layout to FDS layout"};
// Heading of FDS to MGD1.
inline constexpr ConsoleText kHeadingFdsToMgd1 = {
    "\x81y FDS\x8c`\x8e\xae\x81\xa8MGD1\x8c`\x8e\xae \x81z", "【 FDS形式→MGD1形式 】",
    "FDS layout to MGD1 layout"};
// Note: the FDS output is longer than a side.
inline constexpr ConsoleText kNoteOverFdsLength = {
    "\x92\x8d\x88\xd3\x81"
    "FFDS\x8c`\x8e\xae\x82\xcc 65516 \x83o\x83"
    "C\x83g\x82\xf0\x92\xb4\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B",
    "注意：FDS形式の 65516 バイトを超えています。",
    "Note: longer than the 65516 bytes of an FDS file."};
// Note: a counted file whose blocks lack the file header and file data codes is carried as a file.
inline constexpr ConsoleText kNoteNotAFile = {
    "\x92\x8d\x88\xd3\x81"
    "F\x83t\x83@\x83"
    "C\x83\x8b\x82\xc5\x82\xcd\x82\xc8\x82\xa2\x83"
    "f\x81[\x83^\x82\xf0\x83t\x83@\x83"
    "C\x83\x8b\x82\xc6\x82\xb5\x82\xc4\x95\xcf\x8a\xb7\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B",
    "注意：ファイルではないデータをファイルとして変換しています。",
    "Note: data that is no file is converted as a file."};
// Note: files after the extra file are not converted.
inline constexpr ConsoleText kNoteFilesFollow = {
    "\x92\x8d\x88\xd3\x81"
    "F\x95\xcf\x8a\xb7\x82\xb3\x82\xea\x82\xc8\x82\xa2\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x8c\xe3\x82\xc9\x91\xb1\x82\xa2\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B",
    "注意：変換されないファイルが後に続いています。", "Note: files follow that are not converted."};
// Note: bytes other than zero after the converted blocks are dropped.
inline constexpr ConsoleText kNoteDataFollows = {
    "\x92\x8d\x88\xd3\x81"
    "F\x95\xcf\x8a\xb7\x82\xb3\x82\xea\x82\xc8\x82\xa2\x83"
    "f\x81[\x83^\x82\xaa\x8c\xe3\x82\xc9\x91\xb1\x82\xa2\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B",
    "注意：変換されないデータが後に続いています。", "Note: data follows that is not converted."};
// Note: sides after the first are not converted.
inline constexpr ConsoleText kNoteMoreSides = {
    "\x92\x8d\x88\xd3\x81"
    "F2\x96\xca\x96\xda\x88\xc8\x8d~"
    "\x82\xcd\x95\xcf\x8a\xb7\x82\xb3\x82\xea\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "注意：2面目以降は変換されません。", "Note: the sides after the first are not converted."};
// A side asked for that the file does not hold; the file's name, then the side.
inline constexpr ConsoleText kSideMissing = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xc9 %s \x96\xca\x96\xda\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s に %s 面目がありません。", "File %s has no side %s."};
// A side too long to stand among others in one FDS file.
inline constexpr ConsoleText kSideTooLong = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xcc\x96\xca\x82\xcd 65500 \x83o\x83"
    "C\x83g\x82\xf0\x92\xb4\x82\xa6\x82\xe9\x82\xbd\x82\xdf\x81"
    "A\x91\xbc\x82\xcc\x96\xca\x82\xc6\x95\xc0\x82\xd7\x82\xe7\x82\xea\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s の面は 65500 バイトを超えるため、他の面と並べられません。",
    "The side of file %s passes 65500 bytes, so it cannot stand among other sides."};
// Another run holds the output, and went on holding it while this one waited.
inline constexpr ConsoleText kOutputBusy = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s "
    "\x82\xcd\x91\xbc\x82\xc5\x8eg\x97p\x92\x86\x82\xcc\x82\xbd\x82\xdf\x8f\x91\x82\xab\x8d\x9e\x82"
    "\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s は他で使用中のため書き込めません。",
    "File %s is in use by another run and cannot be written."};
// A side added after an output's last side would cover bytes that are no side; the side's number.
inline constexpr ConsoleText kSideCoversData = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xcc %s "
    "\x96\xca\x96\xda\x82\xcc\x88\xca\x92u\x82\xc9\x96\xca\x82\xc5\x82\xcd\x82\xc8\x82\xa2\x83"
    "f\x81[\x83^\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81"
    "B",
    "ファイル %s の %s 面目の位置に面ではないデータがあります。",
    "File %s holds data that is no side where side %s would stand."};
// A base down a pipe that is too long to hold whole for taking apart; the base.
inline constexpr ConsoleText kTooLongToExtract = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s "
    "\x82\xcd\x92\xb7\x82\xb7\x82\xac\x82\xe9\x82\xbd\x82\xdf\x95\xaa\x89\xf0\x82\xc5\x82"
    "\xab\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s は長すぎるため分解できません。", "File %s is too long to take apart."};
// The output folder holds something, or is no folder; the folder.
inline constexpr ConsoleText kFolderNotEmpty = {
    "\x83t\x83H\x83\x8b\x83_ %s "
    "\x82\xcd\x8b\xf3\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "フォルダ %s は空ではありません。", "Folder %s is not empty."};
// The output folder cannot be made or written.
inline constexpr ConsoleText kCannotCreateFolder = {
    "\x83t\x83H\x83\x8b\x83_ %s "
    "\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "フォルダ %s が作成できません。", "Folder %s cannot be created."};
// A manifest is no JSON object.
inline constexpr ConsoleText kNotJson = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xcd JSON "
    "\x82\xc6\x82\xb5\x82\xc4\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s は JSON として読めません。", "File %s cannot be read as JSON."};
// A manifest's field is missing or wrong; the manifest and the field.
inline constexpr ConsoleText kBadField = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xcc %s \x82\xaa\x82\xc8\x82\xa2\x82\xa9\x81"
    "A\x90\xb3\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "ファイル %s の %s がないか、正しくありません。", "File %s lacks %s, or it is not right."};
// A name in a manifest is longer than its block holds; the manifest and the field.
inline constexpr ConsoleText kTooLong = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xcc %s \x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81"
    "B",
    "ファイル %s の %s が長すぎます。", "In file %s, %s is too long."};
// A file's data passes what a data length can say.
inline constexpr ConsoleText kDataTooLong = {
    "\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xaa 65535 \x83o\x83"
    "C\x83g\x82\xf0\x92\xb4\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81"
    "B",
    "ファイル %s が 65535 バイトを超えています。", "File %s passes 65535 bytes."};
// Help: the option that chooses a side.
inline constexpr ConsoleText kHelpSide = {
    "  -s N, --side N, --side=N  N \x96\xca\x96\xda\x81i1 \x82\xa9\x82\xe7 "
    "255\x81j\x82\xf0\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb7\x81"
    "BMGD1 \x8c`\x8e\xae\x82\xa9\x82\xe7\x82\xcd\x8fo\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x82\xcc N "
    "\x96\xca\x96\xda\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x81"
    "B",
    "  -s N, --side N, --side=N  N 面目（1 から 255）を変換します。MGD1 形式からは出力ファイルの N "
    "面目に書き込みます。",
    "-s N, --side N, --side=N: converts side N (1 to 255); from MGD1, writes side N of the "
    "output."};
// Help: the option that lists instead of converting.
inline constexpr ConsoleText kHelpList = {
    "  -l, --list                \x83x\x81[\x83X\x83t\x83@\x83"
    "C\x83\x8b\x82\xcc\x96\xca\x82\xc6\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x88\xea\x97\x97\x95\\\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81"
    "B\x89\xbd\x82\xe0\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xdc\x82\xb9\x82\xf1\x81"
    "B",
    "  -l, --list                "
    "ベースファイルの面とファイルを一覧表示します。何も書き込みません。",
    "-l, --list: lists the base's sides and files, and writes nothing."};
// Help: the option that takes a side apart.
inline constexpr ConsoleText kHelpExtract = {
    "  -x, --extract             \x83x\x81[\x83X\x83t\x83@\x83"
    "C\x83\x8b\x82\xcc\x96\xca\x82\xf0\x83t\x83@\x83"
    "C\x83\x8b\x82\xc9\x95\xaa\x82\xaf\x81"
    "A\x8fo\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x96\xbc\x82\xcc\x83t\x83H\x83\x8b\x83_"
    "\x82\xc9\x8f\x91\x82\xab\x8fo\x82\xb5\x82\xdc\x82\xb7\x81"
    "B",
    "  -x, --extract             "
    "ベースファイルの面をファイルに分け、出力ファイル名のフォルダに書き出します。",
    "-x, --extract: takes the side apart into files, in the folder named as the output."};
// Help: the option that puts a side together.
inline constexpr ConsoleText kHelpBuild = {
    "  -b, --build               \x83x\x81[\x83X\x83t\x83@\x83"
    "C\x83\x8b\x96\xbc\x82\xcc\x83t\x83H\x83\x8b\x83_\x82\xcc\x83t\x83@\x83"
    "C\x83\x8b\x82\xa9\x82\xe7\x96\xca\x82\xf0\x91g\x82\xdd\x97\xa7\x82\xc4\x81"
    "A\x8fo\x97\xcd\x83t\x83@\x83"
    "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x81"
    "B",
    "  -b, --build               "
    "ベースファイル名のフォルダのファイルから面を組み立て、出力ファイルに書き込みます。",
    "-b, --build: puts the side together from the files of the folder named as the base."};
// Help: the option that lists as JSON.
inline constexpr ConsoleText kHelpJson = {
    "  -j, --json                --list \x82\xcc\x88\xea\x97\x97\x82\xf0 JSON "
    "\x82\xc5\x95W\x8f\x80\x8fo\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8fo\x82\xb5\x82\xdc\x82\xb7\x81"
    "B",
    "  -j, --json                --list の一覧を JSON で標準出力に書き出します。",
    "-j, --json: writes --list's listing as JSON to standard output."};
// Help: the option that shows this help.
inline constexpr ConsoleText kHelpHelp = {
    "  -h, --help                "
    "\x82\xb1\x82\xcc\x90\xe0\x96\xbe\x82\xf0\x95\\\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81"
    "B",
    "  -h, --help                この説明を表示します。", "-h, --help: shows this help."};
// Help: the option that shows the banner alone.
inline constexpr ConsoleText kHelpVersion = {
    "  --version                 \x94\xc5\x82\xf0\x95\\\x8e\xa6\x82\xb5\x82\xdc\x82\xb7\x81"
    "B",
    "  --version                 版を表示します。", "--version: shows the version."};
// Help: what ends the options.
inline constexpr ConsoleText kHelpEnd = {
    "  --                        "
    "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xcc\x8fI\x82\xed\x82\xe8\x82\xc5\x82\xb7\x81"
    "B\x8c\xe3\x82\xcc\x88\xf8\x90\x94\x82\xcd\x82\xb7\x82\xd7\x82\xc4\x83t\x83@\x83"
    "C\x83\x8b\x96\xbc\x82\xc5\x82\xb7\x81"
    "B",
    "  --                        オプションの終わりです。後の引数はすべてファイル名です。",
    "--: ends the options; every argument after it is a file name."};
// Listing: heading of a side of an FDS file; the side's number.
inline constexpr ConsoleText kListFdsSide = {"\x81y FDS\x8c`\x8e\xae %s\x96\xca\x96\xda \x81z",
                                             "【 FDS形式 %s面目 】", "FDS layout, side %s"};
// Listing: heading of an MGD1 image, which holds one side.
inline constexpr ConsoleText kListMgd1Side = {"\x81y MGD1\x8c`\x8e\xae \x81z", "【 MGD1形式 】",
                                              "MGD1 layout"};
// Listing: the maker code.
inline constexpr ConsoleText kListMaker = {
    "\x83\x81\x81[\x83J\x81[\x83R\x81[\x83h\x81"
    "F",
    "メーカーコード：", "maker: "};
// Listing: the game name.
inline constexpr ConsoleText kListGameName = {
    "\x83Q\x81[\x83\x80\x96\xbc\x81"
    "F",
    "ゲーム名：", "game: "};
// Listing: the game type.
inline constexpr ConsoleText kListGameType = {
    "\x83Q\x81[\x83\x80\x82\xcc\x8e\xed\x97\xde\x81"
    "F",
    "ゲームの種類：", "game type: "};
// Listing: the revision.
inline constexpr ConsoleText kListRevision = {
    "\x83\x8a\x83r\x83W\x83\x87\x83\x93\x81"
    "F",
    "リビジョン：", "revision: "};
// Listing: the side number.
inline constexpr ConsoleText kListSideNumber = {
    "\x96\xca\x94\xd4\x8d\x86\x81"
    "F",
    "面番号：", "side number: "};
// Listing: the disk number.
inline constexpr ConsoleText kListDiskNumber = {
    "\x83"
    "f\x83"
    "B\x83X\x83N\x94\xd4\x8d\x86\x81"
    "F",
    "ディスク番号：", "disk number: "};
// Listing: the boot file code.
inline constexpr ConsoleText kListBootFile = {
    "\x83u\x81[\x83g\x83t\x83@\x83"
    "C\x83\x8b\x83R\x81[\x83h\x81"
    "F",
    "ブートファイルコード：", "boot file code: "};
// Listing: the manufacturing date.
inline constexpr ConsoleText kListMadeOn = {
    "\x90\xbb\x91\xa2\x93\xfa\x81"
    "F",
    "製造日：", "made on: "};
// Listing: the file count block's count.
inline constexpr ConsoleText kListFileCount = {
    "\x83t\x83@\x83"
    "C\x83\x8b\x90\x94\x81"
    "F",
    "ファイル数：", "file count: "};
// Listing column: the file number.
inline constexpr ConsoleText kListNumber = {"\x94\xd4\x8d\x86", "番号"};
// Listing column: the file's ID.
inline constexpr ConsoleText kListId = {"ID", "ID"};
// Listing column: the file name.
inline constexpr ConsoleText kListName = {"\x96\xbc\x91O", "名前"};
// Listing column: the file kind.
inline constexpr ConsoleText kListKind = {"\x8e\xed\x97\xde", "種類"};
// Listing column: the load address.
inline constexpr ConsoleText kListAddress = {
    "\x83"
    "A\x83h\x83\x8c\x83X",
    "アドレス"};
// Listing column: the data length.
inline constexpr ConsoleText kListLength = {
    "\x83"
    "f\x81[\x83^\x92\xb7",
    "データ長"};
// Listing column: the marks.
inline constexpr ConsoleText kListRemarks = {"\x94\xf5\x8dl", "備考"};
// The listing's columns, in their order.
inline constexpr const ConsoleText* kListColumns[] = {
    &kListNumber, &kListId, &kListName, &kListKind, &kListAddress, &kListLength, &kListRemarks};
// File kind 0.
inline constexpr ConsoleText kKindProgram = {"\x83v\x83\x8d\x83O\x83\x89\x83\x80", "プログラム",
                                             "program"};
// File kind 1.
inline constexpr ConsoleText kKindCharacter = {"\x83L\x83\x83\x83\x89\x83N\x83^", "キャラクタ",
                                               "character"};
// File kind 2.
inline constexpr ConsoleText kKindNameTable = {
    "\x83l\x81[\x83\x80\x83"
    "e\x81[\x83u\x83\x8b",
    "ネームテーブル", "name table"};
// Mark: the extra file after the counted ones.
inline constexpr ConsoleText kMarkExtra = {
    "\x92\xc7\x89\xc1\x83t\x83@\x83"
    "C\x83\x8b",
    "追加ファイル", "extra file"};
// Mark: a file that a conversion does not carry.
inline constexpr ConsoleText kMarkNotConverted = {
    "\x95\xcf\x8a\xb7\x82\xb3\x82\xea\x82\xc8\x82\xa2", "変換されない", "not converted"};
// Mark: a counted file whose blocks lack the file codes.
inline constexpr ConsoleText kMarkNotAFile = {
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xc5\x82\xcd\x82\xc8\x82\xa2",
    "ファイルではない", "not a file"};
// Closing line of a conversion that succeeded.
inline constexpr ConsoleText kDone = {"//// Done! ////", "//// Done! ////", "Done!"};

// A text with the name it has here, for going over every text.
struct NamedText {
  const char* name;
  const ConsoleText* text;
};

// Every console text, in the order they stand above.
inline constexpr NamedText kAllTexts[] = {
    {"kBanner", &kBanner},
    {"kUsageTitle", &kUsageTitle},
    {"kUsageLine", &kUsageLine},
    {"kCannotRead", &kCannotRead},
    {"kCannotCreate", &kCannotCreate},
    {"kNoTemporaryFolder", &kNoTemporaryFolder},
    {"kSameFile", &kSameFile},
    {"kEndedEarly", &kEndedEarly},
    {"kCannotWrite", &kCannotWrite},
    {"kWrongLayoutTitle", &kWrongLayoutTitle},
    {"kWrongLayoutBase", &kWrongLayoutBase},
    {"kWrongLayoutExpected", &kWrongLayoutExpected},
    {"kWrongLayoutMgd1", &kWrongLayoutMgd1},
    {"kWrongLayoutFds", &kWrongLayoutFds},
    {"kHeadingMgd1ToFds", &kHeadingMgd1ToFds},
    {"kHeadingFdsToMgd1", &kHeadingFdsToMgd1},
    {"kNoteOverFdsLength", &kNoteOverFdsLength},
    {"kNoteNotAFile", &kNoteNotAFile},
    {"kNoteFilesFollow", &kNoteFilesFollow},
    {"kNoteDataFollows", &kNoteDataFollows},
    {"kNoteMoreSides", &kNoteMoreSides},
    {"kSideMissing", &kSideMissing},
    {"kSideTooLong", &kSideTooLong},
    {"kOutputBusy", &kOutputBusy},
    {"kSideCoversData", &kSideCoversData},
    {"kTooLongToExtract", &kTooLongToExtract},
    {"kFolderNotEmpty", &kFolderNotEmpty},
    {"kCannotCreateFolder", &kCannotCreateFolder},
    {"kNotJson", &kNotJson},
    {"kBadField", &kBadField},
    {"kTooLong", &kTooLong},
    {"kDataTooLong", &kDataTooLong},
    {"kHelpSide", &kHelpSide},
    {"kHelpList", &kHelpList},
    {"kHelpExtract", &kHelpExtract},
    {"kHelpBuild", &kHelpBuild},
    {"kHelpJson", &kHelpJson},
    {"kHelpHelp", &kHelpHelp},
    {"kHelpVersion", &kHelpVersion},
    {"kHelpEnd", &kHelpEnd},
    {"kListFdsSide", &kListFdsSide},
    {"kListMgd1Side", &kListMgd1Side},
    {"kListMaker", &kListMaker},
    {"kListGameName", &kListGameName},
    {"kListGameType", &kListGameType},
    {"kListRevision", &kListRevision},
    {"kListSideNumber", &kListSideNumber},
    {"kListDiskNumber", &kListDiskNumber},
    {"kListBootFile", &kListBootFile},
    {"kListMadeOn", &kListMadeOn},
    {"kListFileCount", &kListFileCount},
    {"kListNumber", &kListNumber},
    {"kListId", &kListId},
    {"kListName", &kListName},
    {"kListKind", &kListKind},
    {"kListAddress", &kListAddress},
    {"kListLength", &kListLength},
    {"kListRemarks", &kListRemarks},
    {"kKindProgram", &kKindProgram},
    {"kKindCharacter", &kKindCharacter},
    {"kKindNameTable", &kKindNameTable},
    {"kMarkExtra", &kMarkExtra},
    {"kMarkNotConverted", &kMarkNotConverted},
    {"kMarkNotAFile", &kMarkNotAFile},
    {"kDone", &kDone},
};

}  // namespace dsktwin
