// The whole run, called in this process: every way through it gives back every descriptor it
// took, so that nothing is left open, whichever way it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/driver.h"
#include "tests/builders.h"
#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

namespace fs = std::filesystem;

// The iterator holds a descriptor of its own on the folder while it counts, so the result is one
// higher than what is open otherwise. Both counts of a case include it, and it cancels out when
// they are compared.
int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Runs the tool with `args` in this process, its console lines dropped; returns its status.
int RunHere(const std::vector<std::string>& args) {
  // The pointers borrow the text of `args`, which outlives the call. The closing null ends argv as
  // in a real start of the program and is left out of the count passed to Run.
  std::vector<const char*> argv = {"dsktwin"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  Console console;
  console.out = stream;
  const int status = Run(static_cast<int>(argv.size()) - 1, argv.data(), console);
  // Closing comes first: it flushes the stream and settles `text`, which belongs to the caller and
  // is freed only afterwards.
  fclose(stream);
  free(text);
  return status;
}

TEST(RunTest, EveryWayThroughGivesItsDescriptorsBack) {
  const fs::path dir = fixture::MakeTestFolder("run");
  ASSERT_FALSE(dir.empty()) << strerror(errno);
  const TestSide side = {{{0x10, 3}}, true, {0x30, 4}};
  const auto at = [&dir](const char* name) { return (dir / name).string(); };
  fixture::WriteFile(at("side.fds"), FdsFile(side));
  fixture::WriteFile(at("side.mgd"), Mgd1Image(side));
  fixture::WriteFile(at("two.fds"), FdsSides({side, side}));
  fixture::WriteFile(at("linked.mgd"), {'o', 'l', 'd'});
  // The second link is what sends the "linked.mgd" case down the in-place way.
  fs::create_hard_link(at("linked.mgd"), at("other.mgd"));
  fs::create_symlink(at("made.mgd"), at("dangling.mgd"));
  Bytes cut = FdsFile(side);
  // 90 is 16 bytes of file header, 56 of disk information, 2 of file count and 16 of the first
  // file's header, so the cut falls just before that file's data block.
  cut.resize(90);
  fixture::WriteFile(at("cut.fds"), cut);
  fixture::WriteFile(at("text.txt"), Bytes(40, 'x'));
  // The order matters: the second case replaces the new.mgd that the first one made, and "-b"
  // reads the folder that "-x" filled.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"a new output", {at("side.fds"), at("new.mgd")}, 0},
      {"an output replaced by rename", {at("side.fds"), at("new.mgd")}, 0},
      {"an output written in place", {at("side.fds"), at("linked.mgd")}, 0},
      {"a link's new target", {at("side.fds"), at("dangling.mgd")}, 0},
      {"a device", {at("side.fds"), "/dev/null"}, 0},
      {"a side joined to others", {"--side", "2", at("side.mgd"), at("two.fds")}, 0},
      {"a side written to a device", {"--side", "1", at("side.mgd"), "/dev/null"}, 0},
      {"a listing", {"--list", at("two.fds")}, 0},
      {"a base that ends early", {at("cut.fds"), at("cut.mgd")}, kExitFailure & 0xFF},
      {"a base of neither layout", {at("text.txt"), at("text.mgd")}, kExitFailure & 0xFF},
      {"a missing side", {"--side", "3", at("two.fds"), at("three.mgd")}, kExitFailure & 0xFF},
      {"an output that cannot be created",
       {at("side.fds"), at("none/out.mgd")},
       kExitFailure & 0xFF},
      {"the same file", {at("side.fds"), at("side.fds")}, kExitFailure & 0xFF},
      {"a missing base", {at("missing.fds"), at("out.mgd")}, kExitFailure & 0xFF},
      {"a side taken apart", {"-x", at("side.fds"), at("apart")}, 0},
      {"a side put together", {"-b", at("apart"), at("built.fds")}, 0},
      {"a piped base taken apart past memory", {"-x", at("pipe.fds"), at("piped")}, 0},
  };
  // Longer than memory holds: the copy goes to the temporary folder.
  ASSERT_EQ(mkfifo(at("pipe.fds").c_str(), 0600), 0);
  Bytes longer = FdsFile(side);
  longer.resize(size_t{21} << 20, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = OpenDescriptors();
    const bool piped = c.args.size() == 3 && c.args[1] == at("pipe.fds");
    std::thread feeder;
    // Opening a pipe for writing waits until a reader opens it, so the feeder needs a thread of
    // its own beside the run.
    if (piped) feeder = std::thread([&] { fixture::WriteFile(at("pipe.fds"), longer); });
    // A failed EXPECT carries on to the join below; leaving the loop body with the thread still
    // joinable would end the whole process.
    EXPECT_EQ(RunHere(c.args) & 0xFF, c.status);
    // The feeder shares this process's descriptors, so it must be done before they are counted.
    if (piped) feeder.join();
    EXPECT_EQ(OpenDescriptors(), before);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dsktwin
