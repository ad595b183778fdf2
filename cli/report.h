// The report for a base file of neither layout.
#pragma once

#include <string>
#include <vector>

#include "cli/detect.h"

namespace dsktwin {

// The report's console lines: the identification string beside both candidates, in hex.
std::vector<std::string> WrongLayoutReport(const Candidates& candidates);

}  // namespace dsktwin
