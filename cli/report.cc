#include "cli/report.h"

#include "cli/texts.h"

namespace dsktwin {
namespace {

// A label followed by two lowercase hex digits for each byte, first byte first.
std::string HexLine(std::string label, const uint8_t (&bytes)[kIdLength]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line = std::move(label);
  for (uint8_t b : bytes) {
    line += kDigits[b >> 4];
    line += kDigits[b & 0x0F];
  }
  return line;
}

}  // namespace

std::vector<std::string> WrongLayoutReport(const Console& console, const Candidates& candidates) {
  return {Text(console, kWrongLayoutTitle), Text(console, kWrongLayoutBase),
          HexLine(Text(console, kWrongLayoutExpected), kIdString),
          HexLine(Text(console, kWrongLayoutMgd1), candidates.mgd1),
          HexLine(Text(console, kWrongLayoutFds), candidates.fds)};
}

}  // namespace dsktwin
