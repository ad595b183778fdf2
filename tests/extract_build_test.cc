// A side taken apart into its files and put together again, and the listing as JSON: the built
// tool, run in a folder of its own.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/cli_fixture.h"

namespace dsktwin {
namespace {

using namespace fixture;
using Json = nlohmann::ordered_json;

class ExtractBuildTest : public CliTest {
 protected:
  // Whether every document named follows the schema in doc/; what does not hold, where not.
  static std::string SchemaSays(const std::vector<fs::path>& documents) {
    std::string command = "/usr/bin/python3 " DSKTWIN_SOURCE
                          "/tests/validate_json.py " DSKTWIN_SOURCE "/doc/dsktwin-v1.schema.json";
    for (const fs::path& document : documents) command += " '" + document.string() + "'";
    return Output(command + " 2>&1 || echo 'does not follow the schema'");
  }

  // Runs the tool with `options` and `what` (-x or -b) from `from` to `to`, which must succeed.
  Outcome RunOk(const char* what, const std::string& from, const std::string& to,
                const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {what, from, to});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    return outcome;
  }

  // Takes `base` apart into `folder`, whose manifest must follow the schema.
  void ExtractOk(const std::string& base, const std::string& folder,
                 const std::vector<std::string>& options = {}) {
    EXPECT_EQ(RunOk("-x", base, folder, options).out, Console({kBanner, kDone}));
    EXPECT_EQ(SchemaSays({Path(folder) / "side.json"}), "");
  }

  void BuildOk(const std::string& folder, const std::string& output,
               const std::vector<std::string>& options = {}) {
    RunOk("-b", folder, output, options);
  }

  Json Manifest(const std::string& folder) {
    return Json::parse(Text(ReadFile(Path(folder) / "side.json")));
  }

  void WriteManifest(const std::string& folder, const Json& manifest) {
    const std::string text = manifest.dump(2);
    WriteFile(Path(folder) / "side.json", Bytes(text.begin(), text.end()));
  }

  // The listing's JSON of `name`, which must follow the schema.
  Json Listing(const std::string& name) {
    const Outcome outcome = Run({"-l", "-j", name});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    WriteFile(Path("listing.json"), Bytes(outcome.out.begin(), outcome.out.end()));
    EXPECT_EQ(SchemaSays({Path("listing.json")}), "");
    fs::remove(Path("listing.json"));
    return Json::parse(outcome.out, nullptr, false);
  }

  // Every file under `folder` and its bytes.
  std::map<std::string, Bytes> Tree(const std::string& folder) {
    std::map<std::string, Bytes> tree;
    if (!fs::is_directory(Path(folder))) {
      if (fs::exists(Path(folder))) tree[folder] = ReadFile(Path(folder));
      return tree;
    }
    for (const auto& entry : fs::recursive_directory_iterator(Path(folder)))
      tree[entry.path().lexically_relative(dir_).string()] =
          entry.is_regular_file() ? ReadFile(entry.path()) : Bytes{};
    return tree;
  }
};

// The bytes of a name as the JSON gives it, one character for each.
Bytes NameBytes(const Json& name) {
  Bytes bytes;
  const std::string text = name.get<std::string>();
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    bytes.push_back(lead < 0x80 ? lead
                                : static_cast<uint8_t>((lead & 0x03) << 6 |
                                                       (static_cast<uint8_t>(text[++i]) & 0x3F)));
  }
  return bytes;
}

std::string ToLower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(c));
  return text;
}

// A side with a file of every kind of length.
TestSide Plain() { return {{{0x11, 300}, {0x12, 0}, {0x13, 1}}}; }

// `bytes` with `value` at `at`.
Bytes With(Bytes bytes, size_t at, std::vector<uint8_t> values) {
  for (size_t i = 0; i < values.size(); ++i) bytes[at + i] = values[i];
  return bytes;
}

// The plain side with an extra file after its counted ones.
TestSide WithExtra() {
  TestSide side = Plain();
  side.has_extra = true;
  side.extra = {0x31, 40};
  return side;
}

// An FDS side of `side`'s blocks and whole files after them, no fill.
Bytes WithFurther(const TestSide& side, const std::vector<TestFile>& further) {
  Bytes blocks = FdsBlocks(side);
  for (const TestFile& file : further) Append(blocks, FileBlocks(file));
  return blocks;
}

// Where the first file's header block stands in a side of each layout.
constexpr size_t kFdsFirstHeader = 16 + 56 + 2;
constexpr size_t kMgd1FirstHeader = 3 + 56 + 2 + 2 + 2 + 2;

