// Writes the fuzzers' seed images: small sides in both layouts that reach every branch of the
// conversions. Run as `dsktwin_seeds fuzz/seeds` to make them anew.
#include <cstdio>
#include <string>

#include "tests/builders.h"

using namespace dsktwin;

namespace {

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER (with fds/, mgd1/, qd/ and join/ in it)\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const TestSide sides[] = {
      {},
      {{{0x10, 3}, {0x20, 5}}},
      {{{0x10, 0}, {0x20, 256}}, true, {0x30, 4}},
      {{}, true, {0x30, 9}},
      {{{0x10, 40}}, false, {0, 0}, 3},
  };
  bool ok = true;
  int n = 0;
  for (const TestSide& side : sides) {
    const std::string name = "side" + std::to_string(n++);
    ok = ok && Write(dir + "/fds/" + name + ".fds", FdsBlocks(side)) &&
         Write(dir + "/mgd1/" + name + ".mgd", Mgd1Image(side, 0xEE)) &&
         Write(dir + "/qd/" + name + ".qd", QdBlocks(side));
  }
  // A further file after the extra one, and a second side after a full first one.
  const TestSide with_extra = {{{0x10, 3}}, true, {0x30, 4}};
  const Bytes second = FdsFile({{{0x50, 7}}});
  ok = ok && Write(dir + "/fds/follows.fds", Join(FdsBlocks(with_extra), FileBlocks({0x40, 6})));
  ok = ok && Write(dir + "/fds/two-sides.fds",
                   Join(FdsFile(with_extra), Bytes(second.begin() + 16, second.begin() + 80)));
  // Two whole sides, and bytes other than zero in a side's fill.
  ok = ok && Write(dir + "/fds/two-whole-sides.fds", FdsSides({with_extra, {{{0x50, 7}}}}));
  Bytes dirty = FdsFile({{{0x10, 3}}});
  dirty[300] = 0x5A;
  ok = ok && Write(dir + "/fds/data-follows.fds", dirty);
  ok = ok && Write(dir + "/mgd1/data-follows.mgd", Join(Mgd1Image({{{0x10, 3}}}), {0, 0, 0x5A}));
  // An FDS file without its header.
  const Bytes headerless = FdsBlocks(with_extra);
  ok = ok && Write(dir + "/fds/headerless.fds", Bytes(headerless.begin() + 16, headerless.end()));
  // Blocks longer than an FDS side.
  ok = ok && Write(dir + "/mgd1/over.mgd", Mgd1Image({{{0x10, 65535}}}));
  // QD: two whole sides, and a side whose file count and first header CRCs are wrong.
  ok = ok &&
       Write(dir + "/qd/two-sides.qd", Join(QdSides({{{{0x10, 3}}}}), QdBlocks({{{0x50, 7}}})));
  Bytes wrong = QdBlocks({{{0x10, 3}, {0x20, 5}}});
  wrong[60] ^= 1;
  wrong[62 + 16] ^= 0x80;
  ok = ok && Write(dir + "/qd/wrong-crcs.qd", wrong);
  // Joins: an MGD1 side, then the three bytes that shape the file it joins and its side number:
  // two headered sides, one damaged, bytes after them; three headerless sides; no file at all.
  const Bytes joined = Mgd1Image({{{0x10, 3}, {0x20, 5}}});
  ok = ok && Write(dir + "/join/headered.mgd", Join(joined, {0x12, 0x22, 0x01})) &&
       Write(dir + "/join/headerless.mgd", Join(joined, {0x00, 0x13, 0x02})) &&
       Write(dir + "/join/nothing.mgd", Join(joined, {0x00, 0x00, 0x00}));
  if (!ok) perror("writing the seeds");
  return ok ? 0 : 1;
}
