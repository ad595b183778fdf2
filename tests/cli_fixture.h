// Runs the built tool in a folder of its own and compares console bytes, exit status and files.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/builders.h"

// The fixture's names stand apart from the tool's own, which share some of them.
namespace dsktwin::fixture {

namespace fs = std::filesystem;

// The console texts as the tool's users read them; the tool writes their Shift_JIS bytes.
constexpr char kBanner[] = "DSKTWIN ver." DSKTWIN_VERSION;
constexpr char kUsage1[] = "【 MGD1＆FDSイメージデータを相互的にコンバートします 】";
constexpr char kUsage2[] = "使い方： DSKTWIN [Base File] [Output File]";
constexpr char kToMgd1[] = "【 FDS形式→MGD1形式 】";
constexpr char kToFds[] = "【 MGD1形式→FDS形式 】";
constexpr char kDone[] = "//// Done! ////";

// `utf8` in Shift_JIS, as the tool writes it.
std::string Sjis(const std::string& utf8);

// `name` as the tool writes it into a Shift_JIS line from a UTF-8 locale: in Shift_JIS where every
// character has a form there, else as given.
std::string NameInShiftJis(const std::string& name);

// The folder of sample images: DSKTWIN_DATA where it is set, else the source tree's.
fs::path TestData();

// Whether the tool under test is the Windows executable, run by DSKTWIN_RUNNER (wine) from the
// path in DSKTWIN_EXE. Its lines end in CR LF, and it writes file names in Shift_JIS too.
bool TestingWindows();

// One console line: a text as users read it, kept as the Shift_JIS bytes the tool writes.
struct Line {
  Line(const char* utf8) : bytes(Sjis(utf8)) {}
  Line(const std::string& utf8) : bytes(Sjis(utf8)) {}
  // A text with a file name in it, which the tool writes in Shift_JIS where it can be, its bytes
  // as given where it cannot (the tool runs in a UTF-8 locale unless a test says otherwise).
  Line(const std::string& before, const std::string& name, const std::string& after)
      : bytes(Sjis(before) + NameInShiftJis(name) + Sjis(after)) {}
  std::string bytes;  // what the tool writes, without the line feed
};

// The console output of the given lines, each ended by the tool's line end.
std::string Console(const std::vector<Line>& lines);

// How a run of the tool ended.
struct Outcome {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;  // standard output
  std::string err;  // standard error
};

// How to run the tool.
struct RunOptions {
  uid_t uid = 0;                       // run as this user when not 0 and we are root
  std::vector<gid_t> groups;           // and in these groups besides its own
  rlim_t file_limit = RLIM_INFINITY;   // largest file the tool may write
  bool hide_descriptors = false;       // run where /proc shows none of its files (needs root)
  bool full_tmp = false;               // run where /tmp is a full file system (needs root)
  bool terminal = false;               // standard output is a terminal, not a file
  std::string stdout_path;             // standard output goes here instead of being kept
  bool closed_pipe = false;            // standard output is a pipe that nobody reads
  bool closed_stdin = false;           // standard input is closed, its descriptor free
  bool deleted_stdout = false;         // standard output is a file without a name
  rlim_t stack_limit = RLIM_INFINITY;  // the most stack the tool may take
  int umask = -1;                      // the file mode creation mask, when not -1
  std::vector<int> ignored_signals;    // signals the tool starts with ignored, as nohup leaves one
  int stale_temporaries = 0;           // names the tool's first temporaries take, left before it
  std::string fault;                   // a fault of tests/faults.cc to put into the tool
  std::vector<std::string> env;        // NAME=VALUE to set, or NAME alone to unset
};

// The user that tests run the tool as when they need another one than the caller.
constexpr uid_t kOtherUser = 65534;

// Why the tool cannot be run as kOtherUser in `folder` (it takes root, a tool whose mode lets
// others run it, and the folder reachable by that user; the path to the tool need not be, as the
// tool is opened first): which call failed and why, or empty when it can.
std::string WhyNotAsOtherUser(const fs::path& folder);

// Why a file system cannot be mounted in a test's folder (it takes root); empty where it can.
std::string WhyNoMounts();

// Makes a folder `dsktwin-NAME-XXXXXX` of the tests' own in TMPDIR, else /tmp; empty on failure.
std::string MakeTestFolder(const std::string& name);

// Why the tool cannot be run in a mount namespace of its own, with its own /tmp or /proc; empty
// where it can. Where / is no mount point, as in a chroot, the namespace cannot be kept from the
// machine's, and the reason says so.
std::string WhyNoPrivateMounts();

// Skips a test that needs what `why` says is missing; where CI requires every privileged test to
// run (DSKTWIN_REQUIRE_PRIVILEGES), fails it instead.
#define SKIP_UNLESS(why)                                                   \
  if (const std::string reason = (why); !reason.empty()) {                 \
    if (getenv("DSKTWIN_REQUIRE_PRIVILEGES") != nullptr) FAIL() << reason; \
    GTEST_SKIP() << reason;                                                \
  }

// The largest side there is: 255 files of 65535 bytes, about 16.7 MB in either layout.
TestSide LargestSide();

// The bytes a running process has written so far, or -1 once it is gone.
long long BytesWritten(pid_t pid);

// Waits until `pid` has written at least `bytes`; false when it ended first.
bool WaitForWrites(pid_t pid, long long bytes);

// What lstat tells of `path`, which must be there.
struct stat StatOf(const fs::path& path);

// Every extended attribute of `path`, by name, the link itself where it is one.
std::map<std::string, std::string> AttributesOf(const fs::path& path);

// The permissions an ACL gives, each as the three bits rwx: the owner, kOtherUser, the group, the
// mask and others.
struct AclBits {
  uint16_t owner, other_user, group, mask, others;
};

// The bytes of an access or default ACL (system.posix_acl_*) that gives `bits`.
std::string Acl(const AclBits& bits);

// The whole of a file.
Bytes ReadFile(const fs::path& path);
// Writes `bytes` as the whole of a file.
void WriteFile(const fs::path& path, const Bytes& bytes);
// `bytes` as a string, for comparing small texts.
std::string Text(const Bytes& bytes);

// Skips a test of what only the POSIX build does.
#define SKIP_ON_WINDOWS()                                           \
  if (TestingWindows()) {                                           \
    GTEST_SKIP() << "a POSIX matter, not the Windows executable's"; \
  }

// Skips a test of a fault put in by LD_PRELOAD where the build cannot put one in.
#define SKIP_WITHOUT_FAULTS()                                                     \
  if (std::string(DSKTWIN_FAULTS).empty()) {                                      \
    GTEST_SKIP() << "faults are put in by LD_PRELOAD, which the sanitizers' own " \
                    "allocator does not take";                                    \
  }

// A test with a fresh folder, removed afterwards, in which the tool runs.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `name` inside the folder.
  fs::path Path(const std::string& name) const { return dir_ / name; }
  // Names in the folder, so that a temporary file left behind shows.
  std::set<std::string> Names() const;
  // Starts the tool in the folder; returns its process id, or -1.
  pid_t Start(const std::vector<std::string>& args, const RunOptions& options = {});
  // Waits for a started tool to end.
  Outcome Finish(pid_t pid);
  // Runs the tool to its end.
  Outcome Run(const std::vector<std::string>& args, const RunOptions& options = {});
  // Mounts a file system of `bytes` at `name` in the folder, taken away again when the test
  // ends; false where that is not allowed.
  bool MountSmall(const std::string& name, size_t bytes);
  // Makes a file system of `type` and `bytes` with the command `mkfs` (the image's path goes
  // last) on a loop device, and mounts it at `name` in the folder with `options`, both taken
  // away when the test ends; empty when done, else why it cannot be here.
  std::string MountLoop(const std::string& name, const std::string& mkfs, size_t bytes,
                        const std::string& type, const std::string& options = "");
  // Takes away the file system the test mounted, and its loop device.
  void Unmount();
  // Runs the tool and checks its exit status, its console bytes and an empty error stream.
  void Expect(const std::vector<std::string>& args, int status, const std::vector<Line>& lines,
              const RunOptions& options = {});

  fs::path dir_;
  int terminal_ = -1;    // the terminal's other end while a started tool writes to one
  std::string mounted_;  // a file system the test mounted, to take away
  std::string loop_;     // the loop device a test attached, to give back
};

// `bytes` and zeros after them, past what the tool holds of a pipe in memory, so that a pipe of
// them is copied on to the temporary folder.
Bytes PastMemory(const Bytes& bytes);

// What a shell command prints, its last line end dropped.
std::string Output(const std::string& command);

// The message for a base file that cannot be read.
Line CannotRead(const std::string& name);
// The message for an output file that cannot be created.
Line CannotCreate(const std::string& name);
// The message for an output file that cannot be written.
Line CannotWrite(const std::string& name);

}  // namespace dsktwin::fixture
