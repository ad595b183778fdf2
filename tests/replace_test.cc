// Each way an output is reached, under each fault a run can meet while it writes: the output
// holds the old image or the new one, whole (after a kill in place, the state the documents tell
// of: the whole new image under a temporary name beside it), and nothing else is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

using namespace fixture;

// A side that joins others: small, so that the file it joins is what takes the time.
const TestSide kJoined = {{{0x41, 5000}, {0x42, 7}}};
// The sides of the file it joins: enough of them to catch a run in the middle of writing it.
constexpr size_t kJoinSides = 250;

// One way an output is reached, made in a folder before each run.
struct Way {
  const char* name;
  std::vector<std::string> args;               // the tool's arguments, the output last
  std::string holds;                           // the file that takes the image
  std::function<void(const fs::path&)> setup;  // what stands in the folder beside the base
};

// Whether `name` is one of the tool's temporary names.
bool IsTemporary(const std::string& name) { return name.rfind(".dsktwin-", 0) == 0; }

// The temporary names that the run `pid` left in `folder`.
std::set<std::string> TemporaryNamesIn(const fs::path& folder, pid_t pid) {
  const std::string own = ".dsktwin-" + std::to_string(pid) + "-";
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(own, 0) == 0) names.insert(entry.path().filename());
  return names;
}

class ReplaceTest : public CliTest {
 protected:
  void SetUp() override {
    SKIP_ON_WINDOWS();
    CliTest::SetUp();
    image_ = Mgd1Image(LargestSide());
    game_ = FdsSides(std::vector<TestSide>(kJoinSides, TestSide{{{0x50, 60000}}}));
    joined_ = game_;
    const Bytes side = FdsSides({kJoined});
    std::copy(side.begin() + 16, side.end(), joined_.begin() + 16);
  }

  void TearDown() override { CliTest::TearDown(); }

  // The ways, each with what its output holds before a run and what it holds after one.
  std::vector<Way> Ways() {
    const Bytes old = {'o', 'l', 'd'};
    return {
        {"a new output", {"big.fds", "new.mgd"}, "new.mgd", [](const fs::path&) {}},
        {"a rename",
         {"big.fds", "out.mgd"},
         "out.mgd",
         [old](const fs::path& f) { WriteFile(f / "out.mgd", old); }},
        {"in place, with a hard link",
         {"big.fds", "linked.mgd"},
         "linked.mgd",
         [old](const fs::path& f) {
           WriteFile(f / "linked.mgd", old);
           fs::create_hard_link(f / "linked.mgd", f / "other.mgd");
         }},
        {"through a symbolic link",
         {"big.fds", "link.mgd"},
         "target.mgd",
         [old](const fs::path& f) {
           WriteFile(f / "target.mgd", old);
           fs::create_symlink("target.mgd", f / "link.mgd");
         }},
        {"a link to nothing",
         {"big.fds", "dangling.mgd"},
         "made.mgd",
         [](const fs::path& f) { fs::create_symlink("made.mgd", f / "dangling.mgd"); }},
        {"a join",
         {"--side", "1", "side.mgd", "game.fds"},
         "game.fds",
         [this](const fs::path& f) { WriteFile(f / "game.fds", game_); }},
    };
  }

  // Lays the way's files out in `folder`, emptied first, and the bases in the test's folder.
  void Lay(const Way& way, const fs::path& folder) {
    const std::set<std::string> kept = {"big.fds", "side.mgd", "other.fds", "small"};
    for (const auto& entry : fs::directory_iterator(folder))
      if (kept.count(entry.path().filename()) == 0) fs::remove_all(entry.path());
    if (!fs::exists(Path("big.fds"))) WriteFile(Path("big.fds"), FdsBlocks(LargestSide()));
    if (!fs::exists(Path("side.mgd"))) WriteFile(Path("side.mgd"), Mgd1Image(kJoined));
    way.setup(folder);
    before_ = Contents(folder);
  }

  // Whether `way` overwrites an old file in place, so that a run writes twice the image.
  static bool InPlace(const Way& way) { return way.holds == "linked.mgd"; }

  // What the image is for `way`, and what its file held before.
  const Bytes& NewImage(const Way& way) const {
    return way.args[0] == "side.mgd" ? joined_ : image_;
  }

