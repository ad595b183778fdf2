// The whole run on any base file: detection, conversion and the files left. The base is never
// changed; the output exists exactly when the run succeeds, then holds the whole conversion;
// no temporary file is left; a side that ends early is reported, never written; a base that
// converts lists too.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/driver.h"
#include "fuzz/side_walk.h"
#include "image/convert.h"
#include "image/detect.h"
#include "image/memory_stream.h"
#include "text/texts.h"

using namespace dsktwin;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path, bool* exists) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  *exists = f != nullptr;
  if (f == nullptr) return bytes;
  uint8_t buf[65536];
  size_t k;
  while ((k = fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + k);
  fclose(f);
  return bytes;
}

int EntriesIn(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  int n = 0;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
  closedir(d);
  return n;
}

// The folder every input is run in, made once and removed with what is in it when the fuzzer
// ends.
const std::string& Folder() {
  // The name outlives every destructor, so the removal at the end can still read it.
  static char made[] = "/tmp/dsktwin-fuzz-XXXXXX";
  static const std::string folder = [] {
    if (mkdtemp(made) == nullptr) abort();
    atexit([] {
      for (const char* name : {"/base", "/out"}) unlink((std::string(made) + name).c_str());
      rmdir(made);
    });
    return std::string(made);
  }();
  return folder;
}

// Runs the tool in this process with `args`, its console lines into `*text`; returns its status.
int RunHere(std::vector<const char*> args, std::string* text) {
  const int argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  char* console_text = nullptr;
  size_t console_size = 0;
  FILE* stream = open_memstream(&console_text, &console_size);
  Console console;
  console.out = stream;
  const int status = Run(argc, args.data(), console);
  fclose(stream);
  text->assign(console_text, console_size);
  free(console_text);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string base_path = Folder() + "/base", out_path = Folder() + "/out";
  FILE* f = fopen(base_path.c_str(), "wb");
  Check(f != nullptr && fwrite(data, 1, size, f) == size && fclose(f) == 0, "base written");
  unlink(out_path.c_str());

  std::string text;
  const int status = RunHere({"dsktwin", base_path.c_str(), out_path.c_str()}, &text);

  bool exists = false;
  const std::vector<uint8_t> base_after = ReadAll(base_path, &exists);
  Check(base_after == std::vector<uint8_t>(data, data + size), "the base is unchanged");
  const std::vector<uint8_t> out = ReadAll(out_path, &exists);
  Check(exists == (status == 0), "an output exists exactly when the run succeeds");
  Check(EntriesIn(Folder()) == (exists ? 2 : 1), "no temporary file is left");
  const bool done =
      text.size() >= 16 && text.compare(text.size() - 16, 16, "//// Done! ////\n") == 0;
  Check(done == (status == 0), "the closing line exactly on success");

  MemorySource memory(data, size);
  IdPlaces candidates;
  Check(ReadIdPlaces(memory, &candidates), "candidates read");
  const Layout layout = DetectLayout(candidates);
  if (layout == Layout::kNeither) {
    Check(status == kExitFailure, "a base of neither layout fails");
    return 0;
  }
  const bool from_mgd1 = layout == Layout::kMgd1;
  const bool from_qd = layout == Layout::kQd;
  const Walk walk = from_mgd1                ? WalkMgd1(data, size)
                    : from_qd                ? WalkQd(data, size)
                    : layout == Layout::kFds ? WalkFds(data, size)
                                             : WalkFds(data, size, 0);
  if (!walk.complete) {
    std::string ended_early = kEndedEarly.sjis;
    ended_early.replace(ended_early.find("%s"), 2, base_path);
    Check(!exists && text.find(ended_early + "\n") != std::string::npos,
          "a side that ends early is reported and not written");
    return 0;
  }
  Check(out == (from_mgd1 || from_qd ? FdsFileOf(walk) : walk.mgd1),
        "the output is the whole conversion");
  size_t crc_notes = 0;
  for (size_t at = text.find("CRC"); at != std::string::npos; at = text.find("CRC", at + 1))
    ++crc_notes;
  Check(crc_notes == walk.wrong_crcs, "each wrong CRC is noted once");

  // Written as QD, the side is each block with its own CRC, or refused where it does not fit.
  unlink(out_path.c_str());
  std::string qd_text;
  const int qd_status =
      RunHere({"dsktwin", "--to", "qd", base_path.c_str(), out_path.c_str()}, &qd_text);
  const std::vector<uint8_t> qd = ReadAll(out_path, &exists);
  const bool fits = walk.qd.size() == 65536;
  Check(qd_status == (fits ? 0 : kExitFailure) && exists == fits,
        "QD written exactly when it fits");
  Check(!fits || qd == walk.qd, "the QD output is every block with its own CRC");
  unlink(out_path.c_str());

  // A listing of the same base succeeds too, and writes no file.
  std::string list_text;
  const int list_status = RunHere({"dsktwin", "--list", base_path.c_str()}, &list_text);
  // Another side after the first is listed too, and may end early itself.
  const bool one_side = from_mgd1 || !walk.next_side;
  Check(!one_side || list_status == 0, "a base of one side that converts lists");
  Check(EntriesIn(Folder()) == 1, "a listing writes no file");
  return 0;
}
