// The tool under faults while it writes: a full disk, a kill, a folder taken away, and no way
// to name a nameless file.
// Whatever happens, the base file stays as it was and the output path holds its old contents
// or the whole image, never part of one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "system/held_base.h"
#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

using namespace fixture;

class FaultTest : public CliTest {
 protected:
  void SetUp() override {
    SKIP_ON_WINDOWS();
    CliTest::SetUp();
  }

  void TearDown() override { CliTest::TearDown(); }

  // Runs the tool on `args`, stops it once it has written a MiB, does `meanwhile` and lets it
  // end; false when no run was caught in the middle of writing.
  bool StopWhileWriting(const std::vector<std::string>& args,
                        const std::function<void()>& meanwhile, Outcome* outcome) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const pid_t pid = Start(args);
      if (pid <= 0) return false;
      const bool caught = WaitForWrites(pid, 1 << 20) && kill(pid, SIGSTOP) == 0;
      if (caught) {
        meanwhile();
        kill(pid, SIGCONT);
      }
      *outcome = Finish(pid);
      if (caught) return true;
    }
    return false;
  }
};

TEST_F(FaultTest, FullDiskLeavesTheOutputAsItWas) {
  const Bytes base = Mgd1Image({{{0x10, 3}}});
  WriteFile(Path("side.mgd"), base);
  Expect({"side.mgd", "/dev/full"}, 255, {kBanner, kToFds, CannotWrite("/dev/full")});

  SKIP_UNLESS(WhyNoMounts());
  ASSERT_TRUE(MountSmall("small", 32 * 1024));
  WriteFile(Path("small/out.fds"), {'o', 'l', 'd'});
  // The FDS side of 65516 bytes does not fit.
  Expect({"side.mgd", "small/out.fds"}, 255, {kBanner, kToFds, CannotWrite("small/out.fds")});
  EXPECT_EQ(Text(ReadFile(Path("small/out.fds"))), "old");
  EXPECT_EQ(ReadFile(Path("side.mgd")), base);
  EXPECT_EQ(fs::directory_iterator(Path("small"))->path().filename(), "out.fds");
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("small")), fs::directory_iterator()), 1);
}

