// Times dsktwin against cp on the same base files, as whole processes, and prints a table of
// median wall time, the ratio to the anchor (cp, and for a replacement cp and sync) and peak
// resident memory.
//
//   dsktwin_bench [--runs N] [--quick] [--dsktwin PATH] [--dir DIR]
//
// --quick makes one run of each, only to show that everything still runs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "system/held_base.h"
#include "tests/builders.h"

namespace dsktwin {
namespace {

// The typical side holds a dozen files and fills the FDS side.
constexpr size_t kTypicalFiles = 12;
constexpr uint32_t kTypicalLength = 4000;
// The largest side the file count and data lengths allow.
constexpr size_t kLargestFiles = 255;
constexpr uint32_t kLargestLength = 65535;
// The largest QD side of files of one length: the most files, each as long as 65536 bytes let
// them be with every block's CRC.
constexpr size_t kLargestQdFiles = 255;
constexpr uint32_t kLargestQdLength = (65536 - 62) / kLargestQdFiles - 21;
static_assert(62 + kLargestQdFiles * (21 + kLargestQdLength) <= 65536, "the largest QD side fits");
// A base far larger than any side: only its first side is read.
constexpr uint64_t kHugeSize = uint64_t{1} << 30;
// The most time the tool may take, as a ratio to cp's median: a typical side costs less than
// copying it, the largest side about as much.
constexpr double kTypicalTarget = 0.7;
constexpr double kLargestTarget = 1.1;
// A base down a pipe, held in memory as far as it is read, against cat into a file: the largest
// side, and a typical one.
constexpr double kPipeTarget = 1.2;
constexpr double kTypicalPipeTarget = 1.2;
// Replacing an output, against cp and a sync of what it copied: the same guarantee.
constexpr double kReplaceTarget = 1.1;
// The typical side against the floor: a static program that copies its output in the kernel.
constexpr double kFloorTarget = 1.3;
// Taking the largest side apart, against cp -r and a sync of the folder it makes; putting it
// together, against cp of the side and reading the folder; its listing as JSON, which gives the
// CRC-32 of the side and of each file's data, against the listing and cksum of the file.
constexpr double kExtractBuildTarget = 1.5;
// An MGD1 image followed by a megabyte of zeros, against the plain image: what follows the
// blocks is looked at quickly.
constexpr double kZeroTailTarget = 1.1;
constexpr size_t kZeroTail = size_t{1} << 20;
// Rows that are shown, not judged by their time.
constexpr double kUntimed = 0;
// Peak resident memory may pass cp's by this much; a base down a pipe may take as much more as
// the tool holds of one in memory.
constexpr long kMemoryTargetKiB = 1024;
constexpr long kHeldKiB = static_cast<long>(kHeldInMemory / 1024);

struct Sample {
  double ms;
  long rss_kib;
};

struct Options {
  int runs = 21;
  std::string dsktwin = DSKTWIN_BINARY;
  std::string bare_copy = DSKTWIN_BARE_COPY;
  std::string dir;
};

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// The typical side followed by other data up to `size` bytes.
bool WriteHuge(const std::string& path, const Bytes& side, uint64_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(side.data(), 1, side.size(), f) == side.size();
  const Bytes filler = Pattern(1 << 20, 0x77);
  for (uint64_t left = size - side.size(); ok && left > 0;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(left, filler.size()));
    ok = fwrite(filler.data(), 1, k, f) == k;
    left -= k;
  }
  return fclose(f) == 0 && ok;
}

// Runs `argv` with its output and error stream sent to /dev/null, adding its wall time to `sample`
// and keeping the larger peak memory; false when it does not exit with 0.
bool Measure(const std::vector<std::string>& argv, Sample* sample) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    // Whatever a run writes, its image or its messages, goes nowhere: only its time counts.
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
  clock_gettime(CLOCK_MONOTONIC, &end);
  sample->ms += (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  sample->rss_kib = std::max(sample->rss_kib, static_cast<long>(usage.ru_maxrss));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs each command of `commands` in turn as one sample.
bool MeasureAll(const std::vector<std::vector<std::string>>& commands, Sample* sample) {
  *sample = {0, 0};
  for (const auto& command : commands)
    if (!Measure(command, sample)) return false;
  return true;
}

double Median(std::vector<Sample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
  const size_t n = samples.size();
  return n % 2 ? samples[n / 2].ms : (samples[n / 2 - 1].ms + samples[n / 2].ms) / 2;
}

long PeakRss(const std::vector<Sample>& samples) {
  long peak = 0;
  for (const Sample& s : samples) peak = std::max(peak, s.rss_kib);
  return peak;
}

// What stands at the output path when a run starts.
enum class Output {
  kNew,         // nothing
  kExisting,    // the last run's output: the tool renames the new image over it
  kHardLinked,  // a file with a second link: the tool writes the image over it in place
  kNone,        // a listing writes no output
  kPiped,       // a new output, the base coming down a pipe; the anchor is cat into a file
  kFolder,      // a new folder of files
};

// What a case is timed against.
enum class Anchor {
  kCp,        // cp of the base (with sync for a replacement, cat for a pipe)
  kBareExec,  // a static program that only starts and ends
  kBareCopy,  // a static program that copies the output, made beforehand, in the kernel
  kCommands,  // the case's own commands, "OUT" standing for the anchor's output
};

struct Case {
  const char* name;
  std::string base;
  double target;                     // the most time as a ratio to the anchor's, or kUntimed
  std::vector<std::string> options;  // given before the file names
  Output output = Output::kNew;
  Anchor anchor = Anchor::kCp;
  std::string made = "";  // kBareCopy: the output the tool makes of the base
  std::vector<std::vector<std::string>> commands = {};  // kCommands: what the anchor runs
};

struct Row {
  double tool_ms, cp_ms;  // the medians
  double ratio;           // the median of the ratios of the pairs, run one after the other
  long tool_kib, cp_kib;
};

// The median of tool time over anchor time, pair by pair: a pair runs under the same load.
double MedianRatio(const std::vector<Sample>& tool, const std::vector<Sample>& anchor) {
  std::vector<Sample> ratios;
  for (size_t i = 0; i < tool.size() && i < anchor.size(); ++i)
    ratios.push_back({tool[i].ms / anchor[i].ms, 0});
  return Median(ratios);
}

// Whether a case replaces an output that exists, which the tool makes durable before it gives
// the old one up: its anchor is then cp followed by a sync of the copied file.
bool Replaces(const Case& c) {
  return c.output == Output::kExisting || c.output == Output::kHardLinked;
}

// Removes the folder `path` and the files in it, where it stands.
bool RemoveFolder(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return errno == ENOENT || unlink(path.c_str()) == 0;
  for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      unlinkat(dirfd(dir), entry->d_name, 0);
  closedir(dir);
  return rmdir(path.c_str()) == 0;
}

// Makes the output `out` stand as the case needs before a run.
bool LayOutput(const Case& c, const std::string& out) {
  if (c.output == Output::kFolder) return RemoveFolder(out);
  if (c.output == Output::kNew || c.output == Output::kPiped)
    return unlink(out.c_str()) == 0 || errno == ENOENT;
  if (c.output != Output::kHardLinked) return true;
  const std::string link = out + ".link";
  struct stat st;
  return (stat(link.c_str(), &st) == 0 && st.st_nlink == 2) ||
         (unlink(link.c_str()), ::link(out.c_str(), link.c_str()) == 0);
}

// Runs the tool and its anchor on `base`, `runs` times each after one warm-up, each to an output
// path of its own, the order turned about pair by pair.
bool RunCase(const Options& options, const Case& c, bool warm_up, Row* row) {
  const std::string tool_out = options.dir + "/tool.out", cp_out = options.dir + "/cp.out";
  std::vector<std::string> tool = {options.dsktwin};
  tool.insert(tool.end(), c.options.begin(), c.options.end());
  tool.push_back(c.base);
  if (c.output != Output::kNone) tool.push_back(tool_out);
  // cp writes over an existing output in place, as it always does; for a replacement, synced.
  std::vector<std::vector<std::string>> anchor = {{"cp", c.base, cp_out}};
  if (Replaces(c)) anchor.push_back({"sync", cp_out});
  // Down a pipe both take the base from cat, through the same shell.
  if (c.output == Output::kPiped) {
    tool = {"sh",    "-c", "cat \"$1\" | \"$2\" /dev/stdin \"$3\"", "sh", c.base, options.dsktwin,
            tool_out};
    anchor = {{"sh", "-c", "cat \"$1\" | cat > \"$2\"", "sh", c.base, cp_out}};
  }
  if (c.anchor == Anchor::kBareExec) anchor = {{options.bare_copy}};
  if (c.anchor == Anchor::kBareCopy) anchor = {{options.bare_copy, c.made, cp_out}};
  if (c.anchor == Anchor::kCommands) {
    anchor = c.commands;
    for (std::vector<std::string>& command : anchor)
      for (std::string& arg : command)
        if (arg == "OUT") arg = cp_out;
  }
  for (const std::string& out : {tool_out, cp_out}) {
    unlink(out.c_str());
    unlink((out + ".link").c_str());
    if (Replaces(c) && !WriteBytes(out, Pattern(1000, 0x11))) return false;
  }
  std::vector<Sample> tool_samples, cp_samples;
  for (int i = warm_up ? -1 : 0; i < options.runs; ++i) {
    Sample a, b;
    const bool tool_first = i % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool is_tool = (turn == 0) == tool_first;
      if (!LayOutput(c, is_tool ? tool_out : cp_out)) return false;
      if (!(is_tool ? MeasureAll({tool}, &a) : MeasureAll(anchor, &b))) return false;
    }
    if (i < 0) continue;
    tool_samples.push_back(a);
    cp_samples.push_back(b);
  }
  for (const std::string& out : {tool_out, cp_out}) {
    unlink(out.c_str());
    unlink((out + ".link").c_str());
    if (c.output == Output::kFolder) RemoveFolder(out);
  }
  *row = {Median(tool_samples), Median(cp_samples), MedianRatio(tool_samples, cp_samples),
          PeakRss(tool_samples), PeakRss(cp_samples)};
  return true;
}

int Main(int argc, char** argv) {
  Options options;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
      options.runs = 1;
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, atoi(argv[++i]));
    } else if (arg == "--dsktwin" && i + 1 < argc) {
      options.dsktwin = argv[++i];
    } else if (arg == "--dir" && i + 1 < argc) {
      options.dir = argv[++i];
    } else {
      fprintf(stderr, "usage: %s [--runs N] [--quick] [--dsktwin PATH] [--dir DIR]\n", argv[0]);
      return 2;
    }
  }
  std::string made_dir;
  if (options.dir.empty()) {
    // TMPDIR, where it is set, keeps the runs' files apart from other runs on the machine.
    const char* tmpdir = getenv("TMPDIR");
    std::string pattern = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    pattern += "/dsktwin-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return perror("mkdtemp"), 1;
    options.dir = made_dir = pattern;
  }

  std::vector<TestFile> typical_files, largest_files;
  for (size_t i = 0; i < kTypicalFiles; ++i)
    typical_files.push_back({static_cast<uint8_t>(i), kTypicalLength + static_cast<uint32_t>(i)});
  for (size_t i = 0; i < kLargestFiles; ++i)
    largest_files.push_back({static_cast<uint8_t>(i), kLargestLength});
  const TestSide typical = {typical_files};
  const TestSide largest = {largest_files};
  std::vector<TestFile> largest_qd_files;
  for (size_t i = 0; i < kLargestQdFiles; ++i)
    largest_qd_files.push_back({static_cast<uint8_t>(i), kLargestQdLength});
  const TestSide largest_qd = {largest_qd_files};
  const std::string d = options.dir;
  const Bytes typical_fds = FdsFile(typical);
  if (!WriteBytes(d + "/typical.fds", typical_fds) ||
      !WriteBytes(d + "/typical.mgd", Mgd1Image(typical)) ||
      !WriteBytes(d + "/zero-tail.mgd",
                  PaddedTo(Mgd1Image(typical), Mgd1Image(typical).size() + kZeroTail)) ||
      !WriteBytes(d + "/empty.fds", FdsFile(TestSide{})) ||
      !WriteBytes(d + "/largest.fds", FdsFile(largest)) ||
      !WriteBytes(d + "/largest.mgd", Mgd1Image(largest)) ||
      !WriteBytes(d + "/typical.qd", QdSides({typical})) ||
      !WriteBytes(d + "/largest-qd.fds", FdsFile(largest_qd)) ||
      !WriteBytes(d + "/largest.qd", QdSides({largest_qd})) ||
      !WriteBytes(d + "/two.fds", FdsSides({typical, typical})) ||
      !WriteHuge(d + "/huge.fds", typical_fds, kHugeSize)) {
    perror("writing the inputs");
    return 1;
  }

  // The largest side's folder, which the build reads and the extraction's anchor copies.
  const std::string extracted = d + "/largest-files";
  Sample made;
  if (!RemoveFolder(extracted) ||
      !Measure({options.dsktwin, "-x", d + "/largest.fds", extracted}, &made)) {
    fprintf(stderr, "the largest side could not be taken apart\n");
    return 1;
  }
  Case extract = {"largest side, taken apart",
                  d + "/largest.fds",
                  kExtractBuildTarget,
                  {"--extract"},
                  Output::kFolder,
                  Anchor::kCommands};
  extract.commands = {{"cp", "-r", extracted, "OUT"},
                      {"sh", "-c", "sync \"$1\"/* \"$1\"", "sh", "OUT"}};
  Case build = {"largest side, put together",
                extracted,
                kExtractBuildTarget,
                {"--build"},
                Output::kNew,
                Anchor::kCommands};
  build.commands = {{"cp", d + "/largest.fds", "OUT"},
                    {"sh", "-c", "cat \"$1\"/* >/dev/null", "sh", extracted}};
  Case json = {"largest side, listing as JSON",
               d + "/largest.fds",
               kExtractBuildTarget,
               {"--list", "--json"},
               Output::kNone,
               Anchor::kCommands};
  json.commands = {{options.dsktwin, "--list", d + "/largest.fds"}, {"cksum", d + "/largest.fds"}};
  Case floor = {"typical side, FDS to MGD1, against a bare copy of its output",
                d + "/typical.fds",
                kFloorTarget,
                {},
                Output::kNew,
                Anchor::kBareCopy,
                d + "/typical.mgd"};
  Case zero_tail = {"typical MGD1 image and 1 MiB of zeros, against the plain image",
                    d + "/zero-tail.mgd",
                    kZeroTailTarget,
                    {},
                    Output::kNew,
                    Anchor::kCommands};
  zero_tail.commands = {{options.dsktwin, d + "/typical.mgd", "OUT"}};
  Case startup = {"start-up: an empty side, FDS to MGD1, against a bare exec",
                  d + "/empty.fds",
                  kUntimed,
                  {},
                  Output::kNew,
                  Anchor::kBareExec};
  const Case cases[] = {
      {"typical side, FDS to MGD1", d + "/typical.fds", kTypicalTarget, {}},
      floor,
      startup,
      {"typical side, MGD1 to FDS", d + "/typical.mgd", kTypicalTarget, {}},
      zero_tail,
      {"typical side, FDS to QD", d + "/typical.fds", kTypicalTarget, {"--to", "qd"}},
      {"typical side, QD to FDS", d + "/typical.qd", kTypicalTarget, {}},
      {"largest QD side, FDS to QD", d + "/largest-qd.fds", kTypicalTarget, {"--to", "qd"}},
      {"largest QD side, QD to MGD1", d + "/largest.qd", kTypicalTarget, {"--to", "mgd1"}},
      {"largest side, FDS to MGD1", d + "/largest.fds", kLargestTarget, {}},
      {"largest side, MGD1 to FDS", d + "/largest.mgd", kLargestTarget, {}},
      {"1 GiB FDS base, FDS to MGD1", d + "/huge.fds", kUntimed, {}},
      {"largest side, listing", d + "/largest.fds", kUntimed, {"--list"}, Output::kNone},
      extract,
      build,
      json,
      {"two-sided file, side 2 to MGD1", d + "/two.fds", kUntimed, {"--side", "2"}},
      {"typical side down a pipe, FDS to MGD1",
       d + "/typical.fds",
       kTypicalPipeTarget,
       {},
       Output::kPiped},
      {"largest side down a pipe, FDS to MGD1",
       d + "/largest.fds",
       kPipeTarget,
       {},
       Output::kPiped},
      {"typical side, replacing an output by rename",
       d + "/typical.fds",
       kReplaceTarget,
       {},
       Output::kExisting},
      {"largest side, replacing an output by rename",
       d + "/largest.fds",
       kReplaceTarget,
       {},
       Output::kExisting},
      {"typical side, replacing a linked output in place",
       d + "/typical.fds",
       kReplaceTarget,
       {},
       Output::kHardLinked},
      {"largest side, replacing a linked output in place",
       d + "/largest.fds",
       kReplaceTarget,
       {},
       Output::kHardLinked},
  };
  printf(
      "%d run(s) each, interleaved with the anchor, the order turned about pair by pair; the "
      "ratio is the median of the pairs' ratios\n",
      options.runs);
  // The machine's load beside the figures: on a shared machine a ratio is read against it.
  char load[128] = "unknown";
  if (FILE* loadavg = fopen("/proc/loadavg", "r")) {
    if (fgets(load, sizeof(load), loadavg) == nullptr) snprintf(load, sizeof(load), "unknown\n");
    fclose(loadavg);
  }
  printf("load average (1, 5, 15 minutes, runnable/all, last pid): %s\n", load);
  printf(
      "| base | dsktwin ms | anchor ms | ratio | dsktwin peak KiB | anchor peak KiB | target |\n");
  printf("|---|---|---|---|---|---|---|\n");
  bool ok = true, met = true;
  long typical_kib = 0;
  for (const Case& c : cases) {
    Row row;
    if (!RunCase(options, c, !quick, &row)) {
      fprintf(stderr, "%s: a run failed\n", c.name);
      ok = false;
      break;
    }
    const double ratio = row.ratio;
    if (typical_kib == 0) typical_kib = row.tool_kib;
    const long held_kib = c.output == Output::kPiped ? kHeldKiB : 0;
    // A static floor holds next to nothing: a row against it is judged by the typical side's.
    const bool against_cp = c.anchor == Anchor::kCp;
    bool this_met = (!against_cp || row.tool_kib <= row.cp_kib + kMemoryTargetKiB + held_kib) &&
                    row.tool_kib <= typical_kib + kMemoryTargetKiB + held_kib;
    if (c.target != kUntimed) this_met = this_met && ratio <= c.target;
    met = met && this_met;
    // One sample says nothing of speed.
    const char* verdict = quick ? "-" : this_met ? "met" : "missed";
    printf("| %s | %.3f | %.3f | %.2f | %ld | %ld | %s |\n", c.name, row.tool_ms, row.cp_ms, ratio,
           row.tool_kib, row.cp_kib, verdict);
  }
  printf(
      "\nThe anchor is cp, for a replacement cp followed by sync of the copied file, for a pipe "
      "cat into a file; the floor is a static program that copies the output by "
      "copy_file_range, or only starts. Targets: at most %.1f x the anchor's time on the typical "
      "side and %.1f x on the largest, %.1f x the floor's on the typical side, %.1f x for a "
      "replacement, %.1f x down a pipe (%.1f x for the typical side); taking the largest side "
      "apart, at most %.1f x cp -r of its folder and a sync of it; putting it together, %.1f x cp "
      "of the side and reading the folder; its listing as JSON, %.1f x the listing and cksum; peak "
      "memory "
      "within %ld KiB of cp's and of the typical side's on every row, and %ld KiB more down a "
      "pipe.\n",
      kTypicalTarget, kLargestTarget, kFloorTarget, kReplaceTarget, kPipeTarget, kTypicalPipeTarget,
      kExtractBuildTarget, kExtractBuildTarget, kExtractBuildTarget, kMemoryTargetKiB, kHeldKiB);
  for (const char* name :
       {"typical.fds", "typical.mgd", "zero-tail.mgd", "empty.fds", "largest.fds", "largest.mgd",
        "two.fds", "huge.fds", "typical.qd", "largest-qd.fds", "largest.qd"})
    unlink((d + "/" + name).c_str());
  RemoveFolder(extracted);
  if (!made_dir.empty()) rmdir(made_dir.c_str());
  if (!ok) return 1;
  if (!quick && !met) printf("Some targets were missed.\n");
  return 0;
}

}  // namespace
}  // namespace dsktwin

int main(int argc, char** argv) { return dsktwin::Main(argc, argv); }
