// No other user's hand in what the built tool writes, reads or removes: links on a path's way in
// a shared sticky folder, files another user planted there, a build's folder holding what is no
// file of its own, an empty folder's identity, and the hidden folder swapped during a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

using namespace fixture;

class OtherHandsTest : public CliTest {
 protected:
  // A folder `name` that anyone may write, sticky, as /tmp is.
  void MakeShared(const std::string& name) {
    fs::create_directory(Path(name));
    fs::permissions(Path(name), fs::perms::all | fs::perms::sticky_bit);
  }
  // The first data file of the folder `folder`.
  std::string FirstDataFile(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path(folder)))
      if (entry.path().extension() == ".bin") names.insert(entry.path().filename().string());
    return names.empty() ? "" : *names.begin();
  }
};

const TestSide kSide = {{{0x10, 3}, {0x11, 300}}, true, {0x12, 4}};

TEST_F(OtherHandsTest, BuildReadsOnlyTheRegularFilesOfItsOwnFolder) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  WriteFile(Path("secret"), {'s', 'e', 'c', 'r', 'e', 't'});
  fs::permissions(Path("secret"), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(Run({"-x", "side.fds", "files"}).status, 0);
  const std::string data = FirstDataFile("files");
  ASSERT_FALSE(data.empty());
  const Bytes kept_data = ReadFile(Path("files") / data);
  const Bytes kept_manifest = ReadFile(Path("files/side.json"));
  // What may stand under a name the manifest gives, in place of a file of the folder's own.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
      {"a link to a file", [this](const fs::path& at) { fs::create_symlink(Path("secret"), at); }},
      {"a FIFO nobody writes", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"a device",
       [](const fs::path& at) {
         // A device node takes the privilege to make one; a link to one stands in otherwise.
         if (mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
           fs::create_symlink("/dev/zero", at);
       }},
  };
  for (const std::string& name : {data, std::string("side.json")}) {
    for (const auto& [what, make] : cases) {
      SCOPED_TRACE(name + ": " + what);
      fs::remove(Path("files") / name);
      make(Path("files") / name);
      // Refused before it is opened: no device is touched, no FIFO waits for a writer.
      const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, (Path("files") / name).c_str(), IN_OPEN | IN_DONT_FOLLOW),
                0);
      Expect({"-b", "files", "out.mgd"}, 255,
             {kBanner, Line("ファイル ", "files/" + name, " が読み込めません。")});
      char event[sizeof(inotify_event) + NAME_MAX + 1];
      EXPECT_LT(read(watch, event, sizeof(event)), 0) << "the entry was opened";
      close(watch);
      EXPECT_FALSE(fs::exists(Path("out.mgd")));
      fs::remove_all(Path("files") / name);
    }
    WriteFile(Path("files") / name, name == data ? kept_data : kept_manifest);
  }
  // Its own regular files build the side again.
  Expect({"-b", "files", "out.fds"}, 0, {kBanner, kDone});
  EXPECT_EQ(ReadFile(Path("out.fds")), FdsFile(kSide));
  EXPECT_EQ(Text(ReadFile(Path("secret"))), "secret");
}

TEST_F(OtherHandsTest, EmptyFolderWrittenIntoAsItIsReplacedIsPutBack) {
  SKIP_ON_WINDOWS();
  SKIP_WITHOUT_FAULTS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  fs::create_directory(Path("files"));
  // Another hand writes into the empty folder just as the side's folder takes its place: the
  // folder goes back with what it now holds, and the run leaves nothing of its own.
  RunOptions late;
  late.fault = "fill-exchanged";
  const Outcome outcome = Run({"-x", "side.fds", "files"}, late);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(Names(), (std::set<std::string>{"files", "side.fds"}));
  std::set<std::string> held;
  for (const auto& entry : fs::directory_iterator(Path("files")))
    held.insert(entry.path().filename());
  EXPECT_EQ(held, std::set<std::string>{"late"});
}

