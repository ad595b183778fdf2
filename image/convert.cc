#include "image/convert.h"

#include <algorithm>

#include "image/layouts.h"
#include "image/side_files.h"

namespace dsktwin {
namespace {

// Bytes that a sink cannot take straight from the base move through a piece of this size, small
// enough for the stack.
constexpr size_t kCopyPiece = 4096;

// No offset is ever this far: it stands for the end of an input.
constexpr uint64_t kEndOfInput = UINT64_MAX;

// Source of the zero bytes for the FDS fill.
constexpr uint8_t kZeros[1024] = {};

// One forward pass over the output: the output, its length so far, and why it stopped, the one
// record of a failure. Once a step fails, every later step does nothing.
struct Copier : SideWriter {
  explicit Copier(ByteSink& sink) : out(sink) {}

  ByteSink& out;
  uint64_t written = 0;
  ConvertStatus status = ConvertStatus::kDone;

  void AddBytes(const uint8_t* bytes, size_t n) override { Put(bytes, n); }
  void AddZeros(uint64_t n) override { PutZeros(n); }
  // A walked file's data, which the walk found whole: fewer bytes is a base that ended early.
  void AddSource(ByteSource* source, uint64_t offset, uint64_t n) override {
    if (n > 0 && CopySome(*source, offset, n) != n) Fail(ConvertStatus::kEndedEarly);
  }

  bool ok() const { return status == ConvertStatus::kDone; }

  void Fail(ConvertStatus why) {
    if (ok()) status = why;
  }

  void Put(const uint8_t* buf, size_t n) {
    if (!ok()) return;
    if (!out.Write(buf, n)) return Fail(ConvertStatus::kWriteFailed);
    written += n;
  }

  void PutZeros(uint64_t n) {
    for (; n > 0 && ok(); n -= std::min<uint64_t>(n, sizeof(kZeros)))
      Put(kZeros, static_cast<size_t>(std::min<uint64_t>(n, sizeof(kZeros))));
  }

  // Fills with zeros until the output is `length` bytes long; nothing when it is already longer.
  void FillTo(uint64_t length) {
    if (written < length) PutZeros(length - written);
  }

  // Copies up to `n` bytes of `base` at `offset`; returns how many there were.
  uint64_t CopySome(ByteSource& base, uint64_t offset, uint64_t n) {
    if (!ok()) return 0;
    uint64_t copied = out.Transfer(base, offset, n);
    written += copied;
    uint8_t piece[kCopyPiece];
    while (copied < n && ok()) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - copied, sizeof(piece)));
      size_t got = 0;
      if (!base.ReadAt(offset + copied, piece, want, &got)) {
        Fail(ConvertStatus::kReadFailed);
        break;
      }
      Put(piece, got);
      copied += got;
      if (got < want) break;
    }
    return copied;
  }

  // The bytes of `kept` from where the output stands up to `end`, zeros where it ends sooner.
  void CopyKeptTo(ByteSource& kept, uint64_t end) {
    if (written >= end) return;
    CopySome(kept, written, end - written);
    FillTo(end);
  }

  // The bytes of `kept` from `offset` to its end, at the same offset of the output.
  void CopyKeptRest(ByteSource& kept, uint64_t offset) {
    CopySome(kept, offset, kEndOfInput - offset);
  }
};

}  // namespace

ConvertStatus ConvertStatusOf(WalkStatus walk) {
  switch (walk) {
    case WalkStatus::kWhole:
      return ConvertStatus::kDone;
    case WalkStatus::kEndedEarly:
      return ConvertStatus::kEndedEarly;
    case WalkStatus::kReadFailed:
      break;
  }
  return ConvertStatus::kReadFailed;
}

Notes NotesOf(const Side& walked, Layout to) {
  Notes notes;
  const SideFile* extra = ExtraOf(walked);
  if (walked.layout == Layout::kQd)
    for (const BlockCrc& crc : CrcsOf(walked))
      if (CrcNoted(crc)) notes.wrong_crcs.push_back(crc);
  if (to == Layout::kFds)
    notes.over_fds_length =
        kFdsHeaderLength + BlocksLength(CarriedSide(walked), Layout::kFds) > kFdsFileLength;
  if (walked.layout == Layout::kMgd1) {
    // An extra file that the file-count byte leaves out is a file the conversion drops.
    notes.files_follow = extra != nullptr && !extra->counted;
  } else {
    notes.files_follow = FilesOfRole(walked, FileRole::kFurther) > 0;
    notes.more_sides = walked.next_side;
  }
  notes.not_a_file = std::any_of(
      walked.files.begin(), walked.files.end(),
      [](const SideFile& file) { return file.role == FileRole::kCounted && !HasFileCodes(file); });
  notes.data_follows = walked.data_follows;
  return notes;
}

bool FitsSidePlace(const Side& walked, Layout to) {
  return BlocksLength(CarriedSide(walked), to) <= SidePlaceLength(to);
}

