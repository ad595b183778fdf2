// A walked side's listing as the command line shows it: the disk information lines, the column
// headings and one line for each file, lined up in columns.
#pragma once

#include <string>
#include <vector>

#include "image/side.h"
#include "text/texts.h"

namespace dsktwin {

// The listing of the side `walked` in `encoding`, without its heading before and its notes
// after, which come from the run's outcome.
std::vector<std::string> ListingLines(Encoding encoding, const Side& walked);

}  // namespace dsktwin
