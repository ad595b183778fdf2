// How an existing output is replaced, chosen from what the system tells of it, its folder and
// the user, with no file touched: renamed over where nothing but the bytes and the inode number
// could tell, otherwise written in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dsktwin {

// What the system tells of an existing regular output, its folder and who runs the tool.
struct OutputFacts {
  uint32_t links = 1;                   // its hard links
  uint32_t owner = 0;                   // its owner
  uint32_t group = 0;                   // its group
  uint32_t user = 0;                    // the user the tool runs as
  bool privileged = false;              // the user may give files away and set any attribute
  bool in_group = false;                // the user may give a file of its own the output's group
  bool folder_writable = false;         // the folder takes new names from the user
  bool attributes_listed = true;        // the extended attributes could be listed
  std::vector<std::string> attributes;  // their names, an ACL's among them
};

// The two ways to replace an existing output.
enum class ReplaceWay {
  kRename,   // a new file with the old one's identity is renamed over it
  kInPlace,  // the old file takes the new bytes and stays the same file
};

// Whether the user may set the extended attribute `name` on a new file of the output's identity.
bool CanCarryAttribute(const OutputFacts& facts, const std::string& name);

// The way an output with `facts` is replaced.
ReplaceWay ChooseReplaceWay(const OutputFacts& facts);

}  // namespace dsktwin