TEST_F(FaultTest, PipeThatDoesNotFitTheTemporaryFolderGoesToTmp) {
  SKIP_UNLESS(WhyNoMounts());
  ASSERT_TRUE(MountSmall("small", 32 * 1024));
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  // The side and what follows it, too long to hold in memory, do not fit; what went there first
  // moves on with the rest.
  const TestSide side = {{{0x10, 60000}}};
  std::thread feeder([this, side] {
    const Bytes bytes = PastMemory(FdsFile(side));
    std::ofstream(Path("pipe.fds"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  });
  RunOptions small;
  small.env = {"TMPDIR=" + Path("small").string()};
  Expect({"pipe.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}, small);
  feeder.join();
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(side));
  EXPECT_TRUE(fs::is_empty(Path("small")));
  EXPECT_EQ(Names(), (std::set<std::string>{"out.mgd", "pipe.fds", "small"}));
}

TEST_F(FaultTest, PipeCopyThatFillsItsFolderPastMemoryGoesOnWhole) {
  SKIP_UNLESS(WhyNoMounts());
  // A listing reads a side's files after its extra file too, far past what memory holds: a copy
  // whose folder fills once it holds more than that must go on in /tmp byte for byte.
  TestSide side;
  for (unsigned i = 0; i < 255; ++i) side.files.push_back({static_cast<uint8_t>(i), 65535});
  side.has_extra = true;
  side.extra = {0xEE, 65535};
  Bytes base = FdsBlocks(side);
  for (unsigned i = 0; i < 255; ++i) Append(base, FileBlocks({static_cast<uint8_t>(i + 7), 65535}));
  ASSERT_GT(base.size(), kHeldInMemory + (size_t{4} << 20));
  WriteFile(Path("big.fds"), base);
  ASSERT_TRUE(MountSmall("small", kHeldInMemory + (size_t{1} << 20)));
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  std::thread feeder([this, &base] { WriteFile(Path("pipe.fds"), base); });
  RunOptions small;
  small.env = {"TMPDIR=" + Path("small").string()};
  const Outcome piped = Run({"--list", "pipe.fds"}, small);
  feeder.join();
  const Outcome read = Run({"--list", "big.fds"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, read.out);
  EXPECT_TRUE(fs::is_empty(Path("small")));
}

TEST_F(FaultTest, ShortReadsAndCopiesAreTakenUpWhereTheyStopped) {
  SKIP_WITHOUT_FAULTS();
  // Large and small sides both ways, a join, and an old file overwritten in place from its
  // image, each read and copied in short pieces.
  const TestSide largest = LargestSide();
  WriteFile(Path("big.fds"), FdsFile(largest));
  WriteFile(Path("big.mgd"), Mgd1Image(largest));
  WriteFile(Path("linked.mgd"), {'o', 'l', 'd'});
  fs::create_hard_link(Path("linked.mgd"), Path("link"));
  RunOptions short_io;
  short_io.fault = "short-io";
  Expect({"big.fds", "linked.mgd"}, 0, {kBanner, kToMgd1, kDone}, short_io);
  EXPECT_EQ(ReadFile(Path("linked.mgd")), Mgd1Image(largest));
  EXPECT_EQ(ReadFile(Path("link")), Mgd1Image(largest));
  // A copy in the kernel that copies nothing gives way to reading and writing.
  RunOptions no_kernel_copy;
  no_kernel_copy.fault = "no-kernel-copy";
  WriteFile(Path("linked.mgd"), {'o', 'l', 'd'});
  Expect({"big.fds", "linked.mgd"}, 0, {kBanner, kToMgd1, kDone}, no_kernel_copy);
  EXPECT_EQ(ReadFile(Path("link")), Mgd1Image(largest));
  // A file system that does not tell where its holes are holds data throughout.
  RunOptions no_seek_data;
  no_seek_data.fault = "no-seek-data";
  WriteFile(Path("linked.mgd"), {'o', 'l', 'd'});
  Expect({"big.fds", "linked.mgd"}, 0, {kBanner, kToMgd1, kDone}, no_seek_data);
  EXPECT_EQ(ReadFile(Path("link")), Mgd1Image(largest));
  Expect({"big.mgd", "new.fds"}, 0,
         {kBanner, kToFds, "注意：FDS形式の 65516 バイトを超えています。", kDone}, short_io);
  EXPECT_EQ(ReadFile(Path("new.fds")), FdsFile(largest));
  const TestSide small = {{{0x10, 3}, {0x20, 5}}};
  WriteFile(Path("two.fds"), FdsSides({small, small}));
  WriteFile(Path("small.mgd"), Mgd1Image(small));
  Expect({"--side", "2", "small.mgd", "two.fds"}, 0, {kBanner, kToFds, kDone}, short_io);
  EXPECT_EQ(ReadFile(Path("two.fds")), FdsSides({small, small}));
}

TEST_F(FaultTest, FileSizeLimitLeavesTheOutputAsItWas) {
  const Bytes base = FdsBlocks(LargestSide());
  WriteFile(Path("big.fds"), base);
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  RunOptions limited;
  limited.file_limit = 1 << 20;
  Expect({"big.fds", "out.mgd"}, 255, {kBanner, kToMgd1, CannotWrite("out.mgd")}, limited);
  EXPECT_EQ(Text(ReadFile(Path("out.mgd"))), "old");
  EXPECT_EQ(ReadFile(Path("big.fds")), base);
  EXPECT_EQ(Names(), (std::set<std::string>{"big.fds", "out.mgd"}));
}

TEST_F(FaultTest, KilledWhileWritingLeavesTheOutputAsItWasOrWhole) {
  const TestSide side = LargestSide();
  const Bytes base = FdsBlocks(side);
  const Bytes whole = Mgd1Image(side);
  WriteFile(Path("big.fds"), base);
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  int killed = 0;
  for (int attempt = 0; attempt < 20 && killed < 3; ++attempt) {
    const pid_t pid = Start({"big.fds", "out.mgd"});
    ASSERT_GT(pid, 0);
    if (WaitForWrites(pid, 1 << 20)) kill(pid, SIGKILL);
    const Outcome outcome = Finish(pid);
    if (outcome.signal == SIGKILL) ++killed;
    const Bytes out = ReadFile(Path("out.mgd"));
    EXPECT_TRUE(Text(out) == "old" || out == whole) << "partial output of " << out.size();
    if (out == whole) WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
    EXPECT_EQ(Names(), (std::set<std::string>{"big.fds", "out.mgd"}));
  }
  EXPECT_GT(killed, 0) << "no run was caught in the middle of writing";
  EXPECT_EQ(ReadFile(Path("big.fds")), base);
}

TEST_F(FaultTest, SignalLeavesNothingBehind) {
  const TestSide side = LargestSide();
  WriteFile(Path("big.fds"), FdsBlocks(side));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  fs::create_symlink("made.mgd", Path("dangling.mgd"));
  const std::string no_mounts = WhyNoPrivateMounts();
  const struct {
    const char* name;
    int signal;
    bool hidden;  // no nameless file: the image has a name from the start
    const char* output;
  } cases[] = {
      {"SIGINT, named temporary", SIGINT, true, "out.mgd"},
      {"SIGTERM, named temporary", SIGTERM, true, "out.mgd"},
      {"SIGHUP, named temporary", SIGHUP, true, "out.mgd"},
      {"SIGTERM, nameless file", SIGTERM, false, "out.mgd"},
      {"SIGINT, the target of a link to nothing", SIGINT, false, "dangling.mgd"},
  };
  int caught = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hidden && !no_mounts.empty()) continue;
    RunOptions options;
    options.hide_descriptors = c.hidden;
    for (int attempt = 0; attempt < 20; ++attempt) {
      const pid_t pid = Start({"big.fds", c.output}, options);
      ASSERT_GT(pid, 0);
      const bool writing = WaitForWrites(pid, 1 << 20) && kill(pid, c.signal) == 0;
      const Outcome outcome = Finish(pid);
      if (outcome.signal != c.signal) {
        EXPECT_FALSE(writing && outcome.status != 0) << outcome.status;
        continue;
      }
      ++caught;
      EXPECT_EQ(Text(ReadFile(Path("out.mgd"))), "old");
      EXPECT_EQ(Names(), (std::set<std::string>{"big.fds", "dangling.mgd", "out.mgd"}));
      break;
    }
    // A run that ended before the signal holds the whole image; the next case starts afresh.
    WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
    fs::remove(Path("made.mgd"));
  }
  EXPECT_GT(caught, 0) << "no run was caught in the middle of writing";
  SKIP_UNLESS(no_mounts);
}

// The signal masks /proc tells of the process `pid`, by the names it gives them ("SigIgn" and
// the like), each signal N as bit N - 1; false when it cannot be read.
bool SignalMasks(pid_t pid, std::map<std::string, uint64_t>* masks) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Sig", 0) == 0 && line.size() > 8 && line[6] == ':')
      (*masks)[line.substr(0, 6)] = std::stoull(line.substr(7), nullptr, 16);
  return masks->count("SigCgt") == 1;
}

// Bit of `signal` in a mask SignalMasks gives.
uint64_t Bit(int signal) { return uint64_t{1} << (signal - 1); }

TEST_F(FaultTest, SignalTheCallerIgnoresStaysIgnored) {
  const Bytes base = FdsFile({{{0x10, 3}}, true});
  ASSERT_EQ(mkfifo(Path("pipe.fds").c_str(), 0600), 0);
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGHUP ignored, as nohup leaves it" : "SIGHUP as it comes");
    RunOptions options;
    if (ignored) options.ignored_signals = {SIGHUP};
    const pid_t pid = Start({"-x", "pipe.fds", "files"}, options);
    ASSERT_GT(pid, 0);
    // The open waits for the tool's; its folder is armed before the base is read.
    const int feed = open(Path("pipe.fds").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    std::map<std::string, uint64_t> masks;
    for (int i = 0; i < 2000; ++i) {
      masks.clear();
      if (SignalMasks(pid, &masks) && (masks["SigCgt"] & Bit(SIGINT)) != 0 &&
          (masks["SigBlk"] & Bit(SIGINT)) == 0)
        break;
      usleep(1000);
    }
    EXPECT_NE(masks["SigCgt"] & Bit(SIGINT), 0u);
    EXPECT_NE(masks["SigCgt"] & Bit(SIGTERM), 0u);
    EXPECT_EQ((masks["SigCgt"] & Bit(SIGHUP)) != 0, !ignored);
    EXPECT_EQ((masks["SigIgn"] & Bit(SIGHUP)) != 0, ignored);
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    if (ignored) {
      EXPECT_EQ(write(feed, base.data(), base.size()), static_cast<ssize_t>(base.size()));
    }
    close(feed);
    const Outcome outcome = Finish(pid);
    if (ignored) {
      EXPECT_EQ(outcome.status, 0);
      EXPECT_TRUE(fs::exists(Path("files/side.json")));
      fs::remove_all(Path("files"));
    } else {
      EXPECT_EQ(outcome.signal, SIGHUP);
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"pipe.fds"}));
  }
}