  // Every regular file of `folder` and what it holds; a link by where it points.
  static std::map<std::string, Bytes> Contents(const fs::path& folder) {
    std::map<std::string, Bytes> contents;
    const std::set<std::string> bases = {"big.fds", "side.mgd", "other.fds"};
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename();
      if (bases.count(name) != 0) continue;
      if (fs::is_symlink(entry.symlink_status())) {
        const std::string to = fs::read_symlink(entry.path());
        contents[name] = Bytes(to.begin(), to.end());
      } else if (entry.is_regular_file()) {
        contents[name] = ReadFile(entry.path());
      }
    }
    return contents;
  }

  // Checks that `folder` holds what it held before the run, or that with the new image in place
  // (every other name of the file too); a temporary name left may hold only the whole new image,
  // and only where `may_leave` says so.
  void ExpectOldOrNew(const Way& way, const fs::path& folder, bool may_leave) {
    std::map<std::string, Bytes> after = Contents(folder);
    const Bytes& image = NewImage(way);
    for (auto it = after.begin(); it != after.end();) {
      if (!IsTemporary(it->first)) {
        ++it;
        continue;
      }
      EXPECT_TRUE(may_leave) << it->first << " left";
      EXPECT_TRUE(it->second == image) << it->first << " holds " << it->second.size() << " bytes";
      // Whatever ended the run, no other user could read what it left.
      struct stat st;
      ASSERT_EQ(stat((folder / it->first).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << it->first;
      left_ = true;
      it = after.erase(it);
    }
    std::map<std::string, Bytes> done = before_;
    done[way.holds] = image;
    if (done.count("other.mgd") != 0) done["other.mgd"] = image;
    const bool old = after == before_, whole = after == done;
    // Only a run killed while it overwrote the old file in place leaves part of each, and then
    // the whole new image stands beside it.
    const bool finishing = left_ && after.size() == before_.size();
    EXPECT_TRUE(old || whole || finishing)
        << way.name << ": " << way.holds << " holds "
        << (after.count(way.holds) != 0 ? after[way.holds].size() : 0) << " bytes";
    was_whole_ = whole;
  }

  // Waits until a temporary name of the tool's stands in the folder, then `after` more; false
  // when `pid` ended first.
  bool WaitForTemporaryName(pid_t pid, std::chrono::microseconds after) {
    return WaitForTemporaryName(pid, after, dir_);
  }

  // The same for a temporary name in `folder`.
  bool WaitForTemporaryName(pid_t pid, std::chrono::microseconds after, const fs::path& folder) {
    // A run that ended stays a zombie until it is waited for: the clock ends the wait then.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < give_up && BytesWritten(pid) >= 0) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (!IsTemporary(entry.path().filename())) continue;
        std::this_thread::sleep_for(after);
        return true;
      }
    }
    return false;
  }

  // Mounts the loop device at `mnt` again after its file system was cut off, once the cut one is
  // gone: a test that runs at the same time in a mount namespace of its own holds a copy of the
  // mount for a moment, and a mount made then is the cut one again, whose writes fail; false when
  // it stays so.
  bool RemountAfterCut(const fs::path& mnt) {
    const fs::path probe = mnt / "probe";
    for (int attempt = 0; attempt < 250; ++attempt) {
      if (umount2(mnt.c_str(), 0) != 0) return false;
      mounted_.clear();
      if (mount(loop_.c_str(), mnt.c_str(), "ext4", 0, "commit=1") != 0) return false;
      mounted_ = mnt;
      const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) {
        close(fd);
        return unlink(probe.c_str()) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  Bytes image_, game_, joined_;
  std::map<std::string, Bytes> before_;
  bool left_ = false;
  bool was_whole_ = false;
};

TEST_F(ReplaceTest, SignalMidWriteLeavesTheOldImageOrTheNewOneWhole) {
  const struct {
    const char* name;
    int signal;
  } signals[] = {
      {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}};
  for (const Way& way : Ways()) {
    for (const auto& s : signals) {
      SCOPED_TRACE(std::string(way.name) + ", " + s.name);
      int caught = 0;
      // Early in the writing, and, in place, once the image stands named beside the output,
      // when the old file is about to be or being overwritten.
      std::vector<bool> late = {false};
      if (InPlace(way)) late.push_back(true);
      for (const bool named : late) {
        for (int attempt = 0; attempt < 10; ++attempt) {
          Lay(way, dir_);
          left_ = false;
          const pid_t pid = Start(way.args);
          ASSERT_GT(pid, 0);
          const bool writing =
              (named ? WaitForTemporaryName(pid, std::chrono::microseconds(attempt * 2000))
                     : WaitForWrites(pid, 1 << 20)) &&
              kill(pid, s.signal) == 0;
          const Outcome outcome = Finish(pid);
          ExpectOldOrNew(way, dir_, s.signal == SIGKILL);
          // Late, every moment is tried: the overwriting lasts some milliseconds.
          if (outcome.signal == s.signal) {
            ++caught;
            if (!named) break;
            continue;
          }
          EXPECT_FALSE(writing && outcome.status != 0) << outcome.status;
        }
      }
      EXPECT_GT(caught, 0) << "no run was caught in the middle of writing";
    }
  }
}

TEST_F(ReplaceTest, KillWhileOverwritingInPlaceLeavesTheImageToFinishWith) {
  const Way way = Ways()[2];
  // Killed as late as the run writes, until one is caught with the old file half written.
  bool finishing = false;
  for (int attempt = 0; attempt < 40 && !finishing; ++attempt) {
    Lay(way, dir_);
    left_ = false;
    const pid_t pid = Start(way.args);
    ASSERT_GT(pid, 0);
    if (WaitForTemporaryName(pid, std::chrono::microseconds((attempt % 10) * 3000)))
      kill(pid, SIGKILL);
    Finish(pid);
    ExpectOldOrNew(way, dir_, true);
    finishing = left_ && !was_whole_ && Contents(dir_)["linked.mgd"] != before_["linked.mgd"];
  }
  if (!finishing) GTEST_SKIP() << "no run was caught while it overwrote the old file";
  // The one command the documents give finishes it: the old file, every name of it, takes the
  // image.
  std::string left;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (IsTemporary(entry.path().filename())) left = entry.path().filename();
  const std::string finish =
      "cd '" + dir_.string() + "' && cat " + left + " > linked.mgd && rm " + left;
  ASSERT_EQ(system(finish.c_str()), 0);
  EXPECT_EQ(ReadFile(Path("linked.mgd")), image_);
  EXPECT_EQ(ReadFile(Path("other.mgd")), image_);
}

TEST_F(ReplaceTest, FullDiskOrWriteErrorLeavesTheOldImage) {
  SKIP_UNLESS(WhyNoMounts());
  for (const Way& way : Ways()) {
    SCOPED_TRACE(way.name);
    // Room for what stands there and half of the new image.
    Lay(way, dir_);
    size_t room = NewImage(way).size() / 2 + 64 * 1024;
    for (const auto& [name, bytes] : before_) room += bytes.size();
    ASSERT_TRUE(MountSmall("small", room));
    Lay(way, Path("small"));
    std::vector<std::string> args = way.args;
    args.back() = "small/" + args.back();
    const pid_t pid = Start(args);
    ASSERT_GT(pid, 0);
    const Outcome full = Finish(pid);
    EXPECT_EQ(full.status, 255);
    EXPECT_NE(full.out.find(Line("ファイル ", args.back(), " に書き込めません。").bytes),
              std::string::npos)
        << full.out;
    ExpectOldOrNew(way, Path("small"), false);
    EXPECT_FALSE(was_whole_);
    // Nor anything in the temporary folder, where the image may have waited.
    EXPECT_EQ(TemporaryNamesIn("/tmp", pid), std::set<std::string>{});
    Unmount();
  }
  for (const Way& way : Ways()) {
    SCOPED_TRACE(std::string(way.name) + ", a write error");
    Lay(way, dir_);
    RunOptions limited;
    limited.file_limit = 1 << 20;
    EXPECT_EQ(Run(way.args, limited).status, 255);
    ExpectOldOrNew(way, dir_, false);
    EXPECT_FALSE(was_whole_);
  }
}

TEST_F(ReplaceTest, ImageWrittenInPlaceWaitsInTheTemporaryFolderWhereTheOutputsHasNoRoom) {
  SKIP_UNLESS(WhyNoMounts());
  // A linked output as long as the image, on a file system with room for it and little more:
  // the old file takes the new bytes in its own blocks, and the image waits in /tmp meanwhile.
  const Bytes old(image_.size(), 'o');
  ASSERT_TRUE(MountSmall("small", old.size() + (1 << 20)));
  WriteFile(Path("big.fds"), FdsBlocks(LargestSide()));
  WriteFile(Path("small/linked.mgd"), old);
  fs::create_hard_link(Path("small/linked.mgd"), Path("small/other.mgd"));
  RunOptions options;
  options.env = {"TMPDIR"};
  const pid_t pid = Start({"big.fds", "small/linked.mgd"}, options);
  ASSERT_GT(pid, 0);
  const Outcome outcome = Finish(pid);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, Console({kBanner, kToMgd1, kDone}));
  EXPECT_EQ(ReadFile(Path("small/linked.mgd")), image_);
  EXPECT_EQ(ReadFile(Path("small/other.mgd")), image_);
  EXPECT_EQ(TemporaryNamesIn(Path("small"), pid), std::set<std::string>{});
  EXPECT_EQ(TemporaryNamesIn("/tmp", pid), std::set<std::string>{});
}

