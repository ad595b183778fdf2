#include "image/detect.h"

#include <cstring>

#include "image/crc.h"

namespace dsktwin {
namespace {

// Stands for a candidate byte past the end of the base file; no identification byte is 0xFF.
constexpr uint8_t kMissingByte = 0xFF;

template <size_t n>
bool ReadCandidate(ByteSource& base, uint64_t offset, uint8_t (&candidate)[n]) {
  size_t got = 0;
  if (!base.ReadAt(offset, candidate, n, &got)) return false;
  memset(candidate + got, kMissingByte, n - got);
  return true;
}

}  // namespace

bool ReadIdPlaces(ByteSource& base, IdPlaces* candidates) {
  return ReadCandidate(base, kMgd1IdOffset, candidates->mgd1) &&
         ReadCandidate(base, kFdsIdOffset, candidates->fds) &&
         ReadCandidate(base, kHeaderlessIdOffset, candidates->headerless) &&
         ReadCandidate(base, 0, candidates->lead);
}

bool IsQdLead(const uint8_t (&lead)[kQdLeadLength]) {
  if (lead[kQdFileCountOffset] != kFileCountCode) return false;
  return lead[kHeaderlessFileCountOffset] != kFileCountCode ||
         CrcOf(lead, kDiskInfoLength) == LittleEndian16(lead + kDiskInfoLength);
}

Layout DetectLayout(const IdPlaces& candidates) {
  if (memcmp(candidates.mgd1, kIdString, kIdLength) == 0) return Layout::kMgd1;
  if (memcmp(candidates.fds, kIdString, kIdLength) == 0) return Layout::kFds;
  if (memcmp(candidates.headerless, kIdString, kIdLength) == 0)
    return IsQdLead(candidates.lead) ? Layout::kQd : Layout::kHeaderlessFds;
  return Layout::kNeither;
}

}  // namespace dsktwin
