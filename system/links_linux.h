// The links an output path leads through on Linux, followed only where the strictest rule lets
// them be.
#pragma once

#include <string>

namespace dsktwin {

// Follows links from the entry `*name` of `*folder` to the entry they end at, which they then
// name, `*folder` replaced by its folder; false when a link may not be followed, cannot be read
// or leads through too many others.
bool FollowLinks(int* folder, std::string* name);

}  // namespace dsktwin
