#include "cli/report.h"

#include "cli/texts.h"

namespace dsktwin {
namespace {

// A label followed by two lowercase hex digits for each byte, first byte first.
std::string HexLine(const char* label, const uint8_t (&bytes)[kIdLength]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line = label;
  for (uint8_t b : bytes) {
    line += kDigits[b >> 4];
    line += kDigits[b & 0x0F];
  }
  return line;
}

}  // namespace

std::vector<std::string> WrongLayoutReport(const Candidates& candidates) {
  return {kWrongLayoutTitle, kWrongLayoutBase, HexLine(kWrongLayoutExpected, kIdString),
          HexLine(kWrongLayoutMgd1, candidates.mgd1), HexLine(kWrongLayoutFds, candidates.fds)};
}

}  // namespace dsktwin
