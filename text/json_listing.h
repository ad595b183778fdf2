// The listing as one JSON document, for programs: every side's fields, files, marks, blocks and
// notes, under the names the side's manifest uses.
#pragma once

#include <string>
#include <vector>

#include "image/convert.h"
#include "image/hash.h"
#include "image/side.h"

namespace dsktwin {

// One side walked whole for the listing.
struct ListedSide {
  Side walked;        // as the walk found it, its number in the base among its fields
  Notes notes;        // those of converting it alone
  SideHashes hashes;  // of its bytes and each file's data
};

// The listing of `sides` of a base of `layout` as JSON text, UTF-8, with a line end.
std::string ListingJson(Layout layout, const std::vector<ListedSide>& sides);

}  // namespace dsktwin