TEST_F(ExtractBuildTest, EverySideBuildsBackByteForByte) {
  const TestSide extra = WithExtra();
  const Bytes further = WithFurther(extra, {{0x41, 25}, {0x42, 0}});
  const Bytes headerless = [] {
    const Bytes fds = FdsFile(Plain());
    return Bytes(fds.begin() + 16, fds.end());
  }();
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"an FDS side", FdsFile(Plain())},
      {"an FDS side without the header", headerless},
      {"an FDS side of no files", FdsFile({})},
      {"an FDS header of other bytes", With(FdsFile(Plain()), 5, {0x77, 0x01, 0xFF})},
      {"an FDS extra file", FdsFile(extra)},
      {"FDS files after the extra file", PaddedTo(further, 65516)},
      {"FDS bytes after the blocks", With(FdsFile(Plain()), 60000, {1, 0, 0, 2})},
      {"bytes at the FDS side's last place", With(FdsFile(Plain()), 65515, {9})},
      {"an FDS file cut short in its fill", PaddedTo(FdsBlocks(Plain()), 1000)},
      {"an FDS file longer than its side", Join(FdsFile(Plain()), {0, 0, 5, 0})},
      {"an FDS blocks alone, no fill", FdsBlocks(Plain())},
      {"FDS data that is no file", With(FdsFile(Plain()), kFdsFirstHeader, {0x33})},
      {"an FDS data code that is none", With(FdsFile(Plain()), kFdsFirstHeader + 16, {0x44})},
      {"the largest FDS side", FdsBlocks(LargestSide())},
      {"an MGD1 image", Mgd1Image(Plain())},
      {"an MGD1 image of no files", Mgd1Image({})},
      {"MGD1 trailers of other bytes", Mgd1Image(Plain(), 0x5A)},
      {"an MGD1 lead of other bytes", With(Mgd1Image(Plain()), 0, {0x12, 0x34})},
      {"an MGD1 extra file counted", Mgd1Image(extra)},
      {"an MGD1 extra file left out", With(Mgd1Image(extra), 2, {0x83})},
      {"an MGD1 extra file and trailers", Mgd1Image(extra, 0xA5)},
      {"an MGD1 file-count byte of neither", With(Mgd1Image(extra), 2, {0x10})},
      {"an MGD1 image without its last trailer",
       [] {
         Bytes image = Mgd1Image(Plain());
         image.resize(image.size() - 2);
         return image;
       }()},
      {"MGD1 bytes after the blocks", Join(Mgd1Image(Plain()), {0, 0, 0, 7, 0, 8, 0, 0})},
      {"MGD1 data that is no file", With(Mgd1Image(Plain()), kMgd1FirstHeader, {0x35})},
      {"the largest MGD1 image", Mgd1Image(LargestSide())},
  };
  for (const fs::directory_entry& sample : fs::directory_iterator(TestData()))
    if (sample.path().extension() == ".fds")
      cases.push_back({sample.path().filename().string(), ReadFile(sample.path())});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    WriteFile(Path("base"), c.second);
    ExtractOk("base", "files");
    BuildOk("files", "built");
    const Bytes built = ReadFile(Path("built"));
    EXPECT_EQ(built.size(), c.second.size());
    EXPECT_TRUE(built == c.second);
    fs::remove_all(Path("files"));
  }
  // Built alone, a side whose blocks pass an FDS side is written as a conversion writes one, with
  // its note.
  WriteFile(Path("base"), FdsBlocks(LargestSide()));
  ExtractOk("base", "files");
  Expect({"-b", "files", "built"}, 0,
         {kBanner, "注意：FDS形式の 65516 バイトを超えています。", kDone});
}

TEST_F(ExtractBuildTest, SideOfSeveralBuildsBackIntoItsFileOrAlone) {
  const TestSide a = {{{0x10, 3}}}, b = {{{0x20, 900}, {0x21, 1}}}, c = {{{0x30, 50}}};
  // Bytes past the last side, which belong to none of them; and a last side cut short.
  const Bytes longer = Join(FdsSides({a, b, c}), {0, 7});
  Bytes shorter = FdsSides({a, b, c});
  shorter.resize(shorter.size() - 65000);
  for (const Bytes& file : {longer, shorter}) {
    WriteFile(Path("game.fds"), file);
    for (unsigned side = 1; side <= 3; ++side) {
      SCOPED_TRACE(std::to_string(side) +
                   (file.size() == longer.size() ? " of longer" : " of shorter"));
      const std::string number = std::to_string(side);
      ExtractOk("game.fds", "files", {"-s", number});
      WriteFile(Path("copy.fds"), file);
      if (side == 3 && file.size() == longer.size()) {
        // The bytes past the last side are in after.bin, past the side's place: a side that
        // holds them does not fit among sides, and the file stays as it was.
        Expect(
            {"-s", number, "-b", "files", "copy.fds"}, 255,
            {kBanner, "ファイル files の面は 65500 バイトを超えるため、他の面と並べられません。"});
      } else {
        BuildOk("files", "copy.fds", {"-s", number});
      }
      EXPECT_TRUE(ReadFile(Path("copy.fds")) == file);
      // Alone, a one-sided FDS file with the header: the side's place, and for the last side
      // what follows it in the file.
      BuildOk("files", "alone.fds");
      const size_t start = 16 + (side - 1) * 65500;
      const size_t end = side == 3 ? file.size() : start + 65500;
      Bytes expected = FdsFile({});
      expected.resize(16);
      Append(expected, Bytes(file.begin() + start, file.begin() + end));
      EXPECT_TRUE(ReadFile(Path("alone.fds")) == expected);
      fs::remove_all(Path("files"));
    }
  }
  // A side of a file of two, built alone, has the header too.
  WriteFile(Path("two.fds"), FdsSides({a, b}));
  ExtractOk("two.fds", "second", {"-s", "2"});
  BuildOk("second", "second.fds");
  EXPECT_EQ(Hex(ReadFile(Path("second.fds"))), Hex(FdsFile(b)));
  // An MGD1 side built into a side of an FDS file is what joining the image there writes.
  WriteFile(Path("image.mgd"), Mgd1Image(b));
  ExtractOk("image.mgd", "files");
  const Bytes sides = FdsSides({a, b, c});
  for (const char* side : {"2", "4"}) {
    SCOPED_TRACE(side);
    WriteFile(Path("built.fds"), sides);
    WriteFile(Path("joined.fds"), sides);
    BuildOk("files", "built.fds", {"-s", side});
    ASSERT_EQ(Run({"-s", side, "image.mgd", "joined.fds"}).status, 0);
    EXPECT_TRUE(ReadFile(Path("built.fds")) == ReadFile(Path("joined.fds")));
  }
}

