// The listing of what a base file holds: each side's disk information and files.
#pragma once

#include "cli/console.h"
#include "image/side_map.h"

namespace dsktwin {

// Writes the disk information and the files of the walked side `map`: its heading comes before
// and its notes after, from the run's outcome.
void ListSide(Console& console, const SideMap& map);

}  // namespace dsktwin