TEST_F(ReplaceTest, ImageThatFallsBackToItsPlaceWithoutNamelessFilesWaitsUnderANameInTmp) {
  SKIP_UNLESS(WhyNoMounts());
  SKIP_UNLESS(WhyNoPrivateMounts());
  SKIP_WITHOUT_FAULTS();
  // As above, where no file can be made without a name: the image begun beside the output under
  // a name goes when the output is written in place, and the image waits under a name in /tmp,
  // as a /tmp that takes nothing shows.
  const Bytes old(image_.size(), 'o');
  ASSERT_TRUE(MountSmall("small", old.size() + (1 << 20)));
  WriteFile(Path("big.fds"), FdsBlocks(LargestSide()));
  RunOptions options;
  options.env = {"TMPDIR"};
  options.fault = "no-nameless-file";
  for (const bool tmp_full : {false, true}) {
    SCOPED_TRACE(tmp_full ? "/tmp full" : "/tmp with room");
    WriteFile(Path("small/linked.mgd"), old);
    fs::remove(Path("small/other.mgd"));
    fs::create_hard_link(Path("small/linked.mgd"), Path("small/other.mgd"));
    options.full_tmp = tmp_full;
    const pid_t pid = Start({"big.fds", "small/linked.mgd"}, options);
    ASSERT_GT(pid, 0);
    const Outcome outcome = Finish(pid);
    EXPECT_EQ(outcome.status, tmp_full ? 255 : 0) << outcome.out;
    EXPECT_EQ(ReadFile(Path("small/other.mgd")), tmp_full ? old : image_);
    EXPECT_EQ(TemporaryNamesIn(Path("small"), pid), std::set<std::string>{});
    EXPECT_EQ(TemporaryNamesIn("/tmp", pid), std::set<std::string>{});
  }
}

