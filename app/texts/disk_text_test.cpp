/*
 * Checks the texts of note() and secondary() word for word, including separators and plurals.
 * Nodes come from one helper and get their facts through facts.edit(); tables of cases then
 * compare the whole string against a fixed present time. Edge cases sit beside the plain ones:
 * missing facts, negative ages and sizes, and capacities too large for a byte count.
 */
#include "app/texts/disk_text.h"

#include <gtest/gtest.h>

namespace brevane::kit::DiskText {
namespace {

using std::chrono::seconds;

// A fixed present, so the expected ages do not depend on the clock.
const DateTime kNow{seconds(1772366400)};

VNode Node(DiskRole role, std::string name, std::vector<double> a) {
  VNode n("id", std::move(name), std::nullopt, std::move(a));
  n.role = role;
  return n;
}

TEST(DiskTextTest, NotesByRole) {
  VNode volume = Node(DiskRole::volume, "/", {1});
  volume.facts.edit().volumeName = "Data";
  volume.facts.edit().volumeCapacity = 500e9;
  VNode bareVolume = Node(DiskRole::volume, "/", {1});
  // Two sizes, to show that the last one, 1.5 GB, is the one printed.
  VNode root = Node(DiskRole::root, "/home/jorvin", {2e9, 1.5e9});
  root.facts.edit().inside = "/home";
  // 7500 s is 7200 + 300, hence "2 h 5 min ago" in the table.
  root.facts.edit().indexAge = 7500;
  root.stale = true;
  // Size and age are both negative, so this node covers two clamps: the size reads 0 B and the age
  // is raised to 0 s, which reads "under a minute".
  VNode youngRoot = Node(DiskRole::root, "/srv", {-5});
  youngRoot.facts.edit().indexAge = -30;
  VNode plainRoot = Node(DiskRole::root, "/srv", {});
  VNode joiner = Node(DiskRole::joiner, "home", {3e9});
  joiner.facts.edit().fullPath = "/home";
  VNode bareJoiner = Node(DiskRole::joiner, "home", {3e9});
  VNode overcounted = Node(DiskRole::unaccounted, "Unaccounted", {0});
  overcounted.overcounted = true;
  // Takes an optional so that an unknown count and a count of 0 can both be shown to leave
  // snapshots out of the reasons.
  const auto unaccounted = [](std::optional<int> snapshots) {
    VNode n = Node(DiskRole::unaccounted, "Unaccounted", {4e9});
    n.facts.edit().snapshots = snapshots;
    return n;
  };
  // The helper sets a role on the nodes it builds, so it is taken away again here; without one
  // note() gives nothing, even though the node has a name and a size.
  VNode untitled = Node(DiskRole::free, "Free", {1});
  untitled.role = std::nullopt;

  const std::string reasons =
      "Unaccounted 4 GB: space on the drive no index covers (folders the "
      "scans can't read, other users' files";
  const struct {
    const char* name;
    VNode node;
    std::optional<std::string> want;
  } cases[] = {
      {"no role", untitled, std::nullopt},
      {"volume", volume, "/  ·  Data · 500 GB"},
      {"volume alone", bareVolume, "/"},
      {"root", root,
       "/home/jorvin 1.5 GB · measured on its own, inside /home · scanned "
       "2 h 5 min ago (stale)"},
      {"root scanned in the future", youngRoot,
       "/srv 0 B · scanned under a minute ago"},
      {"root without sizes", plainRoot, "/srv 0 B"},
      {"joiner", joiner, "home: the indexed folders inside /home, 3 GB"},
      {"joiner without a path", bareJoiner,
       "home: the indexed folders inside home, 3 GB"},
      {"system", Node(DiskRole::system, "Linux & system", {2e9}),
       "Linux & system 2 GB: the system volumes and the drive's own "
       "overhead"},
      {"other volume", Node(DiskRole::otherVolume, "/boot", {3e8}),
       "/boot 300 MB: another volume on this drive"},
      {"index store", Node(DiskRole::indexStore, "Brevane's index", {12e6}),
       "Brevane's index 12 MB"},
      {"overcounted", overcounted,
       "Unaccounted: the indexes count more than the drive holds (older "
       "scans); scan again to settle it"},
      {"no snapshots", unaccounted(std::nullopt), reasons + ")"},
      {"zero snapshots", unaccounted(0), reasons + ")"},
      {"one snapshot", unaccounted(1), reasons + ", 1 local snapshot)"},
      {"snapshots", unaccounted(3), reasons + ", 3 local snapshots)"},
      {"free, unmeasured", Node(DiskRole::free, "Free", {7e9}), "Free 7 GB"},
  };
  for (const auto& c : cases) {
    // No measurement time is passed, so the free node's text ends after its size.
    EXPECT_EQ(note(c.node, 1, std::nullopt, kNow), c.want) << c.name;
  }
  // The unit scales the last size.
  EXPECT_EQ(
      note(Node(DiskRole::indexStore, "i", {3}), 4096, std::nullopt, kNow),
      "Brevane's index 12.3 KB");
}

TEST(DiskTextTest, FreeSpaceMeasured) {
  const VNode free = Node(DiskRole::free, "Free", {7e9});
  const struct {
    // Seconds before kNow; -10 puts the measurement in the future, while 59 and 60 sit on either
    // side of the switch from "just now" to an age.
    int ago;
    const char* want;
  } cases[] = {
      {-10, "Free 7 GB · measured just now"},
      {59, "Free 7 GB · measured just now"},
      {60, "Free 7 GB · measured 1 min ago"},
      {3 * 86400, "Free 7 GB · measured 3 days ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(note(free, 1, kNow - seconds(c.ago), kNow), c.want) << c.ago;
  }
}

TEST(DiskTextTest, Secondary) {
  // One node is changed step by step, so each expectation depends on the edits above it.
  VNode n = Node(DiskRole::volume, "/", {});
  EXPECT_EQ(secondary(n), std::nullopt);
  n.facts.edit().volumeCapacity = 2e12;
  EXPECT_EQ(secondary(n), "2 TB");
  n.facts.edit().volumeName = "Data";
  EXPECT_EQ(secondary(n), "Data · 2 TB");
  n.facts.edit().volumeCapacity.reset();
  EXPECT_EQ(secondary(n), "Data");
  // Sizes no drive has still read as sizes.
  n.facts.edit().volumeCapacity = 1e300;
  // The capacity is cut to 2^64 - 1 bytes, about 1.84e19, which reads 18.4 EB.
  EXPECT_EQ(secondary(n), "Data · 18.4 EB");
}

}  // namespace
}  // namespace brevane::kit::DiskText