TEST_F(ExtractBuildTest, ShortSideBuiltAmongSidesIsFilledToItsPlace) {
  const TestSide a = {{{0x10, 3}}}, b = {{{0x20, 900}}};
  const Bytes file = FdsSides({a, b});
  WriteFile(Path("game.fds"), file);
  ExtractOk("game.fds", "files", {"-s", "1"});
  // A side that says nothing of its length, and no zeros after its blocks: built, it is short.
  Json manifest = Manifest("files");
  manifest.erase("side_length");
  manifest["fill"] = 0;
  WriteManifest("files", manifest);
  // Before another side, it is filled to its whole place, and the next side stays where it was.
  WriteFile(Path("copy.fds"), file);
  BuildOk("files", "copy.fds", {"-s", "1"});
  EXPECT_TRUE(ReadFile(Path("copy.fds")) == file);
  // As the last side, it ends where its own bytes end.
  WriteFile(Path("one.fds"), FdsFile(a));
  BuildOk("files", "one.fds", {"-s", "1"});
  EXPECT_EQ(Hex(ReadFile(Path("one.fds"))), Hex(FdsBlocks(a)));
}

TEST_F(ExtractBuildTest, SideBuiltInPlaceHasZerosWhereItHasThem) {
  SKIP_ON_WINDOWS();
  // An MGD1 image followed by 1 MiB of zeros, built over a file of other bytes that has a second
  // link, so that it is written in place: where the side has zeros the old bytes go, as a hole
  // punched or, where the file system punches none, as zeros written.
  Bytes image = Mgd1Image(Plain());
  image.resize(image.size() + (size_t{1} << 20), 0);
  WriteFile(Path("image.mgd"), image);
  ExtractOk("image.mgd", "files");
  std::vector<std::string> faults = {""};
  if (!std::string(DSKTWIN_FAULTS).empty()) faults.push_back("no-punch-hole");
  for (const std::string& fault : faults) {
    SCOPED_TRACE(fault);
    fs::remove(Path("out.mgd"));
    fs::remove(Path("other-name.mgd"));
    WriteFile(Path("out.mgd"), Bytes(size_t{2} << 20, 0xFF));
    fs::create_hard_link(Path("out.mgd"), Path("other-name.mgd"));
    RunOptions options;
    options.fault = fault;
    Expect({"-b", "files", "out.mgd"}, 0, {kBanner, kDone}, options);
    EXPECT_TRUE(ReadFile(Path("other-name.mgd")) == image);
  }
}

