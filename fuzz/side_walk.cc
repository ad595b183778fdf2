/*
 * Builds the FDS blocks and the MGD1 image in one pass over a side's raw bytes, whichever of the
 * two the base holds. StartSide has to run first: it sets the count that bounds the file loop and
 * lays the lead bytes that AddExtra later patches. Counted files follow, then at most one extra
 * file, then a look at what is left. A walk cut short returns with its vectors perhaps half built,
 * so the complete flag must be tested before they are used.
 */
#include "fuzz/side_walk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dsktwin {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, const uint8_t* from, size_t n) { out.insert(out.end(), from, from + n); }
void PutTrailer(Bytes& out) { out.insert(out.end(), {0, 0}); }

// Low byte first: 0x00 then 0x01 gives 256.
unsigned LengthAt(const uint8_t* header) { return header[13] + 256u * header[14]; }

// Whether a file header block and its data block's code start at `at`, data included.
bool FileAt(const uint8_t* data, size_t size, size_t at) {
  return at + 17 <= size && data[at] == 0x03 && data[at + 16] == 0x04 &&
         at + 17 + LengthAt(data + at) <= size;
}

// Adds one file, the header at `at` and its data block after `gap` bytes, to both layouts.
void AddFile(Walk& walk, const uint8_t* data, size_t at, size_t gap) {
  const size_t length = LengthAt(data + at);
  Put(walk.fds_blocks, data + at, 16);
  Put(walk.fds_blocks, data + at + 16 + gap, 1 + length);
  PutTrailer(walk.mgd1);
  Put(walk.mgd1, data + at, 16);
  PutTrailer(walk.mgd1);
  Put(walk.mgd1, data + at + 16 + gap, 1 + length);
}

void AddExtra(Walk& walk, const uint8_t* data, size_t at) {
  const size_t length = LengthAt(data + at);
  Put(walk.fds_blocks, data + at, 17 + length);
  Put(walk.mgd1, data + at, 17 + length);
  PutTrailer(walk.mgd1);
  // Counts the extra file too, modulo 256: with two counted files, StartSide's 0x82 becomes 0x83.
  walk.mgd1[2] = static_cast<uint8_t>(0x81 + walk.file_count);
}

bool NonZeroIn(const uint8_t* data, size_t size, size_t from, size_t to) {
  for (size_t i = from; i < to && i < size; ++i)
    if (data[i] != 0) return true;
  return false;
}

void StartSide(Walk& walk, const uint8_t* disk_info, const uint8_t* count_block) {
  walk.file_count = count_block[1];
  walk.mgd1 = {0, 0, static_cast<uint8_t>(0x80 + walk.file_count)};
  Put(walk.fds_blocks, disk_info, 56);
  Put(walk.fds_blocks, count_block, 2);
  Put(walk.mgd1, disk_info, 56);
  PutTrailer(walk.mgd1);
  Put(walk.mgd1, count_block, 2);
}

}  // namespace

Walk WalkFds(const uint8_t* data, size_t size, size_t side) {
  Walk walk;
  if (size < side + 58) return walk;
  StartSide(walk, data + side, data + side + 56);
  size_t at = side + 58;
  for (unsigned i = 0; i < walk.file_count; ++i) {
    // The header must fit before its length can be read. Counted files are taken whatever their
    // block codes; only files past the count need the codes.
    if (at + 16 > size || at + 17 + LengthAt(data + at) > size) return walk;
    AddFile(walk, data, at, 0);
    at += 17 + LengthAt(data + at);
  }
  // AddFile puts a trailer ahead of each block, so the last block's is still owed; with no files
  // this closes the file count block.
  PutTrailer(walk.mgd1);
  size_t scan = at;
  if (FileAt(data, size, at)) {
    AddExtra(walk, data, at);
    walk.extra = true;
    at += 17 + LengthAt(data + at);
    scan = at;
    while (walk.further < 255 && FileAt(data, size, scan)) {
      ++walk.further;
      scan += 17 + LengthAt(data + scan);
    }
  }
  const size_t side_end = side + 65500;
  // A second side: the identification string at any later side's place, or a header that
  // counts two sides and a file that reaches the second.
  bool later_marked = false;
  // The string stands one byte into a side, after the block code: with a header, side two starts
  // at 65516 and its string at 65517.
  for (size_t k = 1; k < 255; ++k) {
    const size_t at = side + k * 65500 + 1;
    later_marked =
        later_marked || (at + 14 <= size && memcmp(data + at, "*NINTENDO-HVC*", 14) == 0);
  }
  walk.next_side = later_marked || (side == 16 && data[4] >= 2 && side_end < size);
  // Starting at scan keeps the further files from counting as data.
  walk.data_follows = NonZeroIn(data, size, scan, side_end);
  walk.complete = true;
  return walk;
}

Walk WalkMgd1(const uint8_t* data, size_t size) {
  Walk walk;
  if (size < 63) return walk;
  StartSide(walk, data + 3, data + 61);
  size_t at = 63;
  for (unsigned i = 0; i < walk.file_count; ++i) {
    at += 2;
    if (at + 16 > size || at + 19 + LengthAt(data + at) > size) return walk;
    AddFile(walk, data, at, 2);
    // Leaves the data block's trailer unread for the next step to skip: a first file of 3 bytes
    // has its header at 65 and ends at 87.
    at += 19 + LengthAt(data + at);
  }
  PutTrailer(walk.mgd1);
  // An extra file that the file-count byte leaves out is still a file, not data after the image.
  if (FileAt(data, size, at + 2)) {
    walk.extra = data[2] == static_cast<uint8_t>(0x81 + walk.file_count);
    walk.extra_left_out = !walk.extra;
    if (walk.extra) AddExtra(walk, data, at + 2);
    at += 2 + 17 + LengthAt(data + at + 2);
  }
  walk.data_follows = NonZeroIn(data, size, at + 2, std::min<size_t>(size, at + 2 + (1 << 20)));
  walk.complete = true;
  return walk;
}

std::vector<uint8_t> FdsFileOf(const Walk& walk) {
  Bytes file = {'F', 'D', 'S', 0x1A, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put(file, walk.fds_blocks.data(), walk.fds_blocks.size());
  // Blocks longer than a side stay whole, since nothing is cut.
  if (file.size() < 65516) file.resize(65516, 0);
  return file;
}

void Check(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "property broken: %s\n", what);
  abort();
}

}  // namespace dsktwin