TEST_F(FaultTest, OutputFolderTakenAwayWhileWriting) {
  const Bytes base = FdsBlocks(LargestSide());
  WriteFile(Path("big.fds"), base);
  fs::create_directory(Path("sub"));
  const auto move_folder = [this] { fs::rename(Path("sub"), Path("gone")); };
  Outcome outcome;
  ASSERT_TRUE(StopWhileWriting({"big.fds", "sub/out.mgd"}, move_folder, &outcome));
  // The image goes to the folder the run opened, wherever it went meanwhile, whole.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ReadFile(Path("gone/out.mgd")), Mgd1Image(LargestSide()));
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("gone")), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadFile(Path("big.fds")), base);
  EXPECT_EQ(Names(), (std::set<std::string>{"big.fds", "gone"}));
}

TEST_F(FaultTest, OutputThatCannotBeRenamedOverAtTheEnd) {
  WriteFile(Path("big.fds"), FdsBlocks(LargestSide()));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  const auto put_folder = [this] {
    fs::remove(Path("out.mgd"));
    fs::create_directory(Path("out.mgd"));
    WriteFile(Path("out.mgd/kept"), {'k'});
  };
  Outcome outcome;
  ASSERT_TRUE(StopWhileWriting({"big.fds", "out.mgd"}, put_folder, &outcome));
  EXPECT_EQ(outcome.status, 255);
  EXPECT_EQ(outcome.out, Console({kBanner, kToMgd1, CannotWrite("out.mgd")}));
  EXPECT_EQ(Text(ReadFile(Path("out.mgd/kept"))), "k");
  EXPECT_EQ(Names(), (std::set<std::string>{"big.fds", "out.mgd"}));
}