TEST_F(ExtractBuildTest, EditedFilesBuildWhatTheyNowSay) {
  struct Edit {
    const char* name;
    std::function<void(Json&, const fs::path&)> apply;
    std::function<void(const Json& files)> check;
  };
  const std::vector<Edit> edits = {
      {"a longer data file",
       [](Json&, const fs::path& extracted) {
         WriteFile(extracted / "01-file.bin", Pattern(1000, 9));
       },
       [](const Json& files) { EXPECT_EQ(files[0]["length"], 1000); }},
      {"a shorter data file",
       [](Json&, const fs::path& extracted) {
         WriteFile(extracted / "01-file.bin", Pattern(7, 9));
       },
       [](const Json& files) { EXPECT_EQ(files[0]["length"], 7); }},
      {"a file added",
       [](Json& m, const fs::path& extracted) {
         Json added = m["files"][0];
         added["name"] = "ADDED";
         added["data"] = "added.bin";
         m["files"].insert(m["files"].begin() + 3, added);
         WriteFile(extracted / "added.bin", Pattern(64, 3));
       },
       [](const Json& files) {
         ASSERT_EQ(files.size(), 4u);
         EXPECT_EQ(files[3]["name"], "ADDED   ");
         EXPECT_EQ(files[3]["length"], 64);
       }},
      {"a file removed", [](Json& m, const fs::path&) { m["files"].erase(1); },
       [](const Json& files) {
         ASSERT_EQ(files.size(), 2u);
         EXPECT_EQ(files[1]["length"], 1);
       }},
      {"a name and an address changed",
       [](Json& m, const fs::path&) {
         m["files"][2]["name"] = "RENAMED!";
         m["files"][2]["load_address"] = 0x1234;
       },
       [](const Json& files) {
         EXPECT_EQ(files[2]["name"], "RENAMED!");
         EXPECT_EQ(files[2]["load_address"], 0x1234);
       }},
      {"the disk information's bytes in upper case, each hex digit written",
       [](Json& m, const fs::path&) {
         std::string bytes = m["disk_info"]["bytes"];
         // Every digit a to f turns up in the bytes or in the date that goes over them.
         bytes.replace(bytes.size() - 12, 12, "abcdef012345");
         for (char& c : bytes) c = static_cast<char>(toupper(c));
         m["disk_info"]["bytes"] = bytes;
         m["disk_info"].erase("made_on");
       },
       [](const Json&) {}},
  };
  for (const Bytes& base : {FdsFile(Plain()), Mgd1Image(Plain())}) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.name) + (base[0] == 'F' ? " in FDS" : " in MGD1"));
      WriteFile(Path("base"), base);
      ExtractOk("base", "files");
      Json manifest = Manifest("files");
      // Names the test can know whatever the builder fills names with.
      for (Json& file : manifest["files"]) {
        fs::rename(Path("files") / file["data"].get<std::string>(),
                   Path("files") / ("0" + std::to_string(file["place"].get<int>()) + "-file.bin"));
        file["data"] = "0" + std::to_string(file["place"].get<int>()) + "-file.bin";
      }
      edit.apply(manifest, Path("files"));
      WriteManifest("files", manifest);
      BuildOk("files", "built");
      const Json listing = Listing("built");
      ASSERT_FALSE(listing.is_discarded());
      const Json& side = listing["sides"][0];
      const Json& files = side["files"];
      EXPECT_EQ(side["file_count"], files.size());
      EXPECT_EQ(side["disk_info"]["bytes"],
                ToLower(manifest["disk_info"]["bytes"].get<std::string>()));
      edit.check(files);
      // Each file's data stands where the listing places its data block; an FDS side keeps its
      // length, filled to it.
      const Bytes built = ReadFile(Path("built"));
      if (base[0] == 'F') {
        EXPECT_EQ(built.size(), base.size());
      }
      const Json rebuilt = Manifest("files");
      for (size_t i = 0; i < files.size(); ++i) {
        const Bytes data = ReadFile(Path("files") / rebuilt["files"][i]["data"].get<std::string>());
        const size_t at = files[i]["blocks"][1]["offset"].get<size_t>() + 1;
        ASSERT_LE(at + data.size(), built.size());
        EXPECT_TRUE(Bytes(built.begin() + at, built.begin() + at + data.size()) == data) << i;
      }
      fs::remove_all(Path("files"));
    }
  }
}