TEST_F(ReplaceTest, ConcurrentWritersEachLeaveOneWholeImage) {
  const TestSide other = {{{0x61, 40000}, {0x62, 3}}};
  WriteFile(Path("other.fds"), FdsFile(other));
  const Bytes other_image = Mgd1Image(other);
  for (const Way& way : Ways()) {
    if (way.args[0] != "big.fds") continue;
    SCOPED_TRACE(way.name);
    for (int round = 0; round < 5; ++round) {
      Lay(way, dir_);
      std::vector<pid_t> runs;
      std::vector<RunOptions> consoles(6);
      for (size_t i = 0; i < consoles.size(); ++i) {
        std::vector<std::string> args = way.args;
        if (i % 2 == 1) args.front() = "other.fds";
        consoles[i].stdout_path = dir_.string() + ".console" + std::to_string(i);
        runs.push_back(Start(args, consoles[i]));
      }
      // Where nothing stood, the first run names its file there and the others, finding it
      // taken, say they cannot write it.
      int done = 0;
      for (size_t i = 0; i < runs.size(); ++i) {
        const Outcome outcome = Finish(runs[i]);
        const std::string console = Text(ReadFile(consoles[i].stdout_path));
        fs::remove(consoles[i].stdout_path);
        done += outcome.status == 0;
        if (outcome.status != 0) {
          EXPECT_FALSE(way.holds == "out.mgd" || way.holds == "target.mgd" || InPlace(way));
          EXPECT_NE(console.find(Line("ファイル ", way.args.back(), " に書き込めません。").bytes),
                    std::string::npos)
              << console;
        }
      }
      EXPECT_GT(done, 0);
      const Bytes out = ReadFile(Path(way.holds));
      EXPECT_TRUE(out == image_ || out == other_image) << out.size() << " bytes";
      if (InPlace(way)) {
        EXPECT_EQ(ReadFile(Path("other.mgd")), out);
      }
      for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(IsTemporary(entry.path().filename())) << entry.path();
    }
  }
}

