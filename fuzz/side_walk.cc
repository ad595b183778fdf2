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

// Whether the identification string stands at any later side's place, sides `stride` bytes apart
// from `first`.
bool MarkedAfter(const uint8_t* data, size_t size, size_t first, size_t stride) {
  for (size_t k = 1; k < 255; ++k) {
    const size_t at = first + k * stride + 1;
    if (at + 14 <= size && memcmp(data + at, "*NINTENDO-HVC*", 14) == 0) return true;
  }
  return false;
}

// Appends the block of the `n` bytes at `from`, and its own CRC, to a QD side.
void PutQdBlock(Bytes& out, const uint8_t* from, size_t n) {
  Put(out, from, n);
  const uint16_t crc = BitCrc(from, n);
  out.insert(out.end(), {static_cast<uint8_t>(crc & 0xFF), static_cast<uint8_t>(crc >> 8)});
}

// The QD side of an FDS side's blocks, `fds_blocks`, each file's length read from its header.
Bytes QdOf(const Bytes& fds_blocks) {
  Bytes qd;
  PutQdBlock(qd, fds_blocks.data(), 56);
  PutQdBlock(qd, fds_blocks.data() + 56, 2);
  for (size_t at = 58; at + 17 <= fds_blocks.size();) {
    PutQdBlock(qd, fds_blocks.data() + at, 16);
    PutQdBlock(qd, fds_blocks.data() + at + 16, 1 + LengthAt(fds_blocks.data() + at));
    at += 17 + LengthAt(fds_blocks.data() + at);
  }
  if (qd.size() < 65536) qd.resize(65536, 0);
  return qd;
}

}  // namespace

uint16_t BitCrc(const uint8_t* block, size_t n) {
  uint16_t crc = 0x8000;
  for (size_t i = 0; i < n + 2; ++i) {
    const uint8_t byte = i < n ? block[i] : 0;
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = (crc & 1) != 0;
      crc = static_cast<uint16_t>((crc >> 1) | (((byte >> bit) & 1) << 15));
      if (carry) crc ^= 0x8408;
    }
  }
  return crc;
}

Walk WalkFds(const uint8_t* data, size_t size, size_t side) {
  Walk walk;
  if (size < side + 58) return walk;
  StartSide(walk, data + side, data + side + 56);
  size_t at = side + 58;
  for (unsigned i = 0; i < walk.file_count; ++i) {
    if (at + 16 > size || at + 17 + LengthAt(data + at) > size) return walk;
    AddFile(walk, data, at, 0);
    at += 17 + LengthAt(data + at);
  }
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
  walk.next_side =
      MarkedAfter(data, size, side, 65500) || (side == 16 && data[4] >= 2 && side_end < size);
  walk.data_follows = NonZeroIn(data, size, scan, side_end);
  walk.qd = QdOf(walk.fds_blocks);
  walk.complete = true;
  return walk;
}

Walk WalkQd(const uint8_t* data, size_t size) {
  Walk walk;
  if (size < 62) return walk;
  StartSide(walk, data, data + 58);
  // Whether the CRC held after the `n` bytes at `at` is not their own.
  const auto wrong = [&](size_t at, size_t n) {
    return (data[at + n] | data[at + n + 1] << 8) != BitCrc(data + at, n);
  };
  const bool zero_info = data[56] == 0 && data[57] == 0;
  walk.wrong_crcs = (wrong(0, 56) && !zero_info) + wrong(58, 2);
  size_t at = 62;
  // A file: its header and CRC, its data block and CRC, whole.
  const auto whole = [&](size_t at) {
    return at + 19 <= size && at + 21 + LengthAt(data + at) <= size;
  };
  const auto add = [&](size_t at) {
    walk.wrong_crcs += wrong(at, 16) + wrong(at + 18, 1 + LengthAt(data + at));
  };
  for (unsigned i = 0; i < walk.file_count; ++i) {
    if (!whole(at)) return walk;
    add(at);
    AddFile(walk, data, at, 2);
    at += 21 + LengthAt(data + at);
  }
  PutTrailer(walk.mgd1);
  const auto file_at = [&](size_t at) {
    return whole(at) && data[at] == 0x03 && data[at + 18] == 0x04;
  };
  size_t scan = at;
  if (file_at(at)) {
    add(at);
    // The extra file, carried: its header and data block stand together in FDS and MGD1.
    const size_t length = LengthAt(data + at);
    Put(walk.fds_blocks, data + at, 16);
    Put(walk.fds_blocks, data + at + 18, 1 + length);
    Put(walk.mgd1, data + at, 16);
    Put(walk.mgd1, data + at + 18, 1 + length);
    PutTrailer(walk.mgd1);
    walk.mgd1[2] = static_cast<uint8_t>(0x81 + walk.file_count);
    walk.extra = true;
    at += 21 + length;
    scan = at;
    while (walk.further < 255 && file_at(scan)) {
      add(scan);
      ++walk.further;
      scan += 21 + LengthAt(data + scan);
    }
  }
  walk.next_side = MarkedAfter(data, size, 0, 65536);
  walk.data_follows = NonZeroIn(data, size, scan, 65536);
  walk.qd = QdOf(walk.fds_blocks);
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
  walk.qd = QdOf(walk.fds_blocks);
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