TEST_F(ExtractBuildTest, WhatCannotBeBuiltIsRefusedAndNothingChanges) {
  const Bytes old_output = {'o', 'l', 'd'};
  struct Refusal {
    const char* name;
    std::function<void(Json&, const fs::path&)> apply;
    std::vector<std::string> options;
    Line line;
  };
  const auto manifest = [](const char* rest) { return Line("ファイル ", "files/side.json", rest); };
  const std::vector<Refusal> refusals = {
      {"a manifest that is not JSON",
       [](Json& m, const fs::path&) { m = Json("cut"); },
       {},
       manifest(" は JSON として読めません。")},
      {"a field missing",
       [](Json& m, const fs::path&) { m.erase("disk_info"); },
       {},
       manifest(" の disk_info がないか、正しくありません。")},
      {"neither the fill nor the side's length",
       [](Json& m, const fs::path&) {
         m.erase("fill");
         m.erase("side_length");
       },
       {},
       manifest(" の fill がないか、正しくありません。")},
      {"a field of the wrong kind",
       [](Json& m, const fs::path&) { m["files"][1]["load_address"] = "here"; },
       {},
       manifest(" の files[1].load_address がないか、正しくありません。")},
      {"bytes that are not hex",
       [](Json& m, const fs::path&) {
         std::string bytes = m["disk_info"]["bytes"];
         bytes[7] = 'g';
         m["disk_info"]["bytes"] = bytes;
       },
       {},
       manifest(" の disk_info.bytes がないか、正しくありません。")},
      {"a layout of neither",
       [](Json& m, const fs::path&) { m["layout"] = "fdx"; },
       {},
       manifest(" の layout がないか、正しくありません。")},
      {"a data file outside the folder",
       [](Json& m, const fs::path&) { m["files"][0]["data"] = "../base"; },
       {},
       manifest(" の files[0].data がないか、正しくありません。")},
      {"a name longer than 8 bytes",
       [](Json& m, const fs::path&) { m["files"][0]["name"] = "NINEBYTES"; },
       {},
       manifest(" の files[0].name が長すぎます。")},
      {"a name of a character past one byte",
       [](Json& m, const fs::path&) { m["files"][0]["name"] = "名前"; },
       {},
       manifest(" の files[0].name がないか、正しくありません。")},
      {"a data file missing",
       [](Json& m, const fs::path& extracted) {
         fs::remove(extracted / m["files"][2]["data"].get<std::string>());
       },
       {},
       Line("ファイル ", "files/03-FILE.bin", " が読み込めません。")},
      {"a data file past 65535 bytes",
       [](Json& m, const fs::path& extracted) {
         WriteFile(extracted / m["files"][2]["data"].get<std::string>(), Bytes(65536, 1));
       },
       {},
       Line("ファイル ", "files/03-FILE.bin", " が 65535 バイトを超えています。")},
      {"a side past 65500 bytes among sides",
       [](Json& m, const fs::path& extracted) {
         for (int i = 0; i < 3; ++i)
           WriteFile(extracted / m["files"][i]["data"].get<std::string>(), Bytes(65535, 1));
       },
       {"-s", "1"},
       Line("ファイル ", "files", " の面は 65500 バイトを超えるため、他の面と並べられません。")},
      {"a further file with no extra file before it",
       [](Json& m, const fs::path&) { m["files"][2]["role"] = "further"; },
       {},
       manifest(" の files がないか、正しくありません。")},
      {"a counted file after the extra one",
       [](Json& m, const fs::path&) { m["files"][0]["role"] = "extra"; },
       {},
       manifest(" の files がないか、正しくありません。")},
      {"a side missing before the one asked for",
       [](Json&, const fs::path&) {},
       {"-s", "2"},
       Line("ファイル ", "out", " に 1 面目がありません。")},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    TestSide side = Plain();
    WriteFile(Path("base"), FdsFile(side));
    ExtractOk("base", "files");
    Json m = Manifest("files");
    // Data names the test knows.
    for (Json& file : m["files"]) {
      const std::string name = "0" + std::to_string(file["place"].get<int>()) + "-FILE.bin";
      fs::rename(Path("files") / file["data"].get<std::string>(), Path("files") / name);
      file["data"] = name;
    }
    refusal.apply(m, Path("files"));
    if (m.is_string())
      WriteFile(Path("files/side.json"), {'{', '"', 'c'});
    else
      WriteManifest("files", m);
    WriteFile(Path("out"), old_output);
    const std::map<std::string, Bytes> before = Tree("files");
    std::vector<std::string> args = refusal.options;
    args.insert(args.end(), {"-b", "files", "out"});
    Expect(args, 255, {kBanner, refusal.line});
    EXPECT_TRUE(ReadFile(Path("out")) == old_output);
    EXPECT_TRUE(Tree("files") == before);
    fs::remove_all(Path("files"));
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"base", "out"}));
}

TEST_F(ExtractBuildTest, ExtractionRefusesAndLeavesNoFolder) {
  WriteFile(Path("base"), FdsFile(Plain()));
  // A folder that holds anything, and what is no folder, are left as they are.
  fs::create_directory(Path("full"));
  WriteFile(Path("full/keep"), {1, 2});
  WriteFile(Path("file"), {3});
  for (const char* taken : {"full", "file"}) {
    SCOPED_TRACE(taken);
    const std::map<std::string, Bytes> before = Tree(taken);
    Expect({"-x", "base", taken}, 255,
           {kBanner, Line("フォルダ ", taken, " は空ではありません。")});
    EXPECT_TRUE(Tree(taken) == before);
  }
  // The root folder, which holds its own files, or with its slash doubled.
  for (const char* root : {"/", "//"}) {
    SCOPED_TRACE(root);
    Expect({"-x", "base", root}, 255, {kBanner, Line("フォルダ ", root, " は空ではありません。")});
  }
  // A side that ends early, an empty folder, and a base of neither layout.
  TestSide counted_over = Plain();
  counted_over.file_count = 5;
  WriteFile(Path("short"), FdsBlocks(counted_over));
  Expect({"-x", "short", "files"}, 255,
         {kBanner, Line("ファイル ", "short", " が途中で終わっています。")});
  fs::create_directory(Path("empty"));
  const Outcome neither = Run({"-x", "full/keep", "empty"});
  EXPECT_EQ(neither.status, 255);
  EXPECT_NE(neither.out.find(Line("【 ファイルの種類が違います 】").bytes), std::string::npos);
  EXPECT_TRUE(fs::is_empty(Path("empty")));
  // A name so long that no hidden folder beside it can be named: nothing is made.
  const std::string longest(250, 'n');
  Expect({"-x", "base", longest}, 255,
         {kBanner, Line("フォルダ ", longest, " が作成できません。")});
  // A read that fails past the side's place, where only taking it apart reads: the side
  // converts, but it is not taken apart short. The file goes on into a third side's place:
  // counting its sides reads at each side's place, none of them in the bad stretch, while taking
  // the side apart reads all that follows its blocks.
  if (!TestingWindows() && !std::string(DSKTWIN_FAULTS).empty()) {
    Bytes longer = PaddedTo(FdsFile(Plain()), 16 + 2 * 65500 + 200);
    longer.back() = 9;
    WriteFile(Path("longer"), longer);
    RunOptions failing;
    failing.fault = "read-eio-64k";
    EXPECT_EQ(Run({"longer", "longer.mgd"}, failing).status, 0);
    EXPECT_EQ(Run({"-x", "longer", "files"}, failing).status, 255);
    EXPECT_FALSE(fs::exists(Path("files")));
    fs::remove(Path("longer.mgd"));
    fs::remove(Path("longer"));
  }
  // Into an empty folder it goes whole.
  ExtractOk("base", "empty");
  EXPECT_TRUE(fs::exists(Path("empty/side.json")));
  EXPECT_EQ(Names(), (std::set<std::string>{"base", "empty", "file", "full", "short"}));
}

