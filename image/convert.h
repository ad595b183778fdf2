// The two conversions between the FDS file layout and the MGD1 layout.
#pragma once

#include "image/layouts.h"
#include "image/stream.h"

namespace dsktwin {

// How a conversion ended.
enum class ConvertStatus {
  kDone,         // the whole side was written
  kEndedEarly,   // the base file ends before a byte its blocks call for
  kReadFailed,   // the base file could not be read
  kWriteFailed,  // the output could not be written
};

// What a conversion found, beside its status; the notes are set only when it is done.
struct ConvertResult {
  ConvertStatus status = ConvertStatus::kDone;
  bool over_fds_length = false;  // MGD1 to FDS: the blocks alone pass the FDS side length
  bool files_follow = false;     // FDS to MGD1: more files follow the extra file, not converted
  bool more_sides = false;       // FDS to MGD1: a second side follows the first, not converted
};

// Writes the MGD1 image in `base` to `out` as an FDS file, filled to the FDS side length.
ConvertResult ConvertMgd1ToFds(ByteSource& base, ByteSink& out);

// Writes the first side of the FDS file in `base` to `out` as an MGD1 image. The side's disk
// information block stands at `side_offset`: after the FDS file header, or at 0 without one.
ConvertResult ConvertFdsToMgd1(ByteSource& base, ByteSink& out,
                               uint64_t side_offset = kFdsDiskInfoOffset);

}  // namespace dsktwin