TEST_F(OtherHandsTest, OtherUsersLinkOnTheWayInAStickyFolderIsNotFollowed) {
  SKIP_ON_WINDOWS();
  const char* const kSetting = "/proc/sys/fs/protected_symlinks";
  int protected_links = 0;
  if (!(std::ifstream(kSetting) >> protected_links))
    GTEST_SKIP() << "the system does not say how it treats links";
  WriteFile(Path("side.fds"), FdsFile(kSide));
  MakeShared("shared");
  fs::create_directory(Path("private"));
  fs::permissions(Path("private"), fs::perms::owner_all);
  fs::create_directory(Path("mine"));
  ASSERT_EQ(Run({"-x", "side.fds", "private/files"}).status, 0);
  ASSERT_EQ(Run({"-x", "side.fds", "mine/files"}).status, 0);
  // Another user's link to a folder of root's, and the caller's own link to another.
  fs::create_symlink(Path("private"), Path("shared/evil"));
  fs::create_symlink(Path("mine"), Path("shared/own"));
  SKIP_UNLESS(lchown(Path("shared/evil").c_str(), kOtherUser, kOtherUser) == 0
                  ? ""
                  : "needs the privilege to give a link to another user");
  const auto private_names = [this] {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(Path("private")))
      names.insert(entry.path().lexically_relative(Path("private")).string());
    return names;
  };
  const std::set<std::string> before = private_names();
  std::vector<int> settings = {protected_links};
  if (std::ofstream(kSetting) << protected_links) settings = {0, 1};
  for (const int value : settings) {
    SCOPED_TRACE(value);
    std::ofstream(kSetting) << value;
    // An output, a folder to take apart into and a folder to build from, each on the way.
    Expect({"side.fds", "shared/evil/out.mgd"}, 255,
           {kBanner, CannotCreate("shared/evil/out.mgd"), kUsage1, kUsage2});
    Expect({"-x", "side.fds", "shared/evil/new"}, 255,
           {kBanner, "フォルダ shared/evil/new が作成できません。"});
    Expect({"-b", "shared/evil/files", "built.fds"}, 255,
           {kBanner, "ファイル shared/evil/files/side.json が読み込めません。"});
    // And at the end of the path.
    Expect({"-b", "shared/evil", "built.fds"}, 255,
           {kBanner, "ファイル shared/evil/side.json が読み込めません。"});
  }
  std::ofstream(kSetting) << protected_links;
  EXPECT_EQ(private_names(), before);
  EXPECT_FALSE(fs::exists(Path("built.fds")));
  // The caller's own link there is followed on the way, as before.
  Expect({"side.fds", "shared/own/out.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("mine/out.mgd")), Mgd1Image(kSide));
  // Outside a sticky folder that anyone may write, a link is followed whoever made it.
  fs::create_symlink("target.mgd", Path("mine/theirs.mgd"));
  ASSERT_EQ(lchown(Path("mine/theirs.mgd").c_str(), kOtherUser, kOtherUser), 0);
  Expect({"side.fds", "mine/theirs.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_TRUE(fs::is_symlink(Path("mine/theirs.mgd")));
  EXPECT_EQ(ReadFile(Path("mine/target.mgd")), Mgd1Image(kSide));
  Expect({"-b", "shared/own/files", "built.fds"}, 0, {kBanner, kDone});
  EXPECT_EQ(ReadFile(Path("built.fds")), FdsFile(kSide));
  // However short the name a link on the way leads to.
  fs::create_symlink("m", Path("one"));
  fs::create_directory(Path("m"));
  Expect({"side.fds", "one/out.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("m/out.mgd")), Mgd1Image(kSide));
}

TEST_F(OtherHandsTest, WhatAnotherUserPlantedInAStickyFolderIsNotWritten) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  MakeShared("shared");
  WriteFile(Path("shared/planted.mgd"), {'t', 'h', 'e', 'i', 'r', 's'});
  fs::create_directory(Path("shared/planted"));
  SKIP_UNLESS(chown(Path("shared/planted.mgd").c_str(), kOtherUser, kOtherUser) == 0 &&
                      chown(Path("shared/planted").c_str(), kOtherUser, kOtherUser) == 0
                  ? ""
                  : "needs the privilege to give a file to another user");
  Expect({"side.fds", "shared/planted.mgd"}, 255,
         {kBanner, CannotCreate("shared/planted.mgd"), kUsage1, kUsage2});
  EXPECT_EQ(Text(ReadFile(Path("shared/planted.mgd"))), "theirs");
  ASSERT_EQ(Run({"-x", "side.fds", "files"}).status, 0);
  Expect({"-b", "files", "shared/planted.mgd"}, 255,
         {kBanner, CannotCreate("shared/planted.mgd"), kUsage1, kUsage2});
  EXPECT_EQ(Text(ReadFile(Path("shared/planted.mgd"))), "theirs");
  Expect({"-x", "side.fds", "shared/planted"}, 255,
         {kBanner, "フォルダ shared/planted が作成できません。"});
  EXPECT_TRUE(fs::is_empty(Path("shared/planted")));
  EXPECT_EQ(StatOf(Path("shared/planted")).st_uid, kOtherUser);
  // The caller's own file there, and a file of the folder's owner, are written as anywhere.
  WriteFile(Path("shared/own.mgd"), {'o', 'l', 'd'});
  Expect({"side.fds", "shared/own.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("shared/own.mgd")), Mgd1Image(kSide));
  ASSERT_EQ(chown(Path("shared").c_str(), kOtherUser, kOtherUser), 0);
  Expect({"side.fds", "shared/planted.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("shared/planted.mgd")), Mgd1Image(kSide));
  EXPECT_EQ(StatOf(Path("shared/planted.mgd")).st_uid, kOtherUser);
}

TEST_F(OtherHandsTest, EmptyFolderTakenApartIntoKeepsItsIdentity) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("side.fds"), FdsFile(kSide));
  fs::create_directory(Path("probe"));
  SKIP_UNLESS(chown(Path("probe").c_str(), kOtherUser, kOtherUser) == 0
                  ? ""
                  : "needs the privilege to give a folder to another user");
  const std::string access = Acl({7, 5, 5, 7, 0}), inherited = Acl({7, 7, 5, 7, 0}),
                    note = "dump of 1987";
  const bool acls = setxattr(Path("probe").c_str(), "system.posix_acl_access", access.data(),
                             access.size(), 0) == 0 &&
                    setxattr(Path("probe").c_str(), "system.posix_acl_default", inherited.data(),
                             inherited.size(), 0) == 0;
  const bool noted = setxattr(Path("probe").c_str(), "user.note", note.data(), note.size(), 0) == 0;
  // Exchanged for the hidden folder, or, where the file system exchanges no names, replaced by it.
  std::vector<std::string> faults = {""};
  if (!std::string(DSKTWIN_FAULTS).empty()) faults.push_back("no-exchange");
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    fs::remove_all(Path("keep"));
    fs::create_directory(Path("keep"));
    ASSERT_EQ(chown(Path("keep").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(Path("keep").c_str(), 02750), 0);
    for (const auto& [name, value] : AttributesOf(Path("probe")))
      ASSERT_EQ(setxattr(Path("keep").c_str(), name.c_str(), value.data(), value.size(), 0), 0);
    const struct stat before = StatOf(Path("keep"));
    const auto attributes = AttributesOf(Path("keep"));
    RunOptions options;
    options.fault = fault;
    Expect({"-x", "side.fds", "keep"}, 0, {kBanner, kDone}, options);
    const struct stat after = StatOf(Path("keep"));
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(AttributesOf(Path("keep")), attributes);
    EXPECT_TRUE(fs::exists(Path("keep/side.json")));
    // Nothing else of the run is left beside it.
    EXPECT_EQ(Names(), (std::set<std::string>{"keep", "probe", "side.fds"}));
  }
  // An identity that cannot be given leaves the empty folder where it was, and nothing of the run.
  if (!std::string(DSKTWIN_FAULTS).empty() && noted) {
    const struct stat before = StatOf(Path("probe"));
    RunOptions refused;
    refused.fault = "no-set-attribute";
    Expect({"-x", "side.fds", "probe"}, 255, {kBanner, "フォルダ probe が作成できません。"},
           refused);
    EXPECT_EQ(StatOf(Path("probe")).st_ino, before.st_ino);
    EXPECT_TRUE(fs::is_empty(Path("probe")));
    EXPECT_EQ(Names(), (std::set<std::string>{"keep", "probe", "side.fds"}));
  }
  SKIP_UNLESS(acls && noted ? "" : "the file system keeps no ACL or extended attribute");
}

TEST_F(OtherHandsTest, OrdinaryUsersEmptyFolderKeepsWhatTheUserMayGive) {
  SKIP_ON_WINDOWS();
  // An ordinary user's own empty folder of a group other than the user's own: where the user is
  // in it, among other groups, the new folder keeps it; where not, whatever other groups the user
  // is in, it cannot be given, and the new folder takes the user's own. The mode stays.
  fs::permissions(dir_, fs::perms::all);
  SKIP_UNLESS(WhyNotAsOtherUser(dir_));
  WriteFile(Path("side.fds"), FdsFile(kSide));
  // A group of no one's but those the run is given.
  constexpr gid_t kNoOnesGroup = 4242;
  const struct {
    const char* name;
    std::vector<gid_t> groups;
    gid_t kept;
  } cases[] = {
      {"in the group", {kNoOnesGroup}, kNoOnesGroup},
      {"in another group", {kNoOnesGroup + 1}, kOtherUser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("mine"));
    fs::create_directory(Path("mine"));
    ASSERT_EQ(chown(Path("mine").c_str(), kOtherUser, kNoOnesGroup), 0);
    ASSERT_EQ(chmod(Path("mine").c_str(), 0750), 0);
    RunOptions user;
    user.uid = kOtherUser;
    user.groups = c.groups;
    Expect({"-x", "side.fds", "mine"}, 0, {kBanner, kDone}, user);
    const struct stat after = StatOf(Path("mine"));
    EXPECT_EQ(after.st_uid, kOtherUser);
    EXPECT_EQ(after.st_gid, c.kept);
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    EXPECT_TRUE(fs::exists(Path("mine/side.json")));
  }
}

TEST_F(OtherHandsTest, BasePutAtTheOutputPathDuringTheRunIsNeverWritten) {
  SKIP_ON_WINDOWS();
  const Bytes base = FdsFile(kSide);
  WriteFile(Path("side.fds"), base);
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  // The run opens the output and waits for the lock held here; meanwhile the path comes to name
  // the base, which the run finds when it opens the path again.
  const int held = open(Path("out.mgd").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const pid_t pid = Start({"side.fds", "out.mgd"});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::rename(Path("out.mgd"), Path("old.mgd"));
  fs::create_symlink("side.fds", Path("out.mgd"));
  flock(held, LOCK_UN);
  close(held);
  const Outcome outcome = Finish(pid);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out,
            Console({kBanner, "ベースファイルと出力ファイルが同じです。", kUsage1, kUsage2}));
  EXPECT_EQ(ReadFile(Path("side.fds")), base);
  EXPECT_EQ(Text(ReadFile(Path("old.mgd"))), "old");
}

// Swaps the hidden folder the tool makes in `folder`, once it appears, for a link to `target`,
// moving it to `moved`; stops when `*stop` is set.
std::thread SwapHidden(const fs::path& folder, const fs::path& target, const fs::path& moved,
                       const std::atomic<bool>* stop) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, folder.c_str(), IN_CREATE);
  return std::thread([=] {
    alignas(struct inotify_event) char events[4096];
    while (!*stop) {
      const ssize_t n = read(watch, events, sizeof(events));
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.rfind(".files", 0) == 0 && rename((folder / name).c_str(), moved.c_str()) == 0)
          symlink(target.c_str(), (folder / name).c_str());
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    close(watch);
  });
}

TEST_F(OtherHandsTest, HiddenFolderSwappedForALinkSteersNothing) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("base"), FdsBlocks(LargestSide()));
  fs::create_directory(Path("private"));
  WriteFile(Path("private/precious"), {'p'});
  fs::permissions(Path("private"), fs::perms::owner_all);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> stop{false};
    std::thread swapper = SwapHidden(dir_, Path("private"), Path("moved"), &stop);
    const Outcome outcome = Run({"-x", "base", "files"});
    stop = true;
    swapper.join();
    // Whenever the swap came, nothing of the run is in the private folder, which keeps its mode,
    // and a run told done left its files in a folder of its own at the path.
    EXPECT_EQ(fs::status(Path("private")).permissions() & fs::perms::all, fs::perms::owner_all);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Path("private")))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"precious"});
    EXPECT_EQ(Text(ReadFile(Path("private/precious"))), "p");
    if (outcome.status == 0) {
      EXPECT_FALSE(fs::is_symlink(Path("files")));
      EXPECT_TRUE(fs::exists(Path("files/side.json")));
    }
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "base" && name != "private") fs::remove_all(entry.path());
    }
  }
}

}  // namespace
}  // namespace dsktwin