TEST_F(ExtractBuildTest, DataFilesAreNamedForAnyFileSystem) {
  // Names as a side holds them, and the data files they give: padding at the end (spaces, zeros,
  // dots) left off, any byte but a letter, a digit, '-' and '_' as '_', and a name of padding alone
  // as "file".
  const std::vector<std::pair<std::string, std::string>> names = {
      {std::string("KYODAKU-", 8), "01-KYODAKU-.bin"},
      {std::string("AB.C....", 8), "02-AB_C.bin"},
      {std::string("A B \0\0\0\0", 8), "03-A_B.bin"},
      {std::string("\x83t/:*?.", 8), "04-_t____.bin"},
      {std::string("........", 8), "05-file.bin"},
      {std::string("x.y. .\0.", 8), "06-x_y.bin"},
  };
  TestSide side;
  for (size_t i = 0; i < names.size(); ++i) side.files.push_back({static_cast<uint8_t>(i), 10});
  Bytes base = FdsFile(side);
  for (size_t i = 0; i < names.size(); ++i)
    std::copy(names[i].first.begin(), names[i].first.end(),
              base.begin() + kFdsFirstHeader + i * 27 + 3);
  WriteFile(Path("base"), base);
  ExtractOk("base", "files");
  std::set<std::string> expected = {"side.json"};
  for (const auto& name : names) expected.insert(name.second);
  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(Path("files")))
    made.insert(entry.path().filename());
  EXPECT_EQ(made, expected);
  // The manifest keeps each name's bytes, which build the side again.
  BuildOk("files", "built");
  EXPECT_TRUE(ReadFile(Path("built")) == base);
}

TEST_F(ExtractBuildTest, ExtractionEndedBySignalLeavesNoFolder) {
  SKIP_ON_WINDOWS();
  WriteFile(Path("base"), FdsBlocks(LargestSide()));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    const pid_t pid = Start({"-x", "base", "files"});
    ASSERT_GT(pid, 0);
    // Some files are written, and the folder is not yet in place.
    if (WaitForWrites(pid, 1 << 20)) kill(pid, signal);
    const Outcome outcome = Finish(pid);
    if (outcome.signal != signal) {
      // Done before the signal came, on a loaded machine: then whole.
      EXPECT_EQ(outcome.status, 0);
      EXPECT_TRUE(fs::exists(Path("files/side.json")));
      fs::remove_all(Path("files"));
      continue;
    }
    EXPECT_FALSE(fs::exists(Path("files")));
    // A signal the tool can catch takes the hidden folder away too; a kill leaves it, readable
    // by its user alone.
    std::set<std::string> left = Names();
    left.erase("base");
    if (signal != SIGKILL) {
      EXPECT_TRUE(left.empty()) << *left.begin();
      continue;
    }
    ASSERT_EQ(left.size(), 1u);
    const fs::path hidden = Path(*left.begin());
    EXPECT_EQ(hidden.filename().string().rfind(".files.dsktwin-", 0), 0u) << hidden;
    EXPECT_EQ(fs::status(hidden).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(hidden))
      EXPECT_EQ(entry.symlink_status().permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << entry.path();
    fs::remove_all(hidden);
  }
}

TEST_F(ExtractBuildTest, ManifestThatGivesTheFillAloneBuildsTheSameSide) {
  // A manifest without the side's length, as one written by hand may be: the fill it gives
  // follows the blocks all the same.
  for (const auto& base : {std::make_pair("side.fds", FdsFile(Plain())),
                           std::make_pair("side.qd", QdSides({Plain()}))}) {
    SCOPED_TRACE(base.first);
    WriteFile(Path(base.first), base.second);
    ExtractOk(base.first, "files");
    Json m = Manifest("files");
    ASSERT_TRUE(m.contains("side_length"));
    ASSERT_GT(m["fill"].get<uint64_t>(), 0u);
    m.erase("side_length");
    WriteManifest("files", m);
    BuildOk("files", "built");
    EXPECT_EQ(Hex(ReadFile(Path("built"))), Hex(ReadFile(Path(base.first))));
    fs::remove_all(Path("files"));
    fs::remove(Path("built"));
  }
}

TEST_F(ExtractBuildTest, SideBuiltToStandardOutputWritesEveryZero) {
  SKIP_ON_WINDOWS();
  // An image and a mebibyte of zeros after it, which no hole may stand for down a stream.
  const Bytes image = Join(Mgd1Image(Plain()), Bytes(size_t{1} << 20, 0));
  WriteFile(Path("base.mgd"), image);
  ExtractOk("base.mgd", "files");
  RunOptions to_file;
  to_file.stdout_path = Path("standard.mgd").string();
  const Outcome outcome = Run({"-b", "files", "/dev/stdout"}, to_file);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Hex(ReadFile(Path("standard.mgd"))), Hex(image));
}

