// The built tool replacing an output the way a careful user expects: links followed and never
// replaced, an existing file that stays the same file where a rename would show, nothing left
// behind on a signal, errors found before any work, a console that may fail, and small limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

using namespace fixture;

// The output: how it is written, kept safe and replaced.
class OutputTest : public CliTest {};

const TestSide kSide = {{{0x10, 3}, {0x11, 300}}, true, {0x12, 4}};

TEST_F(OutputTest, OutputThatIsALinkStaysALink) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  WriteFile(Path("target.mgd"), {'o', 'l', 'd'});
  fs::create_symlink("target.mgd", Path("link.mgd"));
  const ino_t target = StatOf(Path("target.mgd")).st_ino;
  Expect({"side.fds", "link.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_TRUE(fs::is_symlink(Path("link.mgd")));
  EXPECT_EQ(fs::read_symlink(Path("link.mgd")), "target.mgd");
  EXPECT_EQ(ReadFile(Path("target.mgd")), Mgd1Image(kSide));
  // The file it points to is replaced as it would be if named itself: renamed into place.
  EXPECT_NE(StatOf(Path("target.mgd")).st_ino, target);

  // A link to nothing gets its target, as a plain open for writing makes it; a run that fails
  // takes the target away again.
  fs::create_symlink("made.mgd", Path("dangling.mgd"));
  Bytes cut = FdsFile(kSide);
  cut.resize(100);
  WriteFile(Path("cut.fds"), cut);
  Expect({"cut.fds", "dangling.mgd"}, 255,
         {kBanner, kToMgd1, "ファイル cut.fds が途中で終わっています。"});
  EXPECT_FALSE(fs::exists(Path("made.mgd")));
  Expect({"side.fds", "dangling.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(fs::read_symlink(Path("dangling.mgd")), "made.mgd");
  EXPECT_EQ(ReadFile(Path("made.mgd")), Mgd1Image(kSide));

  // A link to a file that has no name any more, as /dev/stdout is when standard output is a
  // deleted file: the image goes to that file, and the link stays.
  fs::create_symlink("/proc/self/fd/1", Path("stdout.mgd"));
  RunOptions deleted;
  deleted.stdout_path = Path("console.txt");
  deleted.deleted_stdout = true;
  EXPECT_EQ(Run({"side.fds", "stdout.mgd"}, deleted).status, 0);
  EXPECT_EQ(fs::read_symlink(Path("stdout.mgd")), "/proc/self/fd/1");

  // A target of one character is read whole, as any other.
  fs::create_symlink("t", Path("short.mgd"));
  Expect({"side.fds", "short.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(fs::read_symlink(Path("short.mgd")), "t");
  EXPECT_EQ(ReadFile(Path("t")), Mgd1Image(kSide));
  EXPECT_EQ(Names(),
            (std::set<std::string>{"cut.fds", "dangling.mgd", "link.mgd", "made.mgd", "short.mgd",
                                   "side.fds", "stdout.mgd", "t", "target.mgd"}));
}

TEST_F(OutputTest, ChainOfLinksIsFollowedAsFarAsTheKernelFollowsOne) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  // link-0 leads through `count` links in all to `end`: 40 are followed, as an open follows
  // them; one more is refused, as an open refuses it.
  const auto chain = [this](const std::string& name, int count, const std::string& end) {
    fs::create_directory(Path(name));
    for (int i = 0; i < count; ++i)
      fs::create_symlink(i + 1 < count ? "link-" + std::to_string(i + 1) : end,
                         Path(name) / ("link-" + std::to_string(i)));
  };
  chain("forty", 40, "target.mgd");
  WriteFile(Path("forty/target.mgd"), {'o', 'l', 'd'});
  Expect({"side.fds", "forty/link-0"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("forty/target.mgd")), Mgd1Image(kSide));
  chain("more", 41, "target.mgd");
  WriteFile(Path("more/target.mgd"), {'o', 'l', 'd'});
  Expect({"side.fds", "more/link-0"}, 255,
         {kBanner, CannotCreate("more/link-0"), kUsage1, kUsage2});
  EXPECT_EQ(Text(ReadFile(Path("more/target.mgd"))), "old");
}

TEST_F(OutputTest, LinkInAStickyFolderIsFollowedOnlyByTheStrictestRule) {
  SKIP_ON_WINDOWS();
  const char* const kSetting = "/proc/sys/fs/protected_symlinks";
  std::ifstream setting(kSetting);
  int protected_links = 0;
  if (!(setting >> protected_links)) GTEST_SKIP() << "the system does not say how it treats links";
  WriteFile(Path("side.fds"), FdsFile(kSide));
  fs::create_directory(Path("shared"));
  fs::permissions(Path("shared"), fs::perms::all | fs::perms::sticky_bit);
  WriteFile(Path("secret"), {'r', 'o', 'o', 't'});
  fs::permissions(Path("secret"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(Path("secret"), Path("shared/out.mgd"));
  fs::create_symlink(Path("made.mgd"), Path("shared/dangling.mgd"));
  fs::create_symlink(Path("mine.mgd"), Path("shared/own.mgd"));
  // The links must be another user's, which takes the privilege to give them away.
  SKIP_UNLESS(lchown(Path("shared/out.mgd").c_str(), kOtherUser, kOtherUser) == 0 &&
                      lchown(Path("shared/dangling.mgd").c_str(), kOtherUser, kOtherUser) == 0
                  ? ""
                  : "needs the privilege to give a link to another user");
  // Whatever the system's setting, where it can be changed here, and as it was after.
  std::vector<int> settings = {protected_links};
  if (std::ofstream(kSetting) << protected_links) settings = {0, 1};
  for (const int value : settings) {
    SCOPED_TRACE(value);
    std::ofstream(kSetting) << value;
    Expect({"side.fds", "shared/out.mgd"}, 255,
           {kBanner, CannotCreate("shared/out.mgd"), kUsage1, kUsage2});
    Expect({"side.fds", "shared/dangling.mgd"}, 255,
           {kBanner, CannotCreate("shared/dangling.mgd"), kUsage1, kUsage2});
  }
  std::ofstream(kSetting) << protected_links;
  EXPECT_EQ(Text(ReadFile(Path("secret"))), "root");
  EXPECT_FALSE(fs::exists(Path("made.mgd")));
  EXPECT_TRUE(fs::is_symlink(Path("shared/out.mgd")));
  // A link of the user's own there is followed.
  Expect({"side.fds", "shared/own.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("mine.mgd")), Mgd1Image(kSide));
  // In a sticky folder of another user's, the user's own link and the folder's owner's are
  // followed, each by one of the two: the owner's may not be steered by anyone but the owner.
  ASSERT_EQ(lchown(Path("shared").c_str(), kOtherUser, kOtherUser), 0);
  fs::remove(Path("mine.mgd"));
  fs::create_symlink(Path("owners.mgd"), Path("shared/owners-link.mgd"));
  ASSERT_EQ(lchown(Path("shared/owners-link.mgd").c_str(), kOtherUser, kOtherUser), 0);
  for (const char* link : {"shared/own.mgd", "shared/owners-link.mgd"}) {
    SCOPED_TRACE(link);
    Expect({"side.fds", link}, 0, {kBanner, kToMgd1, kDone});
  }
  EXPECT_EQ(ReadFile(Path("mine.mgd")), Mgd1Image(kSide));
  EXPECT_EQ(ReadFile(Path("owners.mgd")), Mgd1Image(kSide));
  EXPECT_EQ(Text(ReadFile(Path("secret"))), "root");
}

// The file flags of `path` that its owner may set, and those of no copy on write, no
// compression and data journalling, or -1 where they cannot be read.
int FlagsOf(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = -1;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) close(fd);
  return flags < 0
             ? flags
             : flags & (FS_FL_USER_MODIFIABLE | FS_NOCOW_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL);
}

void SetFlags(const fs::path& path, int flags) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  int now = 0;
  ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &now), 0);
  now |= flags;
  EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &now), 0) << strerror(errno);
  close(fd);
}

// The project and extent size hint of `path`, as its extended flags tell them; empty where they
// cannot be read.
std::string ProjectOf(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  struct fsxattr x = {};
  const bool read = fd >= 0 && ioctl(fd, FS_IOC_FSGETXATTR, &x) == 0;
  if (fd >= 0) close(fd);
  return read ? std::to_string(x.fsx_projid) + "/" + std::to_string(x.fsx_extsize) : "";
}

void SetProject(const fs::path& path, uint32_t project, uint32_t extent_size) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  struct fsxattr x = {};
  ASSERT_EQ(ioctl(fd, FS_IOC_FSGETXATTR, &x), 0);
  x.fsx_projid = project;
  x.fsx_extsize = extent_size;
  x.fsx_xflags |= FS_XFLAG_EXTSIZE;
  EXPECT_EQ(ioctl(fd, FS_IOC_FSSETXATTR, &x), 0) << strerror(errno);
  close(fd);
}

// No dump, no access times, synchronous writes, undeletable, secure deletion: flags an owner sets
// with chattr +dASus.
constexpr int kFlags = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_UNRM_FL | FS_SECRM_FL;

// A file capability (revision 2, effective) that permits binding low ports.
constexpr char kCapability[20] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x04};