TEST_F(ReplaceTest, ConcurrentJoinsOfDifferentSidesKeepBoth) {
  const TestSide first = {{{0x71, 30000}}};
  const TestSide second = {{{0x72, 20000}, {0x73, 1}}};
  WriteFile(Path("first.mgd"), Mgd1Image(first));
  WriteFile(Path("second.mgd"), Mgd1Image(second));
  const TestSide blank = {{{0x50, 60000}}};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // Through a hard link one round, renamed the next.
    WriteFile(Path("game.fds"), FdsSides({blank, blank}));
    fs::remove(Path("linked.fds"));
    if (round % 2 == 1) fs::create_hard_link(Path("game.fds"), Path("linked.fds"));
    const pid_t a = Start({"--side", "1", "first.mgd", "game.fds"});
    const pid_t b = Start({"--side", "2", "second.mgd", "game.fds"});
    EXPECT_EQ(Finish(a).status, 0);
    EXPECT_EQ(Finish(b).status, 0);
    EXPECT_EQ(ReadFile(Path("game.fds")), FdsSides({first, second}));
  }
}

// The ext4 ioctl that stops a file system at once, as a power cut would, and its flag that
// leaves the journal unwritten.
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, uint32_t);
constexpr uint32_t kNoLogFlush = 0x2;

TEST_F(ReplaceTest, PowerCutAfterDoneLeavesTheNewImage) {
  // Default options but a journal committed every second, so that what a run leaves unsynced
  // is soon on the disk without its data.
  const fs::path mnt = Path("mnt");
  SKIP_UNLESS(MountLoop("mnt", "mkfs.ext4 -q -F", size_t{256} << 20, "ext4", "commit=1"));
  const TestSide two = {{{0x20, 30000}}};
  WriteFile(Path("two.mgd"), Mgd1Image(two));
  std::vector<Way> ways;
  for (const Way& way : Ways())
    if (way.args.back() != "new.mgd" && way.args.back() != "dangling.mgd") ways.push_back(way);
  for (Way& way : ways) {
    const fs::path folder = mnt / std::to_string(&way - ways.data());
    fs::create_directory(folder);
    Lay(way, folder);
    way.args.back() = fs::relative(folder / way.args.back(), dir_);
    way.holds = fs::relative(folder / way.holds, dir_);
  }
  // A second side joined into a file of one.
  WriteFile(mnt / "game.fds", FdsSides({kJoined}));
  ways.push_back({"a second side", {"--side", "2", "two.mgd", "mnt/game.fds"}, "mnt/game.fds", {}});
  ASSERT_EQ(system("sync"), 0);
  std::vector<Bytes> images;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_EQ(Run(way.args).status, 0);
    images.push_back(ReadFile(Path(way.holds)));
  }
  EXPECT_EQ(images.back(), FdsSides({kJoined, two}));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const int fd = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  uint32_t flags = kNoLogFlush;
  ASSERT_EQ(ioctl(fd, kExt4Shutdown, &flags), 0) << strerror(errno);
  close(fd);
  ASSERT_TRUE(RemountAfterCut(mnt)) << strerror(errno);
  for (size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(ways[i].name);
    EXPECT_EQ(ReadFile(Path(ways[i].holds)), images[i]) << ways[i].holds;
  }
  // Nor is any copy of a run that said it was done left behind.
  for (const auto& entry : fs::recursive_directory_iterator(mnt))
    EXPECT_FALSE(IsTemporary(entry.path().filename())) << entry.path();
}