TEST_F(FaultTest, DiskThatFailsToKeepWhatWasWritten) {
  SKIP_ON_WINDOWS();
  SKIP_WITHOUT_FAULTS();
  const TestSide side = {{{0x10, 300}}};
  WriteFile(Path("side.fds"), FdsFile(side));
  RunOptions failing;
  failing.fault = "fsync-linked-eio";
  // Written in place, the old file's last flush fails: the run fails, and the whole new image is
  // kept under its temporary name beside it for the user to finish by hand.
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  fs::create_hard_link(Path("out.mgd"), Path("link.mgd"));
  // So does a write over it that fails, where the bytes are read and written, not copied in the
  // kernel.
  for (const char* fault : {"fsync-linked-eio", "no-kernel-copy,pwrite-linked-eio"}) {
    SCOPED_TRACE(fault);
    failing.fault = fault;
    const Outcome in_place = Run({"side.fds", "out.mgd"}, failing);
    EXPECT_EQ(in_place.status, 255);
    EXPECT_NE(in_place.out.find(CannotWrite("out.mgd").bytes), std::string::npos);
    std::set<std::string> left = Names();
    for (const char* name : {"side.fds", "out.mgd", "link.mgd"}) left.erase(name);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadFile(Path(*left.begin())), Mgd1Image(side));
    // The first of the tool's names, which no other file took.
    const std::string kept = *left.begin();
    EXPECT_EQ(kept.rfind(".dsktwin-", 0), 0u) << kept;
    EXPECT_EQ(kept.substr(kept.size() - 6), "-0.tmp") << kept;
    fs::remove(Path(kept));
  }
  // A folder taken apart whose files, or whose folder, cannot be put on disk is not put in
  // place.
  for (const char* fault : {"fsync-eio", "fsync-folder-eio"}) {
    SCOPED_TRACE(fault);
    failing.fault = fault;
    Expect({"-x", "side.fds", "files"}, 255,
           {kBanner, Line("フォルダ ", "files", " が作成できません。")}, failing);
    EXPECT_EQ(Names(), (std::set<std::string>{"side.fds", "out.mgd", "link.mgd"}));
  }
  // A rename over an output that cannot be put on disk is no image known to stay: the run fails,
  // though the output holds the new image whole.
  WriteFile(Path("renamed.mgd"), {'o', 'l', 'd'});
  failing.fault = "fsync-folder-eio";
  Expect({"side.fds", "renamed.mgd"}, 255, {kBanner, kToMgd1, CannotWrite("renamed.mgd")}, failing);
  EXPECT_EQ(ReadFile(Path("renamed.mgd")), Mgd1Image(side));
  EXPECT_EQ(Names(), (std::set<std::string>{"side.fds", "out.mgd", "link.mgd", "renamed.mgd"}));
}

