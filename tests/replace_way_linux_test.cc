// The choice between renaming a new file over an existing output and writing it in place, from
// what the system tells, with no file touched.
#include "system/replace_way_linux.h"

#include <gtest/gtest.h>

#include <functional>

namespace dsktwin {
namespace {

// A one-link file of the user's own, in the user's group, in a folder the user may write.
OutputFacts Plain() {
  OutputFacts facts;
  facts.owner = 1000;
  facts.group = 100;
  facts.user = 1000;
  facts.in_group = true;
  facts.folder_writable = true;
  return facts;
}

TEST(ReplaceWayTest, RenameOnlyWhereNothingButTheBytesCouldTell) {
  const struct {
    const char* name;
    std::function<void(OutputFacts&)> change;
    ReplaceWay way;
  } cases[] = {
      {"a plain file of the user's own", [](OutputFacts&) {}, ReplaceWay::kRename},
      {"a second hard link", [](OutputFacts& f) { f.links = 2; }, ReplaceWay::kInPlace},
      {"a folder that may not be written", [](OutputFacts& f) { f.folder_writable = false; },
       ReplaceWay::kInPlace},
      {"another user's file", [](OutputFacts& f) { f.owner = 0; }, ReplaceWay::kInPlace},
      {"another user's file, for root",
       [](OutputFacts& f) {
         f.user = 0;
         f.privileged = true;
       },
       ReplaceWay::kRename},
      {"a group the user may not give", [](OutputFacts& f) { f.in_group = false; },
       ReplaceWay::kInPlace},
      {"attributes that cannot be listed", [](OutputFacts& f) { f.attributes_listed = false; },
       ReplaceWay::kInPlace},
      {"the user's own attribute and an ACL",
       [](OutputFacts& f) {
         f.attributes = {"user.comment", "system.posix_acl_access"};
       },
       ReplaceWay::kRename},
      {"a capability, for an ordinary user",
       [](OutputFacts& f) {
         f.attributes = {"user.comment", "security.capability"};
       },
       ReplaceWay::kInPlace},
      {"a capability, for root",
       [](OutputFacts& f) {
         f.privileged = true;
         f.attributes = {"security.capability", "trusted.x"};
       },
       ReplaceWay::kRename},
      {"a name that only starts like the user's", [](OutputFacts& f) { f.attributes = {"user"}; },
       ReplaceWay::kInPlace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFacts facts = Plain();
    c.change(facts);
    EXPECT_EQ(ChooseReplaceWay(facts), c.way);
  }
}

}  // namespace
}  // namespace dsktwin
