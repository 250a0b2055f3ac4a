/*
 * Checks LinkLeavingBundle against small hand-built trees and against one very long chain of
 * links. The helpers build entries of each kind with fixed modes and a dummy digest, because link
 * resolution turns on kinds, paths and targets. The table test adds links to a common base tree
 * and asks only whether some link leaves; the chain test also pins the index that is reported and
 * the depth limit.
 */
#include "codesig/links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace brevane::codesig {
namespace {

Entry Folder(const std::string& path) {
  return {Entry::Kind::Folder, path, 0755, 0, "", ""};
}
Entry File(const std::string& path) {
  return {Entry::Kind::File, path, 0644, 0, std::string(64, 'a'), ""};
}
Entry Link(const std::string& path, const std::string& target) {
  return {Entry::Kind::Link, path, 0, 0, "", target};
}

TEST(LinkLeavingBundle, FollowsEveryHopThroughTheBundle) {
  // Contents/{Helpers/tool, MacOS/, Resources/}: a link is judged by where
  // it leads once the links on its way are followed.
  const std::vector<Entry> base = {
      Folder("."),
      Folder("Contents"),
      Folder("Contents/Helpers"),
      File("Contents/Helpers/tool"),
      Folder("Contents/MacOS"),
      Folder("Contents/Resources"),
      Link("Contents/Resources/h", "../Helpers"),
  };
  struct Case {
    const char* name;
    std::vector<Entry> links;
    bool leaves;
  };
  // The "chain" case looks harmless as text: from Contents/Resources, h/../../.. counts 3, 2, 1, 0
  // levels and ends at the bundle folder. Followed, h leads to Contents/Helpers, so the three
  // steps up reach Contents, the bundle folder and then the level above it.
  const Case cases[] = {
      {"a plain relative link",
       {Link("Contents/Resources/t", "../Helpers/tool")},
       false},
      {"through a link to a folder",
       {Link("Contents/Resources/t", "h/tool")},
       false},
      {"up to the bundle folder itself",
       {Link("Contents/Resources/r", "../..")},
       false},
      {"a name that does not exist yet",
       {Link("Contents/Resources/d", "none")},
       false},
      {"the chain above the bundle",
       {Link("Contents/Resources/chain", "h/../../..")},
       true},
      {"lexically out", {Link("Contents/Resources/up", "../../..")}, true},
      {"absolute", {Link("Contents/Resources/abs", "/etc")}, true},
      {"empty", {Link("Contents/Resources/e", "")}, true},
      {"through a file", {Link("Contents/Resources/f", "h/tool/../..")}, true},
      {"through a missing folder",
       {Link("Contents/Resources/m", "none/../../..")},
       true},
      {"a loop", {Link("Contents/a", "b/x"), Link("Contents/b", "a")}, true},
      {"a chain of links into a chain out",
       {Link("Contents/MacOS/k", "../Resources/h/.."),
        Link("Contents/MacOS/out", "k/../..")},
       true},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries = base;
    entries.insert(entries.end(), c.links.begin(), c.links.end());
    // LinkLeavingBundle expects entries sorted by path, and the added links land at the end of the
    // base list.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    const auto bad = LinkLeavingBundle(entries);
    EXPECT_EQ(bad.has_value(), c.leaves) << c.name;
  }
  EXPECT_EQ(LinkLeavingBundle(base), std::nullopt);
}

// A chain far longer than the kernel follows is refused without
// recursing through all of it.
TEST(LinkLeavingBundle, ALongChainIsRefused) {
  std::vector<Entry> entries = {Folder("."), Folder("c")};
  constexpr int kLinks = 20000;
  // Pads the number to six digits, so l000009 sorts before l000010 and the entries are built
  // already in path order.
  auto name = [](int i) {
    std::string n = std::to_string(i);
    return "l" + std::string(6 - n.size(), '0') + n;
  };
  for (int i = 0; i < kLinks; ++i) {
    entries.push_back(Link("c/" + name(i), i + 1 < kLinks ? name(i + 1) : "x"));
  }
  // Index 2 is the first link, after "." and "c"; resolving it would nest far more than
  // kMaxLinkHops links.
  EXPECT_EQ(LinkLeavingBundle(entries), 2u);
  // Keeps exactly kMaxLinkHops links and ends the last at a name the tree does not hold, which
  // counts as inside: the limit itself is still allowed.
  entries.resize(2 + kMaxLinkHops);
  entries.back().target = "x";
  EXPECT_EQ(LinkLeavingBundle(entries), std::nullopt);
}

}  // namespace
}  // namespace brevane::codesig
