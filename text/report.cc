/*
 * Builds the wrong-layout report as five finished strings, the last three each a label with its
 * bytes in hex straight after it.
 */
#include "text/report.h"

#include "text/fields.h"

namespace dsktwin {

std::vector<std::string> WrongLayoutReport(Encoding encoding, const Candidates& candidates) {
  return {In(encoding, kWrongLayoutTitle), In(encoding, kWrongLayoutBase),
          In(encoding, kWrongLayoutExpected) + HexOf(kIdString, kIdLength),
          In(encoding, kWrongLayoutMgd1) + HexOf(candidates.mgd1, kIdLength),
          In(encoding, kWrongLayoutFds) + HexOf(candidates.fds, kIdLength)};
}

}  // namespace dsktwin
