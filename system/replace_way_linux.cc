#include "system/replace_way_linux.h"

#include "system/identity_linux.h"

namespace dsktwin {
namespace {

// The extended attributes that the owner of a file may set on it without a privilege: the
// user's own namespace and the access ACL.
constexpr char kUserPrefix[] = "user.";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

bool CanCarryAttribute(const OutputFacts& facts, const std::string& name) {
  return facts.privileged || StartsWith(name, kUserPrefix) || name == kAccessAcl;
}

ReplaceWay ChooseReplaceWay(const OutputFacts& facts) {
  // Other names of the file would keep the old file. (The path's own entry names it: the output
  // is opened again where it does not.)
  if (facts.links != 1) return ReplaceWay::kInPlace;
  if (!facts.folder_writable) return ReplaceWay::kInPlace;
  // A new file takes the old one's owner and group only where the user may give them. A sticky
  // folder stops only the renaming of another user's file, which is written in place for that.
  if (!facts.privileged && (facts.owner != facts.user || !facts.in_group))
    return ReplaceWay::kInPlace;
  if (!facts.attributes_listed) return ReplaceWay::kInPlace;
  for (const std::string& name : facts.attributes)
    if (!CanCarryAttribute(facts, name)) return ReplaceWay::kInPlace;
  return ReplaceWay::kRename;
}

}  // namespace dsktwin
