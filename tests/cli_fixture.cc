#include "tests/cli_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <iconv.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "system/held_base.h"

namespace dsktwin::fixture {

// Failures come back as a readable text in parentheses, so they show up in a failed comparison.
// NameInShiftJis recognises the second of these texts by its beginning, so the two must stay in
// step.
std::string Sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no Shift_JIS converter)";
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t src_left = in.size(), dst_left = out.size();
  const size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "(not Shift_JIS: " + utf8 + ")";
  // iconv lowers dst_left by what it wrote. For "ない", 6 bytes of UTF-8, the buffer has 16 bytes, 4
  // are written, 12 are left, and the string is cut to 4.
  out.resize(out.size() - dst_left);
  return out;
}

std::string NameInShiftJis(const std::string& name) {
  const std::string sjis = Sjis(name);
  return sjis.rfind("(not Shift_JIS", 0) == 0 ? name : sjis;
}

// The data alone comes to 255 x 65535 = 16711425 bytes. The seed is the file's index, so no two
// files share one.
TestSide LargestSide() {
  TestSide side;
  for (unsigned i = 0; i < 255; ++i) side.files.push_back({static_cast<uint8_t>(i), 65535});
  return side;
}

// The file holds pairs of a key and a number, and wchar counts the bytes passed to write calls,
// whether or not they reached a disk. A file that cannot be opened ends the loop at once and gives
// -1.
long long BytesWritten(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return -1;
}

// Polls with a yield instead of a sleep, to catch the process while it is still writing. The
// number of rounds is bounded, so false can also mean that the count was not reached in time.
bool WaitForWrites(pid_t pid, long long bytes) {
  for (int i = 0; i < 2000000; ++i) {
    const long long written = BytesWritten(pid);
    if (written >= bytes) return true;
    if (written < 0) return false;
    std::this_thread::yield();
  }
  return false;
}

bool TestingWindows() { return getenv("DSKTWIN_EXE") != nullptr; }

fs::path TestData() {
  const char* data = getenv("DSKTWIN_DATA");
  return data != nullptr ? fs::path(data) : fs::path(DSKTWIN_TEST_DATA);
}

namespace {

// Runs the Windows executable once before the tests, its output dropped: a fresh wine prefix is
// made on the first run, and wine tells so on the error stream. wine is kept quiet from then on.
class WinePrefixMade : public ::testing::Environment {
 public:
  // WINEDEBUG is set in the test process, so later runs inherit it; the last argument 0 keeps a
  // value the caller has already set. The wait makes sure this first run is over before a test
  // starts another.
  void SetUp() override {
    if (!TestingWindows()) return;
    // wine's own notes on the error stream would mix with the tool's, which writes none.
    setenv("WINEDEBUG", "-all", 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
      const char* runner = getenv("DSKTWIN_RUNNER");
      execlp(runner != nullptr ? runner : "wine", runner != nullptr ? runner : "wine",
             getenv("DSKTWIN_EXE"), static_cast<char*>(nullptr));
      // _exit leaves without running the exit handlers and without flushing the stdio buffers
      // copied from the parent, which would print pending test output twice.
      _exit(127);
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
  }
};

::testing::Environment* const kWinePrefixMade =
    ::testing::AddGlobalTestEnvironment(new WinePrefixMade);

}  // namespace

std::string Console(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) out += line.bytes + (TestingWindows() ? "\r\n" : "\n");
  return out;
}

// A path that cannot be opened gives empty bytes, just as an empty file does. A test that expects
// an empty file has to check separately that it exists.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The assertion returns from this function alone: the test is marked as failed, but its body
// carries on after the call.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

void CliTest::SetUp() {
  // A feeder of a pipe that the tool closes early sees the error, not the end of the tests.
  signal(SIGPIPE, SIG_IGN);
  dir_ = MakeTestFolder("cli");
  ASSERT_FALSE(dir_.empty()) << strerror(errno);
}