TEST_F(ExtractBuildTest, QdSideKeepsItsWrongCrcsUntilItsBlocksChange) {
  // The first side's file count CRC is zero, its first file's data CRC and its second file's
  // header CRC one off.
  constexpr size_t kFileCountCrc = 56 + 2 + 2;
  constexpr size_t kFirstDataCrc = kFileCountCrc + 2 + 16 + 2 + 1 + 300;
  constexpr size_t kSecondHeaderCrc = kFirstDataCrc + 2 + 16;
  const Bytes good = QdSides({Plain(), WithExtra()});
  Bytes bad = With(good, kFileCountCrc, {0, 0});
  bad[kFirstDataCrc] ^= 1;
  bad[kSecondHeaderCrc] ^= 1;
  WriteFile(Path("game.qd"), bad);
  ExtractOk("game.qd", "first");
  const Json m = Manifest("first");
  EXPECT_EQ(m["layout"], "qd");
  const uint16_t count_crc = DiskCrc({0x02, 0x03});
  EXPECT_EQ(m["file_count_crc"], Json({{"stored", 0}, {"computed", count_crc}}));
  EXPECT_FALSE(m["disk_info"].contains("crc"));
  // Only the CRCs that are wrong are kept.
  const uint16_t data_crc = static_cast<uint16_t>(bad[kFirstDataCrc] | bad[kFirstDataCrc + 1] << 8);
  EXPECT_EQ(m["files"][0]["data_crc"]["stored"], data_crc);
  EXPECT_EQ(m["files"][0]["data_crc"]["computed"], data_crc ^ 1);
  const uint16_t header_crc =
      static_cast<uint16_t>(bad[kSecondHeaderCrc] | bad[kSecondHeaderCrc + 1] << 8);
  EXPECT_EQ(m["files"][1]["header_crc"],
            Json({{"stored", header_crc}, {"computed", header_crc ^ 1}}));
  for (size_t i = 0; i < m["files"].size(); ++i) {
    EXPECT_EQ(m["files"][i].contains("header_crc"), i == 1) << i;
    EXPECT_EQ(m["files"][i].contains("data_crc"), i == 0) << i;
  }
  // Built alone it is its side; built into its file, the file as it was.
  BuildOk("first", "alone.qd");
  EXPECT_EQ(Hex(ReadFile(Path("alone.qd"))), Hex(Bytes(bad.begin(), bad.begin() + 65536)));
  WriteFile(Path("copy.qd"), good);
  BuildOk("first", "copy.qd", {"-s1"});
  EXPECT_EQ(Hex(ReadFile(Path("copy.qd"))), Hex(bad));
  // The second side comes back too, into its place.
  ExtractOk("game.qd", "second", {"-s2"});
  BuildOk("second", "copy.qd", {"--side=2"});
  EXPECT_EQ(Hex(ReadFile(Path("copy.qd"))), Hex(bad));
  // Once the data is edited its CRC is its own; the file count block, as it was, keeps its CRC.
  const fs::path data = Path("first") / m["files"][0]["data"].get<std::string>();
  Bytes edited = ReadFile(data);
  edited[0] ^= 0xFF;
  WriteFile(data, edited);
  BuildOk("first", "edited.qd");
  const Bytes built = ReadFile(Path("edited.qd"));
  ASSERT_EQ(built.size(), 65536u);
  EXPECT_EQ(Hex(Bytes(built.begin() + kFileCountCrc, built.begin() + kFileCountCrc + 2)), "0000");
  EXPECT_EQ(built[kSecondHeaderCrc] | built[kSecondHeaderCrc + 1] << 8, header_crc);
  const Bytes block = Join({0x04}, edited);
  EXPECT_EQ(built[kFirstDataCrc] | built[kFirstDataCrc + 1] << 8, DiskCrc(block));
  const Json listing = Listing("edited.qd");
  // Each block's CRC is the one after it and the one of its bytes.
  for (const Json& file : listing["sides"][0]["files"]) {
    for (const Json& block : file["blocks"]) {
      const size_t at = block["offset"], length = block["length"];
      const Bytes bytes(built.begin() + at, built.begin() + at + length);
      EXPECT_EQ(block["crc"]["stored"], built[at + length] | built[at + length + 1] << 8) << at;
      EXPECT_EQ(block["crc"]["computed"], DiskCrc(bytes)) << at;
    }
  }
  EXPECT_EQ(listing["sides"][0]["file_count_crc"], Json({{"stored", 0}, {"computed", count_crc}}));
  EXPECT_EQ(listing["sides"][0]["notes"][0]["code"], "wrong_crc");
  // A CRC kept is two bytes: one past them is refused, and nothing is written.
  Json past = m;
  past["files"][0]["data_crc"]["stored"] = 65536;
  WriteManifest("first", past);
  Expect({"-b", "first", "past.qd"}, 255,
         {kBanner, Line("ファイル ", "first/side.json",
                        " の files[0].data_crc.stored がないか、正しくありません。")});
  EXPECT_FALSE(fs::exists(Path("past.qd")));
  // The last of them is kept as it is, for a block as it was.
  ExtractOk("game.qd", "again");
  Json last = Manifest("again");
  last["files"][0]["data_crc"]["stored"] = 65535;
  WriteManifest("again", last);
  BuildOk("again", "last.qd");
  const Bytes kept = ReadFile(Path("last.qd"));
  ASSERT_GT(kept.size(), kFirstDataCrc + 1);
  EXPECT_EQ(kept[kFirstDataCrc] | kept[kFirstDataCrc + 1] << 8, 0xFFFF);
}