TEST_F(OutputTest, ExistingOutputKeepsWhatItCarries) {
  SKIP_ON_WINDOWS();
  fs::permissions(dir_, fs::perms::all);
  SKIP_UNLESS(WhyNotAsOtherUser(dir_));
  WriteFile(Path("side.fds"), FdsFile(kSide));
  const struct {
    const char* name;
    std::string output;
    std::function<void()> setup;
    uid_t run_as;     // 0 for the caller
    bool same_inode;  // the old file takes the image in place; else a new one is renamed over it
  } cases[] = {
      {"another hard link", "linked.mgd",
       [this] { fs::create_hard_link(Path("linked.mgd"), Path("other.mgd")); }, 0, true},
      {"another owner, given back by root", "theirs.mgd",
       [this] { ASSERT_EQ(chown(Path("theirs.mgd").c_str(), kOtherUser, kOtherUser), 0); }, 0,
       false},
      {"another group alone, given back by root", "group.mgd",
       [this] { ASSERT_EQ(chown(Path("group.mgd").c_str(), 0, kOtherUser), 0); }, 0, false},
      {"another owner, who stays", "roots.mgd",
       [this] { fs::permissions(Path("roots.mgd"), fs::perms::all); }, kOtherUser, true},
      {"set-user-ID of another user", "setuid.mgd",
       [this] {
         ASSERT_EQ(chown(Path("setuid.mgd").c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(chmod(Path("setuid.mgd").c_str(), 04755), 0);
       },
       0, false},
      {"an ACL", "acl.mgd",
       [this] {
         const std::string acl = Acl({6, 6, 4, 6, 4});
         ASSERT_EQ(setxattr(Path("acl.mgd").c_str(), "system.posix_acl_access", acl.data(),
                            acl.size(), 0),
                   0);
       },
       0, false},
      // The ACL among other attributes, listed wherever the file system lists it, is still
      // found to be the old file's own.
      {"an ACL after another attribute", "acl-second.mgd",
       [this] {
         const std::string path = Path("acl-second.mgd").string();
         const std::string acl = Acl({6, 6, 4, 6, 4});
         ASSERT_EQ(setxattr(path.c_str(), "user.first", "1", 1, 0), 0);
         ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
         ASSERT_EQ(setxattr(path.c_str(), "user.last", "2", 1, 0), 0);
       },
       0, false},
      // Several, of names of different lengths and an empty value, so that each is read whole.
      {"extended attributes", "xattr.mgd",
       [this] {
         const std::string path = Path("xattr.mgd").string();
         ASSERT_EQ(setxattr(path.c_str(), "user.dsktwin", "kept", 4, 0), 0);
         ASSERT_EQ(setxattr(path.c_str(), "user.e", "", 0, 0), 0);
         ASSERT_EQ(setxattr(path.c_str(), "user.a.longer.name", "x", 1, 0), 0);
       },
       0, false},
      {"a folder that may not be written", "shut/out.mgd",
       [this] {
         ASSERT_EQ(chown(Path("shut/out.mgd").c_str(), kOtherUser, kOtherUser), 0);
         fs::permissions(Path("shut"), fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
       },
       kOtherUser, true},
      {"a folder that may not be read", "unread/out.mgd",
       [this] {
         ASSERT_EQ(chown(Path("unread/out.mgd").c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(chown(Path("unread").c_str(), kOtherUser, kOtherUser), 0);
         fs::permissions(Path("unread"),
                         fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_exec);
       },
       kOtherUser, false},
      {"a sticky folder, the caller's own file", "own-sticky/out.mgd",
       [this] { fs::permissions(Path("own-sticky"), fs::perms::all | fs::perms::sticky_bit); }, 0,
       false},
      {"an ordinary user's own set-user-ID file", "setuid-own.mgd",
       [this] {
         ASSERT_EQ(chown(Path("setuid-own.mgd").c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(chmod(Path("setuid-own.mgd").c_str(), 04755), 0);
       },
       kOtherUser, false},
      {"an ordinary user's own set-group-ID file", "setgid-own.mgd",
       [this] {
         ASSERT_EQ(chown(Path("setgid-own.mgd").c_str(), kOtherUser, kOtherUser), 0);
         ASSERT_EQ(chmod(Path("setgid-own.mgd").c_str(), 02750), 0);
       },
       kOtherUser, false},
      {"no ACL in a folder whose default ACL the new file would take", "acl-default/out.mgd",
       [this] {
         const std::string acl = Acl({6, 6, 4, 6, 4});
         ASSERT_EQ(setxattr(Path("acl-default").c_str(), "system.posix_acl_default", acl.data(),
                            acl.size(), 0),
                   0);
         ASSERT_EQ(chmod(Path("acl-default/out.mgd").c_str(), 0640), 0);
       },
       0, false},
      {"file flags", "flags.mgd", [this] { SetFlags(Path("flags.mgd"), kFlags); }, 0, false},
      {"file flags, in place", "flags-linked.mgd",
       [this] {
         fs::create_hard_link(Path("flags-linked.mgd"), Path("flags-other.mgd"));
         SetFlags(Path("flags-linked.mgd"), kFlags);
       },
       0, true},
      {"a capability", "capability.mgd",
       [this] {
         ASSERT_EQ(setxattr(Path("capability.mgd").c_str(), "security.capability", kCapability,
                            sizeof(kCapability), 0),
                   0);
       },
       0, false},
      {"a capability, in place", "capability-linked.mgd",
       [this] {
         fs::create_hard_link(Path("capability-linked.mgd"), Path("capability-other.mgd"));
         ASSERT_EQ(setxattr(Path("capability-linked.mgd").c_str(), "security.capability",
                            kCapability, sizeof(kCapability), 0),
                   0);
       },
       0, true},
      {"a sticky folder", "sticky/out.mgd",
       [this] {
         fs::permissions(Path("sticky/out.mgd"), fs::perms::all);
         fs::permissions(Path("sticky"), fs::perms::all | fs::perms::sticky_bit);
       },
       kOtherUser, true},
  };
  fs::create_directory(Path("shut"));
  fs::create_directory(Path("sticky"));
  fs::create_directory(Path("own-sticky"));
  fs::create_directory(Path("acl-default"));
  fs::create_directory(Path("unread"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(c.output), {'o', 'l', 'd'});
    c.setup();
    const struct stat before = StatOf(Path(c.output));
    const std::map<std::string, std::string> attributes = AttributesOf(Path(c.output));
    const int flags = FlagsOf(Path(c.output));
    RunOptions options;
    options.uid = c.run_as;
    // An image that cannot wait beside the output waits in /tmp when TMPDIR does not serve.
    options.env = {"TMPDIR=" + Path("missing").string()};
    Expect({"side.fds", c.output}, 0, {kBanner, kToMgd1, kDone}, options);
    EXPECT_EQ(ReadFile(Path(c.output)), Mgd1Image(kSide));
    const struct stat after = StatOf(Path(c.output));
    if (c.same_inode) {
      EXPECT_EQ(after.st_ino, before.st_ino);
    } else {
      EXPECT_NE(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(AttributesOf(Path(c.output)), attributes);
    EXPECT_EQ(FlagsOf(Path(c.output)), flags);
  }
  for (const char* other : {"other.mgd", "flags-other.mgd", "capability-other.mgd"})
    EXPECT_EQ(ReadFile(Path(other)), Mgd1Image(kSide)) << other;
  EXPECT_EQ(Names(), (std::set<std::string>{"acl-default",
                                            "acl-second.mgd",
                                            "acl.mgd",
                                            "capability-linked.mgd",
                                            "capability-other.mgd",
                                            "capability.mgd",
                                            "flags-linked.mgd",
                                            "flags-other.mgd",
                                            "flags.mgd",
                                            "group.mgd",
                                            "linked.mgd",
                                            "other.mgd",
                                            "own-sticky",
                                            "roots.mgd",
                                            "setgid-own.mgd",
                                            "setuid-own.mgd",
                                            "setuid.mgd",
                                            "shut",
                                            "side.fds",
                                            "sticky",
                                            "theirs.mgd",
                                            "unread",
                                            "xattr.mgd"}));
}

TEST_F(OutputTest, FlagsOfEveryKindAreCarriedToTheNewFile) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  // btrfs: no copy on write, set while the file is empty as it must be, and no compression.
  // XFS: a project and an extent size hint, which only the extended flags hold.
  const struct {
    const char* name;
    std::string mkfs;
    size_t bytes;
    std::string type;
    std::function<void(const fs::path&)> setup;  // makes the output `out.mgd` in the folder
  } cases[] = {
      {"btrfs, no copy on write and no compression", "mkfs.btrfs -q -f", size_t{128} << 20, "btrfs",
       [](const fs::path& f) {
         WriteFile(f / "out.mgd", {});
         SetFlags(f / "out.mgd", FS_NOCOW_FL | FS_NOCOMP_FL);
       }},
      {"XFS, a project and an extent size hint", "mkfs.xfs -q -f", size_t{320} << 20, "xfs",
       [](const fs::path& f) {
         WriteFile(f / "out.mgd", {});
         SetProject(f / "out.mgd", 42, 1 << 20);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SKIP_UNLESS(MountLoop("fs", c.mkfs, c.bytes, c.type));
    const fs::path folder = Path("fs");
    c.setup(folder);
    std::ofstream(folder / "out.mgd", std::ios::binary | std::ios::app) << "old";
    const struct stat before = StatOf(folder / "out.mgd");
    const int flags = FlagsOf(folder / "out.mgd");
    const std::string project = ProjectOf(folder / "out.mgd");
    Expect({"side.fds", "fs/out.mgd"}, 0, {kBanner, kToMgd1, kDone});
    EXPECT_EQ(ReadFile(folder / "out.mgd"), Mgd1Image(kSide));
    // A new file, renamed over the old one, took them all.
    EXPECT_NE(StatOf(folder / "out.mgd").st_ino, before.st_ino);
    EXPECT_EQ(FlagsOf(folder / "out.mgd"), flags);
    EXPECT_EQ(ProjectOf(folder / "out.mgd"), project);
    Unmount();
    fs::remove_all(folder);
    fs::remove(Path("fs.img"));
  }
}

TEST_F(OutputTest, OutputThatIsStandardOutputGetsTheImageAlone) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  WriteFile(Path("log"), {'l', 'o', 'g', '\n'});
  const std::string tool = std::string("'") + DSKTWIN_BINARY + "' side.fds ";
  const struct {
    const char* name;
    std::string command;  // run in the folder, the console lines to `err` unless it is the image
    std::string file;     // where the image goes
    Bytes before;         // what stands in it before the image
    bool console;         // the console lines reach `err`; else no line is written anywhere
  } cases[] = {
      {"a file", tool + "/dev/stdout 2>err >file", "file", {}, true},
      {"a file by the descriptor", tool + "/proc/self/fd/1 2>err >file", "file", {}, true},
      {"the file by its own name", tool + "file 2>err >file", "file", {}, true},
      {"a pipe", tool + "/dev/stdout 2>err | cat >piped", "piped", {}, true},
      {"a log appended to", tool + "/dev/stdout 2>err >>log", "log", {'l', 'o', 'g', '\n'}, true},
      // The error stream is the image too: the console stays silent rather than write into it.
      {"a file, errors too", tool + "/dev/stdout >file 2>&1", "file", {}, false},
      {"both streams at once", "exec >both 2>&1; " + tool + "/dev/stdout", "both", {}, false},
      {"the file by its name, errors too", tool + "file >file 2>&1", "file", {}, false},
      {"a pipe, errors too", tool + "/dev/stdout 2>&1 | cat >piped", "piped", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Path("err"));
    const std::string run = "cd '" + dir_.string() + "' && LC_ALL=C.UTF-8 " + c.command;
    ASSERT_EQ(system(run.c_str()), 0) << run;
    EXPECT_EQ(Hex(ReadFile(Path(c.file))), Hex(Join(c.before, Mgd1Image(kSide))));
    if (c.console) {
      EXPECT_EQ(Text(ReadFile(Path("err"))), Console({kBanner, kToMgd1, kDone}));
    }
    EXPECT_EQ(fs::exists(Path("err")), c.console);
  }
  // A run that fails tells by its exit status alone.
  const std::string failing =
      "cd '" + dir_.string() + "' && '" + DSKTWIN_BINARY + "' missing.fds /dev/stdout >file 2>&1";
  const int status = system(failing.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(ReadFile(Path("file")).empty());
}

TEST_F(OutputTest, NewOutputTakesTheUsersMask) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  for (const int mask : {022, 027, 077}) {
    SCOPED_TRACE(mask);
    RunOptions options;
    options.umask = mask;
    fs::remove(Path("new.mgd"));
    Expect({"side.fds", "new.mgd"}, 0, {kBanner, kToMgd1, kDone}, options);
    EXPECT_EQ(StatOf(Path("new.mgd")).st_mode & 07777, 0666u & ~static_cast<unsigned>(mask));
  }
}

TEST_F(OutputTest, TemporaryNamesThatAreTakenAreLeftAlone) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  // The first name taken: the next one serves, and the stale file stays as it was.
  RunOptions one;
  one.stale_temporaries = 1;
  Expect({"side.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}, one);
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(kSide));
  std::set<std::string> names = Names();
  ASSERT_EQ(names.size(), 3u);
  names.erase("out.mgd");
  names.erase("side.fds");
  const std::string stale = *names.begin();
  EXPECT_EQ(stale.rfind(".dsktwin-", 0), 0u) << stale;
  EXPECT_EQ(Text(ReadFile(Path(stale))), "stale");
  fs::remove(Path(stale));

  // Every name taken: the image cannot be named, and the output stays as it was.
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  RunOptions all;
  all.stale_temporaries = 100;
  Expect({"side.fds", "out.mgd"}, 255, {kBanner, kToMgd1, CannotWrite("out.mgd")}, all);
  EXPECT_EQ(Text(ReadFile(Path("out.mgd"))), "old");
  EXPECT_EQ(Names().size(), 102u);
}

TEST_F(OutputTest, OutputInTheRootFolder) {
  SKIP_ON_WINDOWS();
  SKIP_UNLESS(geteuid() == 0 ? "" : "writing in / takes root");
  WriteFile(Path("side.fds"), FdsFile(kSide));
  const std::string output = "/dsktwin-test-" + std::to_string(getpid()) + ".mgd";
  Expect({"side.fds", output}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(output), Mgd1Image(kSide));
  fs::remove(output);
}

TEST_F(OutputTest, NamelessFileRefusedFallsBackToANamedOne) {
  SKIP_ON_WINDOWS();
  SKIP_WITHOUT_FAULTS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  RunOptions refused;
  refused.fault = "no-nameless-file";
  for (const std::string output : {"out.mgd", "new.mgd"}) {
    SCOPED_TRACE(output);
    Expect({"side.fds", output}, 0, {kBanner, kToMgd1, kDone}, refused);
    EXPECT_EQ(ReadFile(Path(output)), Mgd1Image(kSide));
  }
  // Where a rename that must not replace is refused too, the named file is linked at the output
  // path and its name dropped; a file that took the path meanwhile stays, and the run fails.
  RunOptions linked = refused;
  linked.fault = "no-nameless-file,no-noreplace";
  Expect({"side.fds", "linked.mgd"}, 0, {kBanner, kToMgd1, kDone}, linked);
  EXPECT_EQ(ReadFile(Path("linked.mgd")), Mgd1Image(kSide));
  EXPECT_EQ(Names(), (std::set<std::string>{"linked.mgd", "new.mgd", "out.mgd", "side.fds"}));
  fs::remove(Path("linked.mgd"));
  // A named file that cannot be given its mode is no output, and goes.
  RunOptions no_mode = refused;
  no_mode.fault = "no-nameless-file,no-chmod";
  Expect({"side.fds", "unnamed.mgd"}, 255, {kBanner, kToMgd1, CannotWrite("unnamed.mgd")}, no_mode);
  EXPECT_EQ(Names(), (std::set<std::string>{"new.mgd", "out.mgd", "side.fds"}));
  // Nor does an image replace an output whose mode it cannot be given: the old one stays.
  WriteFile(Path("kept.mgd"), {'o', 'l', 'd'});
  RunOptions unmoded;
  unmoded.fault = "no-chmod";
  Expect({"side.fds", "kept.mgd"}, 255, {kBanner, kToMgd1, CannotWrite("kept.mgd")}, unmoded);
  EXPECT_EQ(Text(ReadFile(Path("kept.mgd"))), "old");
  fs::remove(Path("kept.mgd"));
  EXPECT_EQ(Names(), (std::set<std::string>{"new.mgd", "out.mgd", "side.fds"}));
  // A pipe base that a side taken apart holds whole is copied to a named file in the temporary
  // folder, which loses its name at once.
  fs::create_directory(Path("tmp"));
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  std::thread feeder([this] { WriteFile(Path("pipe.fds"), PastMemory(FdsFile(kSide))); });
  refused.env = {"TMPDIR=" + Path("tmp").string()};
  Expect({"-x", "pipe.fds", "piped"}, 0, {kBanner, kDone}, refused);
  feeder.join();
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
  EXPECT_EQ(Names(),
            (std::set<std::string>{"new.mgd", "out.mgd", "pipe.fds", "piped", "side.fds", "tmp"}));
}

TEST_F(OutputTest, AttributesThatCannotBeListedOrSetKeepTheFileInPlace) {
  SKIP_ON_WINDOWS();
  SKIP_WITHOUT_FAULTS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  const struct {
    const char* fault;
    bool same_inode;
  } cases[] = {
      // What cannot be told may be there: the file stays the same file.
      {"attributes-eio", true},
      // A file system without them has none to lose.
      {"attributes-none", false},
      // An attribute that changes while it is read cannot be carried whole.
      {"attribute-shrinks", true},
      // Nor one that the new file does not take.
      {"no-set-attribute", true},
      // A file system without file flags has none to lose.
      {"flags-einval", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
    if (c.same_inode) {
      ASSERT_EQ(setxattr(Path("out.mgd").c_str(), "user.dsktwin", "kept", 4, 0), 0);
    }
    const ino_t before = StatOf(Path("out.mgd")).st_ino;
    RunOptions options;
    options.fault = c.fault;
    Expect({"side.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}, options);
    EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(kSide));
    EXPECT_EQ(StatOf(Path("out.mgd")).st_ino == before, c.same_inode);
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"out.mgd", "side.fds"}));
}

TEST_F(OutputTest, OutOfMemoryIsReportedNotThrown) {
  SKIP_ON_WINDOWS();
  SKIP_WITHOUT_FAULTS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  RunOptions tight;
  tight.fault = "no-large-memory";
  Expect({"side.fds", "out.mgd"}, 255, {kBanner, kToMgd1, CannotWrite("out.mgd")}, tight);
  EXPECT_EQ(Text(ReadFile(Path("out.mgd"))), "old");
  // A pipe cannot be copied for reading without memory either.
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  // The tool closes the pipe unread: the feeder's write may fail, and that is no matter here.
  std::thread feeder([this] {
    const Bytes bytes = FdsFile(kSide);
    std::ofstream(Path("pipe.fds"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  });
  Expect({"pipe.fds", "out.mgd"}, 255, {kBanner, CannotRead("pipe.fds"), kUsage1, kUsage2}, tight);
  feeder.join();
  EXPECT_EQ(Names(), (std::set<std::string>{"out.mgd", "pipe.fds", "side.fds"}));
}

TEST_F(OutputTest, OutputThatCannotBeCreatedIsFoundBeforeTheBaseIsRead) {
  WriteFile(Path("text.txt"), Bytes(40, 'x'));
  WriteFile(Path("side.fds"), FdsFile(kSide));
  // The usage lines, and no report of the base's layout: the output was looked at first.
  for (const std::string output : {"", "nofolder/out.mgd"}) {
    SCOPED_TRACE(output);
    Expect({"text.txt", output}, 255, {kBanner, CannotCreate(output), kUsage1, kUsage2});
  }
  // Any path the output itself can take serves, however little room its folder leaves.
  if (!TestingWindows()) {
    fs::path deep = dir_;
    std::string relative;
    while (relative.size() < 3900) {
      const std::string level(200, 'd');
      relative += level + "/";
      deep /= level;
    }
    fs::create_directories(deep);
    const std::string output = relative + std::string(4090 - relative.size(), 'o');
    Expect({"side.fds", output}, 0, {kBanner, kToMgd1, kDone});
    // The whole path is too long to open from here; from the test folder it is not.
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    EXPECT_EQ(ReadFile(output), Mgd1Image(kSide));
    fs::current_path(here);
  }
}

TEST_F(OutputTest, SameFileThatMayNotBeWrittenIsStillTheSameFile) {
  SKIP_ON_WINDOWS();
  fs::permissions(dir_, fs::perms::all);
  SKIP_UNLESS(WhyNotAsOtherUser(dir_));
  WriteFile(Path("base.fds"), FdsFile(kSide));
  fs::permissions(Path("base.fds"), fs::perms::owner_read | fs::perms::others_read);
  RunOptions user;
  user.uid = kOtherUser;
  Expect({"base.fds", "base.fds"}, 255,
         {kBanner, "ベースファイルと出力ファイルが同じです。", kUsage1, kUsage2}, user);
  EXPECT_EQ(ReadFile(Path("base.fds")), FdsFile(kSide));
}

TEST_F(OutputTest, ClosedConsolePipeFailsTheRun) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  RunOptions closed;
  closed.closed_pipe = true;
  const Outcome outcome = Run({"side.fds", "out.mgd"}, closed);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 255);
  // The image itself is whole; only its report did not reach anyone.
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(kSide));
}

TEST_F(OutputTest, SmallStackIsEnough) {
  SKIP_ON_WINDOWS();
  std::vector<TestFile> files;
  for (uint8_t i = 0; i < 5; ++i) files.push_back({i, 65535});
  const TestSide big = {files, true, {0x30, 1000}};
  WriteFile(Path("big.fds"), FdsBlocks(big));
  RunOptions small;
  small.stack_limit = 64 * 1024;
  Expect({"big.fds", "big.mgd"}, 0, {kBanner, kToMgd1, kDone}, small);
  const Outcome listing = Run({"--list", "big.mgd"}, small);
  EXPECT_EQ(listing.status, 0);
  EXPECT_EQ(listing.err, "");
  Expect({"big.mgd", "back.fds"}, 0,
         {kBanner, kToFds, "注意：FDS形式の 65516 バイトを超えています。", kDone}, small);
  EXPECT_EQ(ReadFile(Path("back.fds")), FdsBlocks(big));
}

TEST_F(OutputTest, NameWithoutAShiftJisFormIsNeverALookAlike) {
  // "café.fds", whose é Shift_JIS lacks: shown as given where names are bytes, and as '?' where
  // they are text, never as the "cafe.fds" that may be another file. A character beyond the Basic
  // Multilingual Plane is one '?' too, never two.
  for (const std::string name : {"caf\xc3\xa9.fds", "caf\xf0\x9f\x98\x80.fds"}) {
    SCOPED_TRACE(name);
    const std::string shown = TestingWindows() ? "caf?.fds" : name;
    const Outcome outcome = Run({name, "out.mgd"});
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, Console({kBanner}) + Sjis("ファイル ") + shown +
                               Console({" が読み込めません。", kUsage1, kUsage2}));
  }
}

// What every user of either system expects of an output that must stay what it is: every name of
// a file with more links gets the image, a link stays a link to the file that takes it, a link to
// nothing gets its target, and a file in a folder that takes no new file is written in place.
TEST_F(OutputTest, OutputThatMustStayWhatItIsOnEitherSystem) {
  WriteFile(Path("side.fds"), FdsFile(kSide));
  const Bytes image = Mgd1Image(kSide);
  WriteFile(Path("linked.mgd"), {'o', 'l', 'd'});
  fs::create_hard_link(Path("linked.mgd"), Path("other.mgd"));
  WriteFile(Path("target.mgd"), {'o', 'l', 'd'});
  fs::create_symlink("target.mgd", Path("link.mgd"));
  fs::create_symlink("made.mgd", Path("dangling.mgd"));
  fs::create_directory(Path("shut"));
  WriteFile(Path("shut/out.mgd"), {'o', 'l', 'd'});
  fs::permissions(Path("shut/out.mgd"), fs::perms::all);
  fs::permissions(Path("shut"), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  const ino_t linked = StatOf(Path("linked.mgd")).st_ino,
              shut = StatOf(Path("shut/out.mgd")).st_ino;
  // wine shows a Windows program no entry for a link to nothing, which Windows itself shows.
  const bool dangling_seen = !TestingWindows();
  if (!dangling_seen) fs::remove(Path("dangling.mgd"));
  for (const std::string output : {"linked.mgd", "link.mgd", "dangling.mgd", "shut/out.mgd"}) {
    SCOPED_TRACE(output);
    if (output != "dangling.mgd" || dangling_seen)
      Expect({"side.fds", output}, 0, {kBanner, kToMgd1, kDone});
  }
  EXPECT_EQ(ReadFile(Path("linked.mgd")), image);
  EXPECT_EQ(ReadFile(Path("other.mgd")), image);
  EXPECT_EQ(StatOf(Path("linked.mgd")).st_ino, linked);
  EXPECT_EQ(fs::read_symlink(Path("link.mgd")), "target.mgd");
  EXPECT_EQ(ReadFile(Path("target.mgd")), image);
  if (dangling_seen) {
    EXPECT_EQ(fs::read_symlink(Path("dangling.mgd")), "made.mgd");
    EXPECT_EQ(ReadFile(Path("made.mgd")), image);
  }
  EXPECT_EQ(ReadFile(Path("shut/out.mgd")), image);
  // Only a user the folder refuses must write in place; root may write any folder.
  if (geteuid() != 0) {
    EXPECT_EQ(StatOf(Path("shut/out.mgd")).st_ino, shut);
  }
  fs::permissions(Path("shut"), fs::perms::owner_all);
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("shut")), fs::directory_iterator()), 1);
  std::set<std::string> names = {"link.mgd", "linked.mgd", "other.mgd",
                                 "shut",     "side.fds",   "target.mgd"};
  if (dangling_seen) names.insert({"dangling.mgd", "made.mgd"});
  EXPECT_EQ(Names(), names);
}

TEST_F(OutputTest, WindowsReplacementKeepsTheFilesAttributes) {
  if (!TestingWindows()) GTEST_SKIP() << "a matter of the Windows executable";
  // wine keeps a file's DOS attributes in this extended attribute; 0x2 is "hidden".
  WriteFile(Path("side.fds"), FdsFile(kSide));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  ASSERT_EQ(setxattr(Path("out.mgd").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  Expect({"side.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(kSide));
  char attributes[16] = {};
  ASSERT_GT(getxattr(Path("out.mgd").c_str(), "user.DOSATTRIB", attributes, sizeof(attributes) - 1),
            0);
  EXPECT_NE(strtoul(attributes, nullptr, 16) & 0x2, 0u) << attributes;
  EXPECT_EQ(Names(), (std::set<std::string>{"out.mgd", "side.fds"}));
}

}  // namespace
}  // namespace dsktwin
