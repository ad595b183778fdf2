// The report for a base file of neither layout.
#pragma once

#include <string>
#include <vector>

#include "image/detect.h"
#include "text/texts.h"

namespace dsktwin {

// The report's lines in `encoding`: the identification string beside the MGD1 and FDS
// candidates, in hex.
std::vector<std::string> WrongLayoutReport(Encoding encoding, const Candidates& candidates);

}  // namespace dsktwin