TEST_F(ExtractBuildTest, ListingJsonSaysWhatTheListingSays) {
  const TestSide extra = WithExtra();
  const Bytes further = WithFurther(extra, {{0x41, 25}});
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"two sides", FdsSides({Plain(), extra})},
      {"files after the extra file", PaddedTo(further, 65516)},
      {"an MGD1 image", With(Mgd1Image(extra), kMgd1FirstHeader, {0x35})},
      {"an MGD1 extra file left out", With(Mgd1Image(extra), 2, {0x83})},
  };
  for (const fs::directory_entry& sample : fs::directory_iterator(TestData()))
    if (sample.path().extension() == ".fds")
      cases.push_back({sample.path().filename().string(), ReadFile(sample.path())});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    WriteFile(Path("base"), c.second);
    const Json listing = Listing("base");
    ASSERT_FALSE(listing.is_discarded());
    const Outcome text = Run({"-l", "base"});
    // The listing's lines, in order: each side's heading, then each file's line and the notes.
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.out.find('\n', at)) != std::string::npos; at = end + 1)
      // Without the CR of a Windows line end.
      lines.push_back(text.out.substr(at, end - at - (end > at && text.out[end - 1] == '\r')));
    size_t line = 0;
    for (const Json& side : listing["sides"]) {
      const std::string heading =
          side["layout"] == "mgd1"
              ? Line("【 MGD1形式 】").bytes
              : Line("【 FDS形式 " + std::to_string(side["side"].get<int>()) + "面目 】").bytes;
      while (line < lines.size() && lines[line] != heading) ++line;
      ASSERT_LT(line, lines.size()) << side["side"];
      // The side's CRC-32 is that of the bytes it says, which lie in the base.
      const size_t offset = side["offset"], length = side["length"];
      ASSERT_LE(offset + length, c.second.size());
      const auto crc_text = [](uint32_t crc) {
        char text[9];
        snprintf(text, sizeof(text), "%08x", crc);
        return std::string(text);
      };
      EXPECT_EQ(
          side["crc32"],
          crc_text(Crc32(Bytes(c.second.begin() + offset, c.second.begin() + offset + length))));
      for (const Json& file : side["files"]) {
        // A file's line holds its name as printable text, its length, and its marks.
        const Bytes name_bytes = NameBytes(file["name"]);
        ASSERT_EQ(name_bytes.size(), 8u);
        std::string name;
        for (uint8_t byte : name_bytes) name += byte >= 0x20 && byte < 0x7F ? char(byte) : '.';
        while (line < lines.size() && lines[line].find(name) == std::string::npos) ++line;
        ASSERT_LT(line, lines.size()) << file["name"];
        EXPECT_NE(lines[line].find(std::to_string(file["length"].get<int>())), std::string::npos);
        const std::map<std::string, std::string> mark_texts = {{"extra", "追加ファイル"},
                                                               {"not_carried", "変換されない"},
                                                               {"not_a_file", "ファイルではない"}};
        for (const Json& mark : file["marks"])
          EXPECT_NE(lines[line].find(Line(mark_texts.at(mark)).bytes), std::string::npos) << mark;
        // The blocks are where the base holds them.
        const size_t header = file["blocks"][0]["offset"];
        ASSERT_LT(header + 16, c.second.size());
        EXPECT_TRUE(Bytes(c.second.begin() + header + 3, c.second.begin() + header + 11) ==
                    name_bytes);
        // And its data's CRC-32 is that of the data block's bytes after its code.
        const size_t data = file["blocks"][1]["offset"], data_length = file["length"];
        ASSERT_LE(data + 1 + data_length, c.second.size());
        EXPECT_EQ(file["crc32"], crc_text(Crc32(Bytes(c.second.begin() + data + 1,
                                                      c.second.begin() + data + 1 + data_length))));
      }
      for (const Json& note : side["notes"]) {
        const std::string bytes = Line(note["text"].get<std::string>()).bytes;
        while (line < lines.size() && lines[line] != bytes) ++line;
        EXPECT_LT(line, lines.size()) << note["code"];
      }
    }
  }
  // A listing that fails writes no JSON: its message goes to the error stream.
  TestSide counted_over = Plain();
  counted_over.file_count = 5;
  WriteFile(Path("short"), FdsBlocks(counted_over));
  const Outcome failed = Run({"-l", "-j", "short"});
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find(Line("ファイル ", "short", " が途中で終わっています。").bytes),
            std::string::npos);
}

}  // namespace
}  // namespace dsktwin
