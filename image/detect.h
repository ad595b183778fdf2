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
  kNeither,        // none of them
};

// The bytes that stand where each layout keeps the identification string; 0xFF past the end.
struct IdPlaces {
  uint8_t mgd1[kIdLength];        // from the MGD1 identification offset
  uint8_t fds[kIdLength];         // from the FDS identification offset
  uint8_t headerless[kIdLength];  // from the offset of a headerless FDS file
};

// Reads both candidates from `base`; false on a read error.
bool ReadIdPlaces(ByteSource& base, IdPlaces* candidates);

// The layout the candidates show, tried as MGD1, FDS, then headerless FDS.
Layout DetectLayout(const IdPlaces& candidates);

}  // namespace dsktwin
