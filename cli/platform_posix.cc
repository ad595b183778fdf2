#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/buffer.h"
#include "cli/platform.h"

namespace dsktwin {
namespace {

// Keeps each system call well within what it can report back.
constexpr size_t kMaxCall = size_t{1} << 30;

// Where a base that cannot be positioned is copied when TMPDIR names no folder.
constexpr char kTemporaryFolder[] = "/tmp";

// A base that cannot be positioned is copied in pieces of this size.
constexpr size_t kPipePiece = 64 * 1024;

// Whether a locale name asks for UTF-8, as "C.UTF-8" or "ja_JP.utf8" do.
bool NamesUtf8(const char* locale) {
  const char* dot = strchr(locale, '.');
  if (dot == nullptr) return false;
  std::string codeset;
  for (const char* c = dot + 1; *c != '\0' && *c != '@'; ++c)
    if (*c != '-') codeset += static_cast<char>(*c | 0x20);
  return codeset == "utf8";
}

// The character set of the user's locale, as the C library chooses it; a locale that is not
// installed is judged by its name, taken in the C library's order.
bool LocaleIsUtf8() {
  if (setlocale(LC_CTYPE, "") != nullptr) return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return NamesUtf8(value);
  }
  return false;
}

}  // namespace

void PrepareProcess() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLine(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool IsTerminal(FILE* out) { return isatty(fileno(out)); }

bool TerminalShowsUnicode(FILE*) { return LocaleIsUtf8(); }

bool WriteUnicodeLine(FILE* out, const std::string& utf8) {
  return fwrite(utf8.data(), 1, utf8.size(), out) == utf8.size() && fputc('\n', out) != EOF;
}

std::string NameInShiftJis(const char* name) {
  if (!LocaleIsUtf8()) return name;
  const iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return name;
  std::string in = name;
  // No character grows in Shift_JIS: one to three UTF-8 bytes become one or two.
  std::string out(in.size(), '\0');
  char* from = &in[0];
  char* to = &out[0];
  size_t from_left = in.size(), to_left = out.size();
  const bool whole =
      iconv(cd, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1) && from_left == 0;
  iconv_close(cd);
  if (!whole) return name;
  out.resize(out.size() - to_left);
  return out;
}

int OpenForReading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

bool CanPosition(int fd) { return lseek(fd, 0, SEEK_CUR) >= 0; }

int CopyToTemporary(int fd) {
  const char* folder = getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = kTemporaryFolder;
  int copy = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0) {
    // Where the folder holds no nameless file, a named one loses its name at once.
    std::string name = std::string(folder) + "/dsktwin-XXXXXX";
    copy = mkostemp(&name[0], O_CLOEXEC);
    if (copy < 0) return -1;
    unlink(name.c_str());
  }
  const Buffer piece = AllocateBuffer(kPipePiece);
  if (!piece) {
    close(copy);
    return -1;
  }
  while (true) {
    const ssize_t k = read(fd, piece.get(), kPipePiece);
    if (k < 0 && errno == EINTR) continue;
    if (k == 0) return copy;
    if (k < 0 || !WriteAll(copy, piece.get(), static_cast<size_t>(k))) break;
  }
  close(copy);
  return -1;
}

bool CloseFile(int fd) { return close(fd) == 0; }

bool IsSameFile(int fd, const char* path) {
  struct stat open_file, named;
  if (fstat(fd, &open_file) != 0 || stat(path, &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool IsStandardOutput(const char* path) { return IsSameFile(STDOUT_FILENO, path); }

bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    const size_t want = n - *got < kMaxCall ? n - *got : kMaxCall;
    const ssize_t k = pread(fd, buf + *got, want, static_cast<off_t>(offset + *got));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return false;
    if (k == 0) break;
    *got += static_cast<size_t>(k);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* buf, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, buf, n < kMaxCall ? n : kMaxCall);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    buf += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace dsktwin