namespace {

// Writes `carried`, a side as a conversion carries it, as the one side of a file of `to` (FDS or
// QD): an FDS file's header, and each filled to its length.
void PutAlone(const Side& carried, Layout to, Copier& copier) {
  if (to == Layout::kQd) {
    PutBlocks(carried, Layout::kQd, true, copier);
    copier.FillTo(kQdSideLength);
    return;
  }
  copier.Put(kFdsHeader, kFdsHeaderLength);
  PutBlocks(carried, Layout::kFds, true, copier);
  copier.FillTo(kFdsFileLength);
}

// `walked` as a conversion carries it into `to`, a QD side's data CRCs read; false on a read
// error. A walk may have read them already.
bool CarriedInto(const Side& walked, Layout to, Side* carried) {
  *carried = CarriedSide(walked);
  return to != Layout::kQd || walked.crcs_read || ReadDataCrcs(carried);
}

}  // namespace

ConvertStatus Convert(const Side& walked, Layout to, ByteSink& out) {
  Copier copier(out);
  Side carried;
  if (!CarriedInto(walked, to, &carried)) return ConvertStatus::kReadFailed;
  if (to == Layout::kMgd1)
    PutBlocks(carried, Layout::kMgd1, true, copier);
  else
    PutAlone(carried, to, copier);
  return copier.status;
}

ConvertStatus CopyRange(ByteSource& source, uint64_t offset, uint64_t length, ByteSink& out) {
  Copier copier(out);
  if (copier.CopySome(source, offset, length) != length) copier.Fail(ConvertStatus::kReadFailed);
  return copier.status;
}

bool CheckJoin(ByteSource& kept, const FileOfSides& file, unsigned side, Layout to, JoinFit* fit) {
  if (file.layout != Layout::kNeither && (file.layout == Layout::kQd) != (to == Layout::kQd)) {
    *fit = JoinFit::kOtherLayout;
    return true;
  }
  *fit = side > file.sides + 1 ? JoinFit::kGap : JoinFit::kFits;
  if (side <= file.sides || *fit == JoinFit::kGap || file.layout == Layout::kNeither) return true;
  const uint64_t start = SideOffset(file.layout, side);
  bool data = false;
  if (!NonZeroIn(kept, start, start + SidePlaceLength(file.layout), &data)) return false;
  if (data) *fit = JoinFit::kCoversData;
  return true;
}

namespace {

// Writes a side that `put_side` puts as side `side` of `file`, the old output `kept`, in `to`: the
// one frame of every write into a file of sides. No file of sides gives way to one of the new side
// alone. The side's place is filled to its whole length, but with `as_put` only where `kept` goes
// on past it: a last side ends where its own bytes end.
template <typename PutSide>
ConvertStatus WriteIntoSide(ByteSource& kept, const FileOfSides& file, unsigned side, Layout to,
                            ByteSink& out, bool as_put, PutSide put_side) {
  Copier copier{out};
  if (file.layout == Layout::kNeither) {
    if (to != Layout::kQd) copier.Put(kFdsHeader, kFdsHeaderLength);
    put_side(copier);
    copier.FillTo(to == Layout::kQd ? kQdSideLength : kFdsFileLength);
    return copier.status;
  }
  const uint64_t start = SideOffset(file.layout, side);
  const uint64_t place = SidePlaceLength(file.layout);
  if (file.layout == Layout::kFds) {
    // A header cut short is kept as far as it goes; zeros stand for the rest.
    uint8_t header[kFdsHeaderLength] = {};
    size_t got = 0;
    if (!kept.ReadAt(0, header, sizeof(header), &got)) return ConvertStatus::kReadFailed;
    // The count changes only to count a side added after the last, never to lower it.
    if (side > file.sides && header[kFdsSideCountIndex] < side)
      header[kFdsSideCountIndex] = static_cast<uint8_t>(side);
    copier.Put(header, sizeof(header));
  }
  copier.CopyKeptTo(kept, start);
  put_side(copier);
  uint8_t next = 0;
  size_t got = 0;
  if (as_put && !kept.ReadAt(start + place, &next, 1, &got)) return ConvertStatus::kReadFailed;
  if (!as_put || got == 1) copier.FillTo(start + place);
  copier.CopyKeptRest(kept, start + place);
  return copier.status;
}

}  // namespace

ConvertStatus ConvertIntoSide(const Side& walked, ByteSource& kept, const FileOfSides& file,
                              unsigned side, Layout to, ByteSink& out) {
  Side carried;
  if (!CarriedInto(walked, to, &carried)) return ConvertStatus::kReadFailed;
  const Layout blocks = to == Layout::kQd ? Layout::kQd : Layout::kFds;
  return WriteIntoSide(kept, file, side, to, out, false,
                       [&](Copier& copier) { PutBlocks(carried, blocks, true, copier); });
}

ConvertStatus PutIntoSide(ByteSource& side_bytes, uint64_t length, ByteSource& kept,
                          const FileOfSides& file, unsigned side, Layout to, ByteSink& out) {
  const uint64_t n = std::min<uint64_t>(length, SidePlaceLength(to));
  return WriteIntoSide(kept, file, side, to, out, true, [&](Copier& copier) {
    // The side's bytes are all there: fewer is a read that failed.
    if (copier.CopySome(side_bytes, 0, n) != n) copier.Fail(ConvertStatus::kReadFailed);
  });
}

}  // namespace dsktwin
