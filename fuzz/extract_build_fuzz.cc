// Taking apart and putting together on any bytes. An input that starts with '{' is a manifest,
// mutated at will: it is built or refused, never more. Any other input is a base: wherever a
// side of it walks whole, the manifest written of it reads back, and the side built from its
// files is the base again (a file of one side) or, built into the base as its side, leaves the
// base as it was where it fits the side's place, and is refused where it passes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/side_walk.h"
#include "image/memory_stream.h"
#include "image/run.h"
#include "image/side_files.h"
#include "text/manifest.h"

using namespace dsktwin;

namespace {

// Files held in memory: the manifest, and any other name some of the input's bytes, so that
// every data file a manifest names is there.
class MemoryFiles : public BuildFiles {
 public:
  // With `lossy`, a name's length also chooses whether the file is there at all.
  MemoryFiles(std::string manifest, const uint8_t* data, size_t size, bool lossy)
      : manifest_(std::move(manifest)), data_(data), size_(size), lossy_(lossy) {}

  ByteSource* Open(const std::string& name, uint64_t* length) override {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(manifest_.data());
    size_t n = manifest_.size();
    if (name != kManifestName) {
      // A name's length chooses how much of the input it holds.
      if (lossy_ && name.size() % 7 == 3) return nullptr;
      at = data_;
      n = std::min(size_, name.size() * 997);
    }
    *length = n;
    sources_.emplace_back(new MemorySource(at, n));
    return sources_.back().get();
  }

  std::string Shown(const std::string& name) const override { return name; }

 private:
  std::string manifest_;
  const uint8_t* data_;
  size_t size_;
  bool lossy_;
  std::vector<std::unique_ptr<MemorySource>> sources_;
};

// The old output nothing stood at.
class Nothing : public OldOutput {
 public:
  ByteSource* Open() override { return &nothing_; }

 private:
  MemorySource nothing_{nullptr, 0};
};

// The base itself as the old output a side is built into.
class OldBytes : public OldOutput {
 public:
  OldBytes(const uint8_t* data, size_t size) : source_(data, size) {}
  ByteSource* Open() override { return &source_; }

 private:
  MemorySource source_;
};

void BuildManifest(const uint8_t* data, size_t size) {
  MemoryFiles files(std::string(reinterpret_cast<const char*>(data), size), data, size, true);
  Manifest manifest;
  BuildRefusal refusal;
  if (!ReadBuildFiles(files, &manifest, &refusal)) {
    Check(refusal.text != nullptr && !refusal.file.empty(), "a refusal names its cause");
    return;
  }
  for (unsigned side : {0u, 1u, 2u}) {
    Nothing nothing;
    MemorySink sink(size_t{1} << 26);
    RunOutcome outcome;
    BuildRun(manifest.extracted, side, nothing, sink, &outcome);
    Check(outcome.end != RunEnd::kDone || !sink.bytes().empty(), "a side built is written");
  }
}

void RoundTrip(const uint8_t* data, size_t size) {
  MemorySource base(data, size);
  RunOutcome recognised;
  BaseShape found;
  if (!RecogniseRun(base, &found, &recognised)) return;
  const std::vector<uint8_t> whole(data, data + size);
  // A side goes back into the file as a join finds the file's sides, which for a few crafted
  // files is not as the base was recognised.
  FileOfSides file;
  const bool same_sides =
      FindFileOfSides(base, &file) && file.layout == found.layout && file.sides == found.sides;
  for (unsigned side = 1; side <= std::min(found.sides, 3u); ++side) {
    RunOutcome outcome = recognised;
    Side extracted;
    ExtractRun(base, found, side, &extracted, &outcome);
    if (outcome.end != RunEnd::kDone) continue;
    Check(CheckBuild(extracted) == BuildFault::kNone, "the files taken apart can be put together");
    // The manifest of the side taken apart reads back into a side that builds the same bytes.
    MemoryFiles files(ManifestOf(extracted), data, size, false);
    Manifest manifest;
    BuildRefusal refusal;
    Check(ReadBuildFiles(files, &manifest, &refusal), "a manifest written reads back");
    for (size_t i = 0; i < extracted.files.size(); ++i) {
      manifest.extracted.files[i].data = extracted.files[i].data;
      manifest.extracted.files[i].data_offset = extracted.files[i].data_offset;
      manifest.extracted.files[i].data_length = extracted.files[i].data_length;
    }
    manifest.extracted.after = extracted.after;
    manifest.extracted.after_offset = extracted.after_offset;
    manifest.extracted.after_length = extracted.after_length;
    for (const Side* built : {&extracted, &manifest.extracted}) {
      if (found.sides == 1) {
        Nothing nothing;
        MemorySink sink;
        RunOutcome run;
        BuildRun(*built, 0, nothing, sink, &run);
        Check(run.end == RunEnd::kDone && sink.bytes() == whole, "a side of its own builds back");
      }
      if (found.layout != Layout::kMgd1 && same_sides) {
        // What the side's place would take: a side that passes it is refused, never cut short.
        BuiltSide place;
        PutTogether(*built, BuildAs::kSidePlace, &place);
        OldBytes kept(data, size);
        MemorySink sink;
        RunOutcome run;
        BuildRun(*built, side, kept, sink, &run);
        if (place.length() <= SidePlaceLength(found.layout))
          Check(run.end == RunEnd::kDone && sink.bytes() == whole,
                "a side built into its file leaves the file as it was");
        else
          Check(run.end == RunEnd::kSideTooLong, "a side that passes its place is refused");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == '{')
    BuildManifest(data, size);
  else
    RoundTrip(data, size);
  return 0;
}