TEST_F(ReplaceTest, PowerCutWhileOverwritingInPlaceLeavesTheWholeImageBesideIt) {
  const fs::path mnt = Path("mnt");
  SKIP_UNLESS(MountLoop("mnt", "mkfs.ext4 -q -F", size_t{256} << 20, "ext4", "commit=1"));
  const auto cut = [&] {
    const int fd = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
    uint32_t flags = kNoLogFlush;
    const bool done = fd >= 0 && ioctl(fd, kExt4Shutdown, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
  };
  WriteFile(Path("big.fds"), FdsBlocks(LargestSide()));
  // An old image as long as the new one, so that overwriting it takes a while.
  const Bytes old(image_.size(), 'o');
  // The power is cut at moments from the naming of the whole new image to the end of the copy:
  // the output then holds the old image, the new one, or part of each with the whole new image
  // synced beside it under its name.
  int mixed = 0;
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    for (const auto& entry : fs::directory_iterator(mnt))
      if (entry.path().filename() != "lost+found") fs::remove_all(entry.path());
    WriteFile(mnt / "linked.mgd", old);
    fs::create_hard_link(mnt / "linked.mgd", mnt / "other.mgd");
    ASSERT_EQ(system("sync"), 0);
    const pid_t pid = Start({"big.fds", "mnt/linked.mgd"});
    ASSERT_GT(pid, 0);
    WaitForTemporaryName(pid, std::chrono::microseconds(attempt * 1500), mnt);
    ASSERT_TRUE(cut()) << strerror(errno);
    Finish(pid);
    ASSERT_TRUE(RemountAfterCut(mnt)) << strerror(errno);
    const Bytes now = ReadFile(mnt / "linked.mgd");
    EXPECT_EQ(ReadFile(mnt / "other.mgd"), now);
    if (now == old || now == image_) continue;
    // Whether this test saw the name in time is its own matter, under load too; what the run
    // left beside the output is the tool's.
    ++mixed;
    Bytes beside;
    for (const auto& entry : fs::directory_iterator(mnt))
      if (IsTemporary(entry.path().filename())) beside = ReadFile(entry.path());
    EXPECT_TRUE(beside == image_) << "a mixed output with " << beside.size() << " bytes beside it";
  }
  // Which moments are caught is the machine's; what each leaves is checked above.
  RecordProperty("mixed", mixed);
}

TEST_F(ReplaceTest, OutputTheSystemWillNotRenameOverIsWrittenInPlace) {
  SKIP_UNLESS(WhyNoMounts());
  // A file bind-mounted over the output, as containers mount single files: a rename over a
  // mount point is refused, and the image goes into the file itself.
  WriteFile(Path("big.fds"), FdsBlocks(LargestSide()));
  WriteFile(Path("source.mgd"), {'o', 'l', 'd'});
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  ASSERT_EQ(mount(Path("source.mgd").c_str(), Path("out.mgd").c_str(), nullptr, MS_BIND, nullptr),
            0)
      << strerror(errno);
  mounted_ = Path("out.mgd");
  // Killed while the image is copied over it, some milliseconds after the refused rename, the
  // run leaves that copy its owner's alone, though it was given the old file's mode for the
  // rename first.
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    const pid_t pid = Start({"big.fds", "out.mgd"});
    ASSERT_GT(pid, 0);
    if (WaitForTemporaryName(pid, std::chrono::microseconds(3000 + attempt * 500)))
      kill(pid, SIGKILL);
    Finish(pid);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (!IsTemporary(entry.path().filename())) continue;
      caught = true;
      struct stat st;
      ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.path();
      fs::remove(entry.path());
    }
  }
  EXPECT_TRUE(caught) << "no run was caught with the image waiting";
  Expect({"big.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone});
  EXPECT_EQ(ReadFile(Path("out.mgd")), image_);
  EXPECT_EQ(ReadFile(Path("source.mgd")), image_);
  EXPECT_EQ(Names(), (std::set<std::string>{"big.fds", "out.mgd", "source.mgd"}));
}

TEST_F(ReplaceTest, OutputHeldByAnotherRunIsWaitedForThenGivenUp) {
  WriteFile(Path("side.fds"), FdsFile({{{0x10, 3}}}));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  int held = open(Path("out.mgd").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // Let go within the wait: the run goes on.
  std::thread letting_go([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    flock(held, LOCK_UN);
  });
  Expect({"side.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone});
  letting_go.join();
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image({{{0x10, 3}}}));
  // Held past the wait: the run gives up, the output as it was.
  close(held);
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  held = open(Path("out.mgd").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  Expect({"side.fds", "out.mgd"}, 255,
         {kBanner, Line("ファイル ", "out.mgd", " は他で使用中のため書き込めません。")});
  EXPECT_EQ(Text(ReadFile(Path("out.mgd"))), "old");
  close(held);
  EXPECT_EQ(Names(), (std::set<std::string>{"out.mgd", "side.fds"}));
  // A file system without locks has none to wait for.
  if (std::string(DSKTWIN_FAULTS).empty()) return;
  RunOptions unlocked;
  unlocked.fault = "no-locks";
  Expect({"side.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}, unlocked);
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image({{{0x10, 3}}}));
}

}  // namespace
}  // namespace dsktwin