// The path is recorded after the mount has succeeded, so Unmount does not act on a plain folder.
// There is room for one path, so a test holds one mount at a time.
bool CliTest::MountSmall(const std::string& name, size_t bytes) {
  fs::create_directory(Path(name));
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("none", Path(name).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  mounted_ = Path(name);
  return true;
}

std::string CliTest::MountLoop(const std::string& name, const std::string& mkfs, size_t bytes,
                               const std::string& type, const std::string& options) {
  if (geteuid() != 0) return "mounting a file system of its own takes root";
  if (access("/dev/loop-control", W_OK) != 0) return "no loop devices here";
  // The command may carry options: for "mkfs.ext4 -q" the part before the first space,
  // "mkfs.ext4", is what is looked up.
  const std::string tool = mkfs.substr(0, mkfs.find(' '));
  if (system(("command -v " + tool + " losetup >/dev/null 2>&1").c_str()) != 0)
    return tool + " and losetup are needed to make a file system";
  const std::string image = Path(name + ".img").string();
  if (system(("truncate -s " + std::to_string(bytes) + " '" + image + "' && " + mkfs + " '" +
              image + "' >/dev/null 2>&1")
                 .c_str()) != 0)
    return tool + " could not make a file system";
  // A container may show loop devices that it cannot attach or mount.
  const std::string loop = Output("losetup -f --show '" + image + "' 2>/dev/null");
  if (loop.rfind("/dev/loop", 0) != 0) return "no loop device could be attached here";
  // Recorded before the mount is tried, so that Unmount detaches the device even when mounting
  // fails.
  loop_ = loop;
  fs::create_directory(Path(name));
  if (mount(loop.c_str(), Path(name).c_str(), type.c_str(), 0, options.c_str()) != 0)
    return "a loop device could not be mounted as " + type + ": " + strerror(errno);
  mounted_ = Path(name);
  return "";
}

struct stat StatOf(const fs::path& path) {
  struct stat st = {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::map<std::string, std::string> AttributesOf(const fs::path& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  const ssize_t size = llistxattr(path.c_str(), names, sizeof(names));
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t n = lgetxattr(path.c_str(), names + at, value, sizeof(value));
    attributes[names + at] = n < 0 ? "(unreadable)" : std::string(value, static_cast<size_t>(n));
  }
  return attributes;
}

std::string Acl(const AclBits& bits) {
  const auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
    std::string bytes;
    for (int i = 0; i < 2; ++i) bytes += static_cast<char>(tag >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes += static_cast<char>(perm >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(id >> (8 * i));
    return bytes;
  };
  // The tags of the kernel's ACL entries, and the id of an entry that names nobody.
  constexpr uint16_t kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10, kOthers = 0x20;
  constexpr uint32_t kNoId = 0xFFFFFFFF;
  std::string acl = {2, 0, 0, 0};  // version 2
  acl += entry(kOwner, bits.owner, kNoId);
  acl += entry(kUser, bits.other_user, kOtherUser);
  acl += entry(kGroup, bits.group, kNoId);
  acl += entry(kMask, bits.mask, kNoId);
  acl += entry(kOthers, bits.others, kNoId);
  return acl;
}

Bytes PastMemory(const Bytes& bytes) {
  Bytes longer = bytes;
  // Shorter input grows to one byte past the limit; input already longer keeps its size and
  // content.
  longer.resize(std::max(bytes.size(), kHeldInMemory + 1), 0);
  return longer;
}

// Every line feed at the end is dropped, not just one. A command that cannot be started gives an
// empty string, which MountLoop's check for a device name then turns down.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[256];
  while (fgets(buf, sizeof(buf), pipe) != nullptr) out += buf;
  pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The file system goes before the loop device, which it keeps in use. MNT_DETACH takes the mount
// out of the tree even while something is still using it. Clearing both names makes a second call
// harmless, as when a test unmounts and TearDown follows.
void CliTest::Unmount() {
  if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  mounted_.clear();
  if (!loop_.empty()) {
    EXPECT_EQ(system(("losetup -d " + loop_).c_str()), 0);
  }
  loop_.clear();
}

// Unmounting comes first, since a mount point cannot be removed while it is in use. The owner's
// rights are put back because a test may have taken them from the folder, and the error code keeps
// a failed cleanup from throwing.
void CliTest::TearDown() {
  Unmount();
  std::error_code ignored;
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
  // The console files of the runs stand beside the folder.
  for (const char* kept : {".stdout", ".stderr"}) fs::remove(dir_.string() + kept, ignored);
}

// Lists the top level alone; what lies inside a subfolder does not show.
std::set<std::string> CliTest::Names() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
  return names;
}

// The environment the tool runs in: this process's, with a UTF-8 locale, as most users have,
// unless the test sets its own, and with what `options` set or unset.
static std::vector<std::string> ToolEnvironment(const RunOptions& options) {
  std::map<std::string, std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    const size_t equals = setting.find('=');
    if (equals != std::string::npos)
      settings[setting.substr(0, equals)] = setting.substr(equals + 1);
  }
  settings["LC_ALL"] = "C.UTF-8";
  if (!options.fault.empty()) {
    settings["DSKTWIN_FAULT"] = options.fault;
    settings["LD_PRELOAD"] = DSKTWIN_FAULTS;
  }
  for (const std::string& setting : options.env) {
    const size_t equals = setting.find('=');
    if (equals == std::string::npos)
      settings.erase(setting);
    else
      settings[setting.substr(0, equals)] = setting.substr(equals + 1);
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

// In the child, between fork and exec: sets up what `options` ask for, by system calls alone;
// false when it cannot. The tests run threads (a FIFO's feeder), and a lock one of them held at
// the fork, the allocator's, would never be let go in the child.
static bool Prepare(const RunOptions& options) {
  const struct rlimit limit = {options.file_limit, options.file_limit};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  const struct rlimit stack = {options.stack_limit, options.stack_limit};
  if (options.stack_limit != RLIM_INFINITY && setrlimit(RLIMIT_STACK, &stack) != 0) return false;
  if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
  for (int signal : options.ignored_signals) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(signal, &ignore, nullptr) != 0) return false;
  }
  // The exec keeps this process's id, so these are the names the tool tries first.
  char name[64];
  for (int i = 0; i < options.stale_temporaries; ++i) {
    snprintf(name, sizeof(name), ".dsktwin-%ld-%d.tmp", static_cast<long>(getpid()), i);
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || write(fd, "stale", 5) != 5 || close(fd) != 0) return false;
  }
  // An empty folder over this process's descriptors in /proc, seen by it alone.
  snprintf(name, sizeof(name), "/proc/%ld/fd", static_cast<long>(getpid()));
  if ((options.hide_descriptors || options.full_tmp) &&
      (unshare(CLONE_NEWNS) != 0 ||
       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
    return false;
  if (options.hide_descriptors && mount("none", name, "tmpfs", 0, nullptr) != 0) return false;
  // The folder the tool runs in stays where it is: the tool reaches it by its working folder.
  if (options.full_tmp && mount("none", "/tmp", "tmpfs", MS_RDONLY, "size=4k") != 0) return false;
  if (options.uid != 0 && geteuid() == 0 &&
      (setgroups(options.groups.size(), options.groups.data()) != 0 || setgid(options.uid) != 0 ||
       setuid(options.uid) != 0))
    return false;
  return true;
}

pid_t CliTest::Start(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string out_path = dir_.string() + ".stdout", err_path = dir_.string() + ".stderr";
  // Everything the child needs is made here, before the fork: it allocates nothing itself.
  const std::string& out_file = options.stdout_path.empty() ? out_path : options.stdout_path;
  // The tool is opened before a file system may cover the folder it was built in.
  // Faults go in by LD_PRELOAD, which only the tool linked with the shared C library takes.
  const char* binary = options.fault.empty() ? DSKTWIN_BINARY : DSKTWIN_DYNAMIC_BINARY;
  const bool windows = TestingWindows();
  std::vector<std::string> command = {binary};
  if (windows) {
    const char* runner = getenv("DSKTWIN_RUNNER");
    command = {runner != nullptr ? runner : "wine", getenv("DSKTWIN_EXE")};
  }
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = ToolEnvironment(options);
  std::vector<char*> envp;
  for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);
  int terminal = -1;
  if (options.terminal) {
    // A raw terminal passes the tool's bytes through as written.
    struct termios raw;
    if (openpty(&terminal_, &terminal, nullptr, nullptr, nullptr) != 0) return -1;
    if (tcgetattr(terminal, &raw) != 0) return -1;
    cfmakeraw(&raw);
    if (tcsetattr(terminal, TCSANOW, &raw) != 0) return -1;
  }
  const pid_t pid = fork();
  if (pid != 0) {
    if (terminal >= 0) close(terminal);
    return pid;
  }
  int out = terminal >= 0 ? terminal : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (options.deleted_stdout && unlink(out_file.c_str()) != 0) _exit(127);
  int pipe_ends[2];
  if (options.closed_pipe) {
    if (pipe(pipe_ends) != 0) _exit(127);
    close(pipe_ends[0]);
    out = pipe_ends[1];
  }
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0)
    _exit(127);
  if (options.closed_stdin) close(0);
  // The tool starts as it would from a shell, whatever the tests ignore.
  signal(SIGPIPE, SIG_DFL);
  const int tool = windows ? -1 : open(binary, O_RDONLY | O_CLOEXEC);
  if (chdir(dir_.c_str()) != 0 || !Prepare(options)) _exit(127);
  if (tool >= 0) fexecve(tool, argv.data(), envp.data());
  // A runner is found on the PATH as the shell finds it.
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

Outcome CliTest::Finish(pid_t pid) {
  const std::string out_path = dir_.string() + ".stdout", err_path = dir_.string() + ".stderr";
  Outcome outcome;
  int wstatus = 0;
  // A start that failed yields the default outcome with status -1, which matches no exit status.
  if (pid < 0 || waitpid(pid, &wstatus, 0) != pid) return outcome;
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
  if (terminal_ >= 0) {
    // What the tool wrote waits in the terminal until read; then the closed end reads as an error.
    char buf[4096];
    ssize_t k;
    while ((k = read(terminal_, buf, sizeof(buf))) > 0) outcome.out.append(buf, k);
    close(terminal_);
    terminal_ = -1;
  } else {
    // When the output went to stdout_path or a closed pipe, this is empty and the test has to look
    // there itself.
    outcome.out = Text(ReadFile(out_path));
  }
  outcome.err = Text(ReadFile(err_path));
  fs::remove(out_path);
  fs::remove(err_path);
  return outcome;
}

Outcome CliTest::Run(const std::vector<std::string>& args, const RunOptions& options) {
  Outcome outcome = Finish(Start(args, options));
  // The tool exits with 0 or 255 only: a 1 with nothing written is wine failing to start it, as
  // it now and then does on a loaded machine, and the run is made again once.
  if (TestingWindows() && outcome.status == 1 && outcome.out.empty())
    outcome = Finish(Start(args, options));
  return outcome;
}

// These checks do not stop at the first mismatch, so one failing run reports status, output and
// errors together.
void CliTest::Expect(const std::vector<std::string>& args, int status,
                     const std::vector<Line>& lines, const RunOptions& options) {
  const Outcome outcome = Run(args, options);
  EXPECT_EQ(outcome.status, status);
  EXPECT_EQ(outcome.out, Console(lines));
  EXPECT_EQ(outcome.err, "");
}

std::string WhyNotAsOtherUser(const fs::path& folder) {
  const std::string user = "to run the tool as user " + std::to_string(kOtherUser);
  if (geteuid() != 0) return "needs root " + user;
  // The tool is opened before the user changes, so only its mode counts, not the path to it:
  // the tree may lie in a home that no other user reaches.
  struct stat tool;
  if (stat(DSKTWIN_BINARY, &tool) != 0)
    return std::string("cannot look at the tool: ") + strerror(errno);
  if ((tool.st_mode & S_IXOTH) == 0) return "the tool's mode lets no other user run it";
  // The child tells which call failed, and its errno, so that a skip says what the machine lacks.
  const char* const calls[] = {"setgid", "setuid", "reaching the test folder"};
  int told[2];
  if (pipe(told) != 0) return std::string("needs a pipe ") + user;
  const std::string path = folder.string();
  const pid_t pid = fork();
  if (pid == 0) {
    close(told[0]);
    int failed[2] = {-1, 0};
    if (setgid(kOtherUser) != 0)
      failed[0] = 0;
    else if (setuid(kOtherUser) != 0)
      failed[0] = 1;
    else if (access(path.c_str(), W_OK | X_OK) != 0)
      failed[0] = 2;
    failed[1] = errno;
    const bool sent = failed[0] < 0 || write(told[1], failed, sizeof(failed)) == sizeof(failed);
    _exit(failed[0] < 0 && sent ? 0 : 1);
  }
  close(told[1]);
  int failed[2] = {-1, 0};
  const bool heard = pid > 0 && read(told[0], failed, sizeof(failed)) == sizeof(failed);
  close(told[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return "cannot start a child " + user;
  if (heard && failed[0] >= 0 && failed[0] < 3)
    return "needs " + user + ", but " + calls[failed[0]] + " failed: " + strerror(failed[1]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "a child could not tell " + user;
  return "";
}

std::string MakeTestFolder(const std::string& name) {
  // A run of the tests, given a folder of its own, leaves nothing among other runs' files.
  const char* tmpdir = getenv("TMPDIR");
  std::string pattern = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  pattern += "/dsktwin-" + name + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

std::string WhyNoMounts() {
  if (geteuid() != 0) return "mounting a file system takes root";
  const std::string made = MakeTestFolder("mount");
  if (made.empty()) return std::string("no folder to mount on: ") + strerror(errno);
  const char* folder = made.c_str();
  const bool mounted = mount("none", folder, "tmpfs", 0, "size=4096") == 0;
  const std::string why = mounted ? "" : std::string("mounting a tmpfs failed: ") + strerror(errno);
  if (mounted) umount2(folder, 0);
  rmdir(folder);
  return why;
}

std::string WhyNoPrivateMounts() {
  // The child tells which call failed, and its errno, so that a skip says what the machine lacks.
  const char* const calls[] = {"unshare(CLONE_NEWNS)", "making / a private mount",
                               "mounting a tmpfs on /tmp"};
  int told[2];
  if (pipe(told) != 0) return "needs a pipe to learn whether a file system can be mounted";
  const pid_t pid = fork();
  if (pid == 0) {
    close(told[0]);
    // The steps are tried in order and stop at the first failure, whose number picks the text: 2
    // gives calls[1], "making / a private mount". 0 means that all three worked.
    const int failed = unshare(CLONE_NEWNS) != 0                                         ? 1
                       : mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ? 2
                       : mount("none", "/tmp", "tmpfs", 0, "size=4096") != 0             ? 3
                                                                                         : 0;
    const int report[2] = {failed, errno};
    _exit(write(told[1], report, sizeof(report)) == sizeof(report) ? 0 : 1);
  }
  // With the parent's writing end closed, a child that dies without reporting, or a fork that
  // failed, makes the read return short instead of blocking.
  close(told[1]);
  int report[2] = {0, 0};
  const bool heard = read(told[0], report, sizeof(report)) == sizeof(report);
  close(told[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !heard)
    return "needs to fork a process that can tell whether a file system can be mounted";
  if (report[0] == 0) return "";
  return std::string("needs to mount a file system, and ") + calls[report[0] - 1] +
         " failed: " + strerror(report[1]) +
         (report[0] == 2 ? " (/ is no mount point, as in a chroot)" : "");
}

// The three parts are converted separately, so a name without a Shift_JIS form, such as
// "café.fds", stays as given while the text around it is still converted.
Line CannotRead(const std::string& name) { return {"ファイル ", name, " が読み込めません。"}; }
Line CannotCreate(const std::string& name) { return {"ファイル ", name, " が作成できません。"}; }
Line CannotWrite(const std::string& name) { return {"ファイル ", name, " に書き込めません。"}; }

}  // namespace dsktwin::fixture
