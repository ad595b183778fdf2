// Recognising the layout a base's first side shows, by where its identification string stands:
// the bytes at each layout's place, and the layout they show.
#pragma once

#include <cstdint>

#include "image/layouts.h"
#include "image/stream.h"

namespace dsktwin {

// The layouts a base file can hold.
enum class Layout {
  kMgd1,           // an MGD1 image
  kFds,            // an FDS file with its header
  kHeaderlessFds,  // an FDS file whose blocks start at once
  kQd,             // a QD file: sides as they stand on the disk, each block with its CRC
  kNeither,        // none of them
};

// A file's first bytes up to a QD side's file count code: its disk information block and CRC.
constexpr size_t kQdLeadLength = kQdFileCountOffset + 1;

// The bytes that stand where each layout keeps the identification string; 0xFF past the end.
struct IdPlaces {
  uint8_t mgd1[kIdLength];        // from the MGD1 identification offset
  uint8_t fds[kIdLength];         // from the FDS identification offset
  uint8_t headerless[kIdLength];  // from the offset of a headerless FDS file or a QD file
  uint8_t lead[kQdLeadLength];    // from the start: where the file count code stands tells which
};

// Reads the candidates from `base`; false on a read error.
bool ReadIdPlaces(ByteSource& base, IdPlaces* candidates);

// Whether a side that starts with the disk information block, `lead` its first bytes, is a QD
// side: the file count code after the block's CRC, not at once after the block. Where both
// places hold the code, the CRC tells: a QD side's is the block's own.
bool IsQdLead(const uint8_t (&lead)[kQdLeadLength]);

// The layout the candidates show, tried as MGD1, FDS, then QD or headerless FDS.
Layout DetectLayout(const IdPlaces& candidates);

}  // namespace dsktwin
