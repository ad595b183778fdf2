// The listing as one JSON document, for programs: every side's fields, files, marks, blocks and
// notes, under the names the side's manifest uses.
#pragma once

#include <string>
#include <vector>

#include "image/convert.h"
#include "image/side_map.h"

namespace dsktwin {

// One side walked whole for the listing.
struct ListedSide {
  unsigned side = 1;  // its number in the base
  SideMap map;
  Notes notes;  // those of converting it alone
};

// The listing of `sides` of a base of `layout` as JSON text, UTF-8, with a line end.
std::string ListingJson(Layout layout, const std::vector<ListedSide>& sides);

}  // namespace dsktwin
