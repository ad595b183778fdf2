// The report for a base file of neither layout.
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "image/detect.h"

namespace dsktwin {

// The report's console lines: the identification string beside the MGD1 and FDS candidates, in
// hex.
std::vector<std::string> WrongLayoutReport(const Console& console, const Candidates& candidates);

}  // namespace dsktwin