TEST_F(FaultTest, NamedTemporaryFileWhereNoNamelessOneCanBeMade) {
  // Hiding the process's files in /proc takes a mount.
  SKIP_UNLESS(WhyNoPrivateMounts());
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  WriteFile(Path("side.fds"), FdsFile(side));
  WriteFile(Path("out.mgd"), {'o', 'l', 'd'});
  RunOptions hidden;
  hidden.hide_descriptors = true;
  Expect({"side.fds", "out.mgd"}, 0, {kBanner, kToMgd1, kDone}, hidden);
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(side));

  Bytes cut = FdsFile(side);
  cut.resize(80);
  WriteFile(Path("cut.fds"), cut);
  Expect({"cut.fds", "out.mgd"}, 255,
         {kBanner, kToMgd1, Line("ファイル ", "cut.fds", " が途中で終わっています。")}, hidden);
  EXPECT_EQ(ReadFile(Path("out.mgd")), Mgd1Image(side));
  // A link to nothing, deep in folders: a run that fails leaves no target, one that succeeds
  // names it whole.
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += std::string(200, 'd') + "/";
  fs::create_directories(Path(deep));
  fs::create_symlink(deep + "made.mgd", Path("dangling.mgd"));
  Expect({"cut.fds", "dangling.mgd"}, 255,
         {kBanner, kToMgd1, Line("ファイル ", "cut.fds", " が途中で終わっています。")}, hidden);
  EXPECT_TRUE(fs::is_empty(Path(deep)));
  Expect({"side.fds", "dangling.mgd"}, 0, {kBanner, kToMgd1, kDone}, hidden);
  EXPECT_EQ(ReadFile(Path("dangling.mgd")), Mgd1Image(side));
  fs::remove_all(Path(std::string(200, 'd')));
  // A file that takes the new output's name while the run writes is left as it is.
  WriteFile(Path("big.fds"), FdsBlocks(LargestSide()));
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    const pid_t pid = Start({"big.fds", "new.mgd"}, hidden);
    ASSERT_GT(pid, 0);
    caught = WaitForWrites(pid, 1 << 20) && kill(pid, SIGSTOP) == 0;
    if (caught) {
      WriteFile(Path("new.mgd"), {'t', 'h', 'e', 'i', 'r', 's'});
      kill(pid, SIGCONT);
    }
    const Outcome outcome = Finish(pid);
    if (!caught) {
      fs::remove(Path("new.mgd"));
      continue;
    }
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, Console({kBanner, kToMgd1, CannotWrite("new.mgd")}));
    EXPECT_EQ(Text(ReadFile(Path("new.mgd"))), "theirs");
  }
  EXPECT_TRUE(caught) << "no run was caught in the middle of writing";
  fs::remove(Path("big.fds"));
  fs::remove(Path("new.mgd"));
  EXPECT_EQ(Names(), (std::set<std::string>{"cut.fds", "dangling.mgd", "out.mgd", "side.fds"}));
}

}  // namespace
}  // namespace dsktwin
