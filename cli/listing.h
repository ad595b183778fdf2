// The listing of what a base file holds: each side's disk information and files.
#pragma once

#include "cli/console.h"
#include "image/convert.h"
#include "image/side_map.h"

namespace dsktwin {

// Writes the disk information, the files and the notes of the walked side `map`; its heading
// comes before, from the caller, who knows the side's number.
void ListSide(Console& console, const SideMap& map);

// Writes the notes that apply, in their order.
void SayNotes(Console& console, const Notes& notes);

}  // namespace dsktwin
